// One space of the map made live: its arrays read anew from the kernel, its
// size, device type, redundancy, progress, flags and container type.
#include <cstdlib>
#include <cstring>

#include "space_int.h"
#include "vexa/disk.h"
#include "vexa/external.h"

namespace {

// Builds a separately owned copy of a map record and leaves the source as it was.
// VEXASpaceInfoDerive copies the plain fields, then in the deep form refreshes the arrays,
// duplicates the volume group and works out the rest from them. The order matters: DeviceTypeOf
// needs the new arrays, RedundancyOf and ContainerTypeSet need the device type, and
// ProgressAndFlagsSet only adds bits to flags cleared before it. A shallow copy keeps the stored
// values and has neither arrays nor volume group.
bool IsLoneDiskArray(const RAID_INFO &raid)
{
    return raid.level == RAID_LEVEL_RAID0 || raid.level == RAID_LEVEL_LINEAR || raid.raidDisks == 1;
}

// Array numbers are tested first and the path only afterwards. Arrays 2 and 101 together give
// MIXED_ARRAYS, 101 and 102 give HIGH_ARRAYS, and with 2 and 3 the path decides.
int DeviceTypeOf(const SPACE_INFO &space)
{
    bool high = false;
    bool low = false;
    int arrays = 0;
    for (const RAID_LIST *pNode = space.pRaidList; pNode; pNode = pNode->pNext) {
        int n = 0;
        if (pNode->pInfo && storage::internal::SpaceMdNumber(pNode->pInfo->path, &n)) {
            (n >= 101 ? high : low) = true;
        }
        ++arrays;
    }
    // Arrays of whole disks are numbered from 101 on.
    if (high) {
        return low ? SPACE_DEVICE_MIXED_ARRAYS : SPACE_DEVICE_HIGH_ARRAYS;
    }
    if (std::strncmp(space.path, "/dev/md", 7) == 0) {
        return SPACE_DEVICE_ARRAY;
    }
    if (std::strncmp(space.path, "/dev/vg", 7) == 0) {
        const RAID_LIST *pFirst = space.pRaidList;
        // Partition 5 is asked for before partition 3, so a space with members on both counts as
        // MULTI_ARRAY.
        if (pFirst && pFirst->pInfo && pFirst->pInfo->pDisks && VEXASpaceHasMemberPartition(&space, 5)) {
            return SPACE_DEVICE_MULTI_ARRAY;
        }
        if (space.pVgInfo && arrays > 1 && VEXASpaceHasMemberPartition(&space, 3)) {
            return SPACE_DEVICE_PARTITION3_VG;
        }
        return SPACE_DEVICE_ARRAY;
    }
    const DISK_PORT_TYPE port = VEXAExternalDiskPortCheck(space.path);
    return port == DISK_PORT_UNKNOWN || port == DISK_PORT_BOOT ? SPACE_DEVICE_ARRAY : SPACE_DEVICE_DISK;
}

// Only the first array is looked at, and any device type but MULTI_ARRAY gives 0.
int RedundancyOf(const SPACE_INFO &space)
{
    if (space.deviceType != SPACE_DEVICE_MULTI_ARRAY || !space.pRaidList || !space.pRaidList->pInfo) {
        return 0;
    }
    switch (space.pRaidList->pInfo->level) {
    case RAID_LEVEL_RAID6:
        return 2;
    case RAID_LEVEL_RAID5:
    case RAID_LEVEL_RAID1:
        return 1;
    default:
        VLIBC_LOG("unknown RAID level: %d", space.pRaidList->pInfo->level);
        return 1;
    }
}

// The task that the first array's sync stands for.
int SyncTaskOf(const RAID_INFO &raid)
{
    // This test must come before the switch: a RAID1 array with a single disk is a copy and gives
    // 14, not 12.
    if (IsLoneDiskArray(raid)) {
        return 14; // a copy onto the array
    }
    switch (raid.level) {
    case RAID_LEVEL_RAID1:
        return 12;
    case RAID_LEVEL_RAID5:
    case RAID_LEVEL_RAID6:
    case RAID_LEVEL_RAID10:
        return 13;
    default:
        return -1;
    }
}

// Adds up the progress of all arrays that have not crashed. One array running at 30 of 100 and
// another waiting to start with 100 give 30 of 200.
void ProgressAndFlagsSet(SPACE_INFO &space)
{
    uint64_t done = 0;
    uint64_t total = 0;
    for (const RAID_LIST *pNode = space.pRaidList; pNode; pNode = pNode->pNext) {
        const RAID_INFO *pRaid = pNode->pInfo;
        if (!pRaid) {
            continue;
        }
        if (pRaid->status == RAID_STATUS_CRASHED) {
            space.statusFlags |= SPACE_STATUS_CRASHED;
            // A crashed array sets its flag and adds nothing to the progress.
            continue;
        }
        if (pRaid->sync.state == RAID_SYNC_RUNNING) {
            done += pRaid->sync.done;
            total += pRaid->sync.total;
        } else if (pRaid->sync.state == RAID_SYNC_STARTING) {
            total += pRaid->sync.total;
        } else if (pRaid->sync.state == RAID_SYNC_IDLE && IsLoneDiskArray(*pRaid)) {
            // An idle array of this kind may still be the target of a disk copy, which its sync
            // state does not show, so the copy's own counters are asked.
            uint64_t copied = 0;
            uint64_t all = 0;
            if (VEXADiskDdStatusGet(pRaid->path, &copied, &all) == 0) {
                done += copied;
                total += all;
            }
        }
        if (pRaid->status == RAID_STATUS_DEGRADED) {
            space.statusFlags |= SPACE_STATUS_DEGRADED;
        }
    }
    space.progressDone = done;
    space.progressTotal = total;
    // No pending work in any array means ready, whatever the status flags say.
    if (total == 0) {
        space.buildState = SPACE_BUILD_READY;
        space.task = -1;
    } else {
        space.buildState = SPACE_BUILD_WORKING;
        // The task comes from the first array even when the running sync belongs to a later one.
        space.task = space.pRaidList && space.pRaidList->pInfo ? SyncTaskOf(*space.pRaidList->pInfo) : -1;
    }
}

// When the list can't be built or no disk can be placed, the container type copied from the source
// stays.
void ContainerTypeSet(SPACE_INFO &space)
{
    if (space.deviceType == SPACE_DEVICE_DISK) {
        space.containerType = SPACE_CONTAINER_INTERNAL;
        return;
    }
    vlibc::OwnedList disks(VLIBCSzListAlloc(512));
    if (!disks) {
        VLIBC_LOG("Failed to alloc disk list");
        return;
    }
    for (const RAID_LIST *pNode = space.pRaidList; pNode; pNode = pNode->pNext) {
        for (const RAID_DISK *pDisk = pNode->pInfo ? pNode->pInfo->pDisks : nullptr; pDisk; pDisk = pDisk->pNext) {
            if (VLIBCSzListPush(disks.ptr(), pDisk->path) < 0) {
                VLIBC_LOG("Failed to alloc disk list");
                return;
            }
        }
    }
    SPACE_CONTAINER_INFO answer{};
    if (VEXASpaceDiskListContainerType(disks.get(), &answer) == 0) {
        space.containerType = answer.containerType;
    }
}

} // namespace

SPACE_INFO *VEXASpaceInfoDerive(const SPACE_INFO *pSpace, int blShallow)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> pCopy(static_cast<SPACE_INFO *>(std::malloc(sizeof(SPACE_INFO))));
    if (!pCopy) {
        VLIBC_LOG("Failed to alloc for space '%s'(reference path: '%s'). errno=%m", pSpace->path, pSpace->reference);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    std::memcpy(pCopy.get(), pSpace, sizeof(SPACE_INFO));
    SPACE_INFO &space = *pCopy.get();
    // The raw copy still points at the source's list, volume group and arrays. They are cleared
    // before anything can return, because the owner would otherwise free what belongs to the
    // source.
    space.pNext = nullptr;
    space.pVgInfo = nullptr;
    space.pRaidList = nullptr;
    if (!blShallow) {
        if (pSpace->pRaidList) {
            space.pRaidList = VEXASpaceRaidListRefresh(pSpace->pRaidList);
        }
        if (pSpace->pVgInfo) {
            space.pVgInfo = VEXASpaceVgInfoDup(pSpace->pVgInfo);
            if (!space.pVgInfo) {
                VLIBC_LOG("Failed to alloc for space '%s'(reference path: '%s'). errno=%m", pSpace->path,
                          pSpace->reference);
                // The owner frees the copy together with the arrays already refreshed.
                return nullptr;
            }
        }

        switch (space.spaceType) {
        case SPACE_TYPE_VOLUME:
        case SPACE_TYPE_LUN:
        case SPACE_TYPE_SSD_CACHE:
        case SPACE_TYPE_UNUSED:
            // The volume group's total wins over the device under the path. A device whose size
            // can't be read gives 0 and does not fail the call.
            if (space.pVgInfo) {
                space.size = space.pVgInfo->totalSize;
            } else if (VEXASpaceDeviceSizeGet(space.path, &space.size) != 0) {
                space.size = 0;
            }
            break;
        case SPACE_TYPE_POOL:
            space.size = space.pVgInfo ? space.pVgInfo->totalSize : 0;
            break;
        default:
            VLIBC_LOG("bad space type: %d", space.spaceType);
            break;
        }
        space.deviceType = DeviceTypeOf(space);
        space.redundancy = RedundancyOf(space);
        space.statusFlags = 0;
        ProgressAndFlagsSet(space);
        // This has to follow the clearing of the flags above, or the bit would be lost.
        if (space.pVgInfo && space.pVgInfo->status != LVM_VG_STATUS_NORMAL) {
            space.statusFlags |= SPACE_STATUS_VG_ABNORMAL;
        }
        ContainerTypeSet(space);
    }
    // A space stored under this fixed name takes its device path as reference, in a shallow copy
    // too.
    if (std::strcmp(space.reference, "@storage_pool") == 0) {
        std::memcpy(space.reference, space.devicePath, sizeof(space.devicePath));
    }
    // The copy starts with no origin recorded, so VEXASpaceSnapOriginRemove does nothing on it
    // until the field is filled.
    space.snapOriginDevice[0] = '\0';
    return pCopy.release();
}
