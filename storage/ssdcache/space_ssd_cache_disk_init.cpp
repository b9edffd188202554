// Preparing SSDs for a cache: out of the system arrays and the swap list,
// every partition deleted, one cache partition over the whole disk.
#include <cstring>

#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vexa/raid.h"
#include "vexa/ssdcache.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

constexpr int kCachePartition = 1;
constexpr int kCachePartitionType = 0xFD;
constexpr uint64_t kCacheGap = 256;

// A system array and the number of its members still active as the disks
// are taken out of it one after the other: the count read before the first
// disk went out would let the last member go with the second disk.
struct SystemArray {
    const RAID_INFO *pInfo;
    int active;
    bool root; // md0, else md1
};

// The array's member on the disk, if any.
const RAID_DISK *MemberOn(const RAID_INFO *pInfo, const char *szDisk)
{
    for (const RAID_DISK *p = pInfo ? pInfo->pDisks : nullptr; p; p = p->pNext) {
        char disk[128] = "";
        if (VEXADiskPartitionNumRemove(p->path, disk, sizeof(disk)) == 0 && std::strcmp(disk, szDisk) == 0) {
            return p;
        }
    }
    return nullptr;
}

// Takes the disk's member out of the array: 0; -1 when it is the array's
// last active member or the removal fails.
int LeaveArray(SystemArray &array, const char *szDisk)
{
    const RAID_DISK *pMember = MemberOn(array.pInfo, szDisk);
    if (!pMember) {
        return 0;
    }
    if (array.active <= 1) {
        if (array.root) {
            VLIBC_LOG("Not enough root device. Can't remove [%s] from md0", szDisk);
        } else {
            VLIBC_LOG("Not enough swap device. Can't remove [%s] from md1", szDisk);
        }
        VLIBC_ERR(VEXA_ERR_RAID_NO_MEMBERS);
        return -1;
    }
    if (VEXARaidRemoveDisk(array.pInfo->path, pMember->path, 1) != 0) {
        if (array.root) {
            VLIBC_LOG("Fail to remove [%s] from root device. " VLIBC_ERR_SUFFIX, szDisk, VLIBC_ERR_ARGS);
        } else {
            VLIBC_LOG("Fail to remove [%s] from swap device. " VLIBC_ERR_SUFFIX, szDisk, VLIBC_ERR_ARGS);
        }
        return -1;
    }
    --array.active;
    return 0;
}

// Out of the swap list, partitions deleted, the cache partition written: 0;
// -1.
int MakeCacheDisk(const char *szDisk)
{
    if (VLIBCConfDefaultsIsYes("support_config_swap") && VEXADiskAssignToSwap(szDisk, DISK_SWAP_REMOVE) != 0) {
        VLIBC_LOG("Fail to remove [%s] from swap list. " VLIBC_ERR_SUFFIX, szDisk, VLIBC_ERR_ARGS);
        return -1;
    }
    // A partition left behind by a failed delete would be written over.
    const int cleaned = VEXAPartitionClean(szDisk, PARTITION_CLEAN_ALL);
    VLIBC_LOG("[INFO] Clean all partitions of [%s]", szDisk);
    const PARTITION_SPEC spec = {kCachePartition, kCachePartitionType, kCacheGap, 0};
    if (cleaned != 0 || VEXAPartitionExec(PARTITION_EXEC_WRITE, szDisk, &spec) != 0) {
        VLIBC_LOG("failed to create ssd cache on disk [%s]. " VLIBC_ERR_SUFFIX, szDisk, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASpaceSsdCacheDiskInit(const VLIBC_SZ_LIST *pDisks, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != pDisks, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);

    RAID_SYSTEM system = {};
    if (VEXARaidSystemGet(&system) != 0) {
        VLIBC_LOG_DEBUG("Can not render volume status since System RAID can NOT be open.");
        return -1;
    }
    const vlibc::Owned<RAID_SYSTEM, VEXARaidSystemFree> systemOwner(&system);
    SystemArray arrays[] = {{system.pRoot, system.pRoot->activeDisks, true},
                            {system.pSwap, system.pSwap->activeDisks, false}};

    vlibc::OwnedList made(VLIBCSzListAlloc(512));
    if (!made) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < pDisks->count; ++i) {
        const char *szDisk = VLIBCSzListGet(pDisks, i);
        for (SystemArray &array : arrays) {
            if (LeaveArray(array, szDisk) != 0) {
                return -1;
            }
        }
        if (MakeCacheDisk(szDisk) != 0) {
            return -1;
        }
        char partition[128];
        if (VEXADiskDevicePartitionPathGet(szDisk, kCachePartition, partition, sizeof(partition)) != 0 ||
            VLIBCSzListPush(made.ptr(), partition) < 0) {
            return -1;
        }
        VLIBC_LOG("[INFO] Create [%s]", partition);
    }
    *ppList = made.release();
    return 0;
}
