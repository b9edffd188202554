// Writing the planned data partitions.
#include "prepare_int.h"
#include "vexa/partition.h"
#include "vlibc/conf.h"

namespace {

// CreateLogical picks one of these two partition types for the whole plan, depending on whether
// the model supports RAID.
constexpr int kTypeRaid = 0xFD;
constexpr int kTypeLinux = 0x83;

// Takes only the disk names from the plan: each disk is cleaned of data partitions and given one
// new one. An empty plan makes nothing and returns 0.
int CreateSingle(const SPACE_PARTITION_LIST *pPlan)
{
    for (const SPACE_PARTITION_LIST *e = pPlan; e; e = e->pNext) {
        for (int i = 0; e->pDisks && i < e->pDisks->count; ++i) {
            const char *disk = VLIBCSzListGet(e->pDisks, i);
            VLIBC_LOG("[Info] Create primary data partition on %s", disk);
            // The clean must succeed before the create is tried. Disks handled before a failure
            // keep their new partition; nothing is rolled back.
            if (VEXAPartitionClean(disk, PARTITION_CLEAN_DATA) != 0 ||
                VEXAPartitionCreate(disk, PARTITION_CREATE_DATA, nullptr) != 0) {
                VLIBC_LOG("Failed to create single primary partition of %s", disk);
                return -1;
            }
        }
    }
    return 0;
}

int CreateLogical(const SPACE_PARTITION_LIST *pPlan)
{
    int layout = 0;
    if (VEXAPartitionLayoutGet(&layout) != 0) {
        VLIBC_LOG("Failed to get partition layout");
        return -1;
    }
    // All cleaning happens before the first slice is made, since a clean inside the loop would
    // delete slices made for earlier entries.
    if (pPlan && VEXASpaceDiskDataPartitionClean(pPlan) != 0) {
        return -1;
    }
    const int type = VLIBCConfSupportRaid() == 1 ? kTypeRaid : kTypeLinux;
    for (const SPACE_PARTITION_LIST *e = pPlan; e; e = e->pNext) {
        // The partitioning tool makes logical partitions up to 15.
        if (e->partNo > SPACE_LOGICAL_LAST_PARTITION) {
            // Skipping instead of stopping keeps the loop independent of the order of the entries.
            continue;
        }
        for (int i = 0; e->pDisks && i < e->pDisks->count; ++i) {
            const char *disk = VLIBCSzListGet(e->pDisks, i);
            VLIBC_LOG("[Info] Create multiple logical partition on %s, partNo: %d", disk, e->partNo);
            if (VEXAPartitionLogicalCreate(disk, &layout, e->partNo, e->sectors, type) != 0) {
                VLIBC_LOG("Failed to create multiple logical partition of %s, partNo: %d, size: %llu", disk, e->partNo,
                          static_cast<unsigned long long>(e->sectors));
                return -1;
            }
        }
    }
    return 0;
}

} // namespace

// Runs the writer that matches the planned type. Any other type, such as whole disks, writes
// nothing and counts as success.
int VEXASpaceDiskDataPartitionCreate(int type, const SPACE_PARTITION_LIST *pPlan)
{
    switch (type) {
    case SPACE_DATA_PARTITION_SINGLE:
        return CreateSingle(pPlan);
    case SPACE_DATA_PARTITION_LOGICAL:
        return CreateLogical(pPlan);
    default:
        return 0;
    }
}
