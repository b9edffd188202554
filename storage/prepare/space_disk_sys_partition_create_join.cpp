// System partitions for the disks that join a space: made, and on models
// with RAID support added to the root and swap arrays, which first grow to
// one slot per bay.
#include "prepare_int.h"
#include "vlibc/conf.h"

namespace {

// Only ever grows an array, and passes the difference: 4 slots with 12 bays asks for 8 more. A
// failure is logged and the preparation goes on.
void GrowToMaxDisks(const RAID_INFO *pArray, int maxDisks)
{
    if (!pArray || pArray->raidDisks >= maxDisks) {
        return;
    }
    if (VEXARaidDevCountChange(pArray->path, maxDisks - pArray->raidDisks) != 0) {
        VLIBC_LOG("Failed to change RAID [%s] device count to %d, err=" VLIBC_ERR_SUFFIX, pArray->path, maxDisks,
                  VLIBC_ERR_ARGS);
    }
}

} // namespace

// Prepares the disks one by one, joining them to the system arrays on models with RAID support and
// only partitioning them on others. The first failure ends the run, and disks already handled stay
// as they are.
int VEXASpaceDiskSysPartitionCreateJoin(const VLIBC_SZ_LIST *pDisks)
{
    if (!pDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const bool raid = VLIBCConfSupportRaid() == 1;
    RAID_SYSTEM system{};
    // Set up before the arrays are read, so every return path frees them; without RAID support it
    // gets the zeroed struct.
    const vlibc::Owned<RAID_SYSTEM, VEXARaidSystemFree> systemOwner(&system);
    if (raid) {
        if (VEXARaidSystemGet(&system) != 0) {
            VLIBC_LOG("Failed to get system RAID info for %s, errno=0x%X",
                      pDisks->count > 0 ? VLIBCSzListGet(pDisks, 0) : "", VLIBCErrorCodeGet());
            return -1;
        }
        // Growing comes before the loop so that the slots are there when disks are added. The
        // array information is read once and not refreshed between disks.
        const int maxDisks = VLIBCConfMaxdisksGet();
        GrowToMaxDisks(system.pRoot, maxDisks);
        GrowToMaxDisks(system.pSwap, maxDisks);
    }
    for (int i = 0; i < pDisks->count; ++i) {
        const char *disk = VLIBCSzListGet(pDisks, i);
        DISK_TOPOLOGY topology{};
        if (VEXADiskPathParse(disk, &topology) != 0) {
            VLIBC_LOG("Failed to parse disk path %s, errno=0x%X", disk, VLIBCErrorCodeGet());
            return -1;
        }
        const int rc = raid ? VEXASpaceDiskSysPartitionJoin(disk, &topology, &system)
                            : VEXASpaceDiskSysPartitionCreateOnly(disk, &topology, &system);
        if (rc != 0) {
            return -1;
        }
    }
    return 0;
}
