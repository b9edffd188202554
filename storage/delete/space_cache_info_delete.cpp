// Deleting the SSD-cache settings of a space: the pool meta keys of an LV,
// or the cache fields of the per-disk block of a space on its own arrays.
#include <cstdio>
#include <cstring>
#include <string>

#include "delete_int.h"
#include "vexa/pool.h"

namespace {

// Clears a space's cache settings in one of two places, chosen by VEXASpaceCacheInfoDelete. Where
// path and devicePath differ, LvCacheKeysDelete removes two meta keys named after the LV; where
// they are equal, BlockCacheClear rewrites the space's block with its cache fields emptied. Space
// types other than volume, LUN and SSD cache return 0 with nothing changed.
int LvCacheKeysDelete(const SPACE_INFO *pSpace)
{
    int vg = 0;
    char lvName[256] = "";
    // Both fields must match: "/dev/vg1/volume_1" gives 1 and "volume_1", while a path with no
    // number after "vg" is refused. The width 255 leaves room in lvName for the terminating null.
    if (std::sscanf(pSpace->path, "/dev/vg%9d/%255s", &vg, lvName) != 2) {
        VLIBC_LOG("Fail to parse lv name from [%s]", pSpace->path);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string vgPath = "/dev/vg" + std::to_string(vg);
    // A failure on the first key returns at once, so the second key is then not tried.
    for (const char *szSuffix : {"_cache_mode", "_cache_uuid"}) {
        const std::string key = std::string(lvName) + szSuffix;
        if (VEXASpacePoolMetaDelete(vgPath.c_str(), key.c_str()) < 0) {
            VLIBC_LOG("Fail to delete space meta [%s] of [%s]. " VLIBC_ERR_SUFFIX, key.c_str(), vgPath.c_str(),
                      VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}

int BlockCacheClear(const SPACE_INFO *pSpace)
{
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    if (!block) {
        VLIBC_LOG("Fail to allocate space block. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (VEXASpaceBlockGet(pSpace, block.get()) != 1) {
        VLIBC_LOG("Fail to get vexablock of space [%s]", pSpace->path);
        return -1;
    }
    // Only the cache fields change in the block just read; its other fields are written back as
    // they came.
    block->cacheMode = VEXA_BLOCK_CACHE_MODE_NONE;
    std::memset(block->cacheUuid, 0, sizeof(block->cacheUuid));
    if (VEXASpaceBlockSet(pSpace, block.get()) != 0) {
        VLIBC_LOG("Fail to set vexablock of space [%s]", pSpace->path);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASpaceCacheInfoDelete(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pSpace->spaceType != SPACE_TYPE_VOLUME && pSpace->spaceType != SPACE_TYPE_LUN &&
        pSpace->spaceType != SPACE_TYPE_SSD_CACHE) {
        return 0;
    }
    if (std::strcmp(pSpace->path, pSpace->devicePath) != 0) {
        if (!pSpace->pVgInfo) {
            VLIBC_LOG("Bad parameters");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        return LvCacheKeysDelete(pSpace);
    }
    return BlockCacheClear(pSpace);
}
