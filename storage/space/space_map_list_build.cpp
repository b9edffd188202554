// The space of the current map that holds an array, for an array whose
// disks no longer tell (no members, or a VG the lvm2 tools do not report):
// the map keeps what it knew of the space.
#include <cstring>
#include <string>

#include "space_int.h"

namespace {

using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;

// The record of the list that holds the array, by the rule of its kind.
SPACE_INFO *Holder(SPACE_INFO *pList, const char *szArrayPath, bool directOnly)
{
    for (SPACE_INFO *pSpace = pList; pSpace; pSpace = pSpace->pNext) {
        bool holds = false;
        for (const RAID_LIST *pNode = pSpace->pRaidList; pNode && !holds; pNode = pNode->pNext) {
            holds = pNode->pInfo && std::strcmp(pNode->pInfo->path, szArrayPath) == 0;
        }
        if (holds && (!directOnly || std::strcmp(pSpace->path, pSpace->devicePath) == 0)) {
            return pSpace;
        }
    }
    return nullptr;
}

} // namespace

int VEXASpaceInListIs(const SPACE_INFO *pList, const SPACE_INFO *pSpace)
{
    for (; pList && pSpace; pList = pList->pNext) {
        if (std::strcmp(pList->path, pSpace->path) == 0) {
            return 1;
        }
    }
    return 0;
}

int VEXASpaceMapListBuild(const RAID_INFO *pRaid, const SPACE_INFO *pResult, SPACE_INFO **ppFound)
{
    if (!pRaid || !ppFound) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *ppFound = nullptr;
    SpaceList pools;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_POOL | SPACE_TYPE_SSD_CACHE | SPACE_TYPE_UNUSED, pools.ptr()) < 0) {
        VLIBC_LOG("failed to enum pool. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    SpaceList volumes;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME | SPACE_TYPE_LUN, volumes.ptr()) < 0) {
        VLIBC_LOG("failed to enum volume/Lun. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    SPACE_INFO **ppOwner = pools.ptr();
    SPACE_INFO *pFound = Holder(pools.get(), pRaid->path, false);
    if (!pFound) {
        // A volume or LUN counts only when it sits on the array itself, not
        // as an LV of a pool.
        ppOwner = volumes.ptr();
        pFound = Holder(volumes.get(), pRaid->path, true);
    }
    if (!pFound || VEXASpaceInListIs(pResult, pFound)) {
        return 0;
    }
    SpaceList found(VEXASpaceSplitFromList(ppOwner, pFound));
    if (!found) {
        return -1;
    }
    const char *szMapReference = nullptr;
    std::string cache;
    switch (found->spaceType) {
    case SPACE_TYPE_POOL:
        szMapReference = "@storage_pool";
        break;
    case SPACE_TYPE_UNUSED:
        szMapReference = "@unused";
        break;
    case SPACE_TYPE_SSD_CACHE:
        // The cached space's UUID stays after the separator, as for a cache
        // read from its disks; without it the cache would lose its space.
        cache = std::string("@ssd_cache:") + found->reference;
        szMapReference = cache.c_str();
        break;
    default:
        break;
    }
    if (szMapReference && !vlibc::FormatInto(found->reference, sizeof(found->reference), "%s", szMapReference)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    *ppFound = found.release();
    return 1;
}
