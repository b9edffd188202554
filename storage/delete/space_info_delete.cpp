// Taking a space apart from the top: its virtual layers, its HA device,
// its LV in the pool or the VG, PVs and arrays under it, its markers and
// per-disk blocks; then the space map is rebuilt. The first part of the
// stack that cannot be removed ends the deletion and leaves the rest.
#include <cstring>

#include "delete_int.h"
#include "vexa/disk.h"
#include "vexa/ha.h"
#include "vexa/lvm.h"
#include "vexa/vspace.h"

namespace {

int LayersDelete(SPACE_INFO *pSpace)
{
    char top[128] = "";
    if (VEXAVirtualSpaceDeleteAll(pSpace, top, sizeof(top)) != 0) {
        VLIBC_LOG("failed to delete virtual space on %s. " VLIBC_ERR_SUFFIX, pSpace->path, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

// The layers of every volume and LUN of the pool.
int PoolLayersDelete(const SPACE_INFO *pPool)
{
    if (!pPool->pVgInfo) {
        VLIBC_LOG("space %s has no VG", pPool->path);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (const LVM_LV_INFO *pLv = pPool->pVgInfo->pLvList; pLv; pLv = pLv->pNext) {
        SPACE_INFO *pRaw = nullptr;
        const int found = VEXASpaceInfoGet(pLv->path, &pRaw);
        const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> lvSpace(pRaw);
        if (found < 0 || (found == 1 && LayersDelete(lvSpace.get()) != 0)) {
            VLIBC_LOG("failed to delete virtual space on %s. " VLIBC_ERR_SUFFIX, pLv->path, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}

// The VG, then each array with what sits on it.
int StackRemove(const SPACE_INFO *pSpace)
{
    if (pSpace->pVgInfo && VEXALvmRemove(pSpace->pVgInfo->path, pSpace->pVgInfo->pPvList) != 0) {
        VLIBC_LOG("failed to remove lvm on %s (0x%X)", pSpace->path, VLIBCErrorCodeGet());
        return -1;
    }
    for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
        const RAID_INFO *pRaid = pNode->pInfo;
        if (!pRaid) {
            continue;
        }
        VEXALvmRmLvpath(pRaid->path);
        VEXADiskDdKill(pRaid->path);
        if (VEXARaidRemove(pRaid) != 0) {
            VLIBC_LOG("failed to remove %s (0x%X)", pRaid->path, VLIBCErrorCodeGet());
            return -1;
        }
        if (VEXARaidRemoveDataScrubbing(pRaid->path) != 0) {
            VLIBC_LOG("failed to remove data scrubbing tmp file %s", pRaid->path);
        }
        VEXALvmInternalVgRemoveAll();
    }
    if (VEXASpaceBlockRemove(pSpace) != 0) {
        VLIBC_LOG("failed to remove vexa block on space '%s'", pSpace->path);
    }
    return 0;
}

// The VG and LV names the removal will hand to the lvm2 tools and to rm,
// checked before anything of the stack is touched.
bool NamesValid(const SPACE_INFO *pSpace)
{
    using storage::internal::LvmNameIsValid;
    if (pSpace->pVgInfo &&
        (std::strncmp(pSpace->pVgInfo->path, "/dev/", 5) != 0 || !LvmNameIsValid(pSpace->pVgInfo->path + 5))) {
        return false;
    }
    if (std::strcmp(pSpace->path, pSpace->devicePath) != 0) {
        const char *szSlash = std::strrchr(pSpace->path, '/');
        if (std::strncmp(pSpace->devicePath, "/dev/", 5) != 0 || !LvmNameIsValid(pSpace->devicePath + 5) ||
            !LvmNameIsValid(szSlash ? szSlash + 1 : pSpace->path)) {
            return false;
        }
    }
    return true;
}

} // namespace

int VEXASpaceInfoDelete(SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!NamesValid(pSpace)) {
        VLIBC_LOG("Bad parameters: LVM names of space %s", pSpace->path);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_UNUSED:
        if (LayersDelete(pSpace) != 0) {
            return -1;
        }
        break;
    case SPACE_TYPE_POOL:
        if (PoolLayersDelete(pSpace) != 0) {
            return -1;
        }
        break;
    case SPACE_TYPE_SSD_CACHE:
        break;
    default:
        VLIBC_LOG("unknown space type : %d of space %s", pSpace->spaceType, pSpace->path);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const bool ha = VEXAHAIsRunning() == 1;
    if (ha && (pSpace->spaceType == SPACE_TYPE_POOL || pSpace->spaceType == SPACE_TYPE_UNUSED) &&
        VEXAHASpaceDelete(pSpace) != 0) {
        VLIBC_LOG("failed to delete drbd %s", pSpace->path);
    }
    if (std::strcmp(pSpace->path, pSpace->devicePath) != 0) {
        if (VEXASpacePoolLvDelete(pSpace->devicePath, pSpace->path) != 0) {
            return -1;
        }
        if (VEXASpaceCacheInfoDelete(pSpace) != 0) {
            VLIBC_LOG("Fail to delete cache info of space [%s]", pSpace->path);
            return -1;
        }
    } else if (StackRemove(pSpace) != 0) {
        return -1;
    }
    if (VEXASpaceMapFileDump() < 0) {
        VLIBC_LOG("failed to re-dump files of space");
    }
    if (ha) {
        VEXAHADumpDiskConf(nullptr);
    }
    return 0;
}
