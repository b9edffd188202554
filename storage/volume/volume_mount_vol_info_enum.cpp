// The listing of mounted volumes: building it from the volume spaces,
// sorting it and releasing it.
#include <cstdlib>

#include "vexa/space.h"

#include "fs/fs_int.h"
#include "vexa/fs.h"
#include "vexa/volume.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "volume_int.h"

namespace storage::internal {

// Builds, sorts and frees the linked list of volume records. VEXAMountVolInfoEnum describes each
// volume space by pointers into the enumerated list, so that list must outlive the build.
// MountVolInfoListBuild makes one zeroed record per space, adds the mount data in a second step
// and returns the records sorted. The caller owns the result and releases it with
// VEXAMountVolInfoFree.
MOUNT_VOL_INFO *MountVolInfoListBuild(const std::vector<MountVolSpace> &spaces, int blFirstOnly, int flags)
{
    struct Listed {
        MOUNT_VOL_INFO *info;
        const MountVolSpace *space;
    };
    std::vector<Listed> listed;
    vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree> list;
    for (const MountVolSpace &space : spaces) {
        // Only a definite 1 leaves a volume out; when the check itself fails, the volume stays
        // listed.
        if (!(flags & MOUNT_VOL_WITH_GLUSTER) && VEXAVolumeIsUsedByGlusterfs(space.reference) == 1) {
            continue;
        }
        VOL_PATH_NUM num;
        if (VEXAVolumePathParse(space.reference, &num) != 1) {
            VLIBC_LOG("Failed to parse volume path: %s", space.reference);
            return nullptr;
        }
        auto *info = static_cast<MOUNT_VOL_INFO *>(std::calloc(1, sizeof(MOUNT_VOL_INFO)));
        if (!info) {
            VLIBC_LOG("Failed to calloc, errno=%m");
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        // The owner must let go of the chain before it takes the new head, or reset would free the
        // older records. From here on an early return releases the new record with the rest.
        info->next = list.release();
        list.reset(info);
        info->volumeNumber = num.number;
        info->pathKind = num.kind;
        info->containerType = space.containerType;
        info->fsType = FS_TYPE_UNKNOWN;
        const char *device = space.topDevice && *space.topDevice ? space.topDevice : space.path;
        if (!vlibc::FormatInto(info->path, sizeof(info->path), "%s", space.reference) ||
            !vlibc::FormatInto(info->device, sizeof(info->device), "%s", device ? device : "")) {
            VLIBC_LOG("%s does not fit a MOUNT_VOL_INFO record", space.reference);
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return nullptr;
        }
        // The position in this vector ties a record to its path and to its slot in the mount
        // results below, so all three must keep the same order.
        listed.push_back({info, &space});
        if (blFirstOnly) {
            break;
        }
    }

    // One pass over the mount table for all volumes: asking for each alone
    // would read the whole table once per volume.
    std::vector<const char *> paths;
    paths.reserve(listed.size());
    for (const Listed &l : listed) {
        paths.push_back(l.info->path);
    }
    FS_INFO **found = nullptr;
    // If the mount data cannot be collected, the list is still returned, with the records left
    // unmounted and their type unknown.
    if (!paths.empty() && FsInfoCollect(paths.data(), static_cast<int>(paths.size()), &found) >= 0 && found) {
        const vlibc::UniqueMalloc<FS_INFO *> slots(found);
        for (size_t i = 0; i < listed.size(); ++i) {
            // Each slot gets its own owner, apart from the array that holds them. An empty slot
            // leaves its record as not mounted.
            const vlibc::Owned<FS_INFO, FSInfoFree> fs(slots.get()[i]);
            if (!fs) {
                continue;
            }
            MOUNT_VOL_INFO *info = listed[i].info;
            MountVolInfoFsSet(info, fs.get());
            // A crashed space is reported as not writable even when its file system is mounted
            // read-write.
            info->writable = !listed[i].space->crashed && fs->access == FS_ACCESS_RW ? 1 : 0;
        }
    }
    // With no volumes listed this returns NULL, the same value as a failure.
    return VEXAMountVolInfoSort(list.release());
}

} // namespace storage::internal

MOUNT_VOL_INFO *VEXAMountVolInfoEnum(int blFirstOnly, int flags)
{
    SPACE_INFO *pSpaces = nullptr;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME, &pSpaces) < 0) {
        VLIBC_LOG("failed to enum volume info");
        return nullptr;
    }
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(pSpaces);
    std::vector<storage::internal::MountVolSpace> spaces;
    for (const SPACE_INFO *pSpace = pSpaces; pSpace; pSpace = pSpace->pNext) {
        spaces.push_back({.reference = pSpace->reference,
                          .topDevice = pSpace->topLayerDevice,
                          .path = pSpace->path,
                          .containerType = pSpace->containerType,
                          .crashed = VEXASpaceIsCrashed(pSpace) == 1});
    }
    return storage::internal::MountVolInfoListBuild(spaces, blFirstOnly, flags);
}

MOUNT_VOL_INFO *VEXAMountVolInfoSort(MOUNT_VOL_INFO *pList)
{
    // A stable merge of runs: the order of equal numbers is kept, and a list
    // of a thousand volumes takes a few passes instead of a pass per volume.
    if (!pList || !pList->next) {
        return pList;
    }
    MOUNT_VOL_INFO *slow = pList;
    // The fast pointer starts one node ahead so that two nodes split into one and one. Started at
    // the head, it would leave the second half empty and the recursion would never end.
    for (MOUNT_VOL_INFO *fast = pList->next; fast && fast->next; fast = fast->next->next) {
        slow = slow->next;
    }
    MOUNT_VOL_INFO *second = slow->next;
    slow->next = nullptr;
    MOUNT_VOL_INFO *a = VEXAMountVolInfoSort(pList);
    MOUNT_VOL_INFO *b = VEXAMountVolInfoSort(second);
    MOUNT_VOL_INFO head{};
    MOUNT_VOL_INFO *tail = &head;
    while (a && b) {
        // Points at whichever half's head is taken, so advancing through it moves that half. Equal
        // numbers take from the first half, which keeps their order; 1, 4 and 2, 3 merge to 1, 2,
        // 3, 4.
        MOUNT_VOL_INFO **take = b->volumeNumber < a->volumeNumber ? &b : &a;
        tail->next = *take;
        tail = *take;
        *take = (*take)->next;
    }
    tail->next = a ? a : b;
    return head.next;
}

// Frees from the given record to the end of the chain, and does nothing for NULL.
void VEXAMountVolInfoFree(MOUNT_VOL_INFO *pList)
{
    while (pList) {
        MOUNT_VOL_INFO *next = pList->next;
        std::free(pList);
        pList = next;
    }
}
