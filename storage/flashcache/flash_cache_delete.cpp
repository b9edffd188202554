// Taking an SSD cache off a space for good: the cache unloaded (and
// destroyed when the library asks for it), the SSD-cache space that held it
// deleted, and the space's stored cache configuration removed last, so that
// a step that fails leaves the configuration of a cache that may still be
// there.
#include "flashcache_int.h"
#include "vexa/delete.h"

int FlashCache_Delete(const VSPACE_DELETE_INPUT *pInput)
{
    using namespace storage::internal;
    if (!pInput || !pInput->szLayerDev || !pInput->pSpace || !pInput->szDevUnder) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SsdCacheLibrary library;
    // Every function is looked up before anything changes, so that a
    // library without one of them leaves the cache as it was.
    auto *unload = library.Get<VEXA_FLASHCACHE_UNLOAD>("VEXAFlashCacheUnload");
    auto *sysctlSet = unload ? library.Get<VEXA_FLASHCACHE_DO_SYSCTL_SET>("VEXAFlashCacheDoSysctlSet") : nullptr;
    auto *destroy = sysctlSet ? library.Get<VEXA_FLASHCACHE_DESTROY>("VEXAFlashCacheDestroy") : nullptr;
    auto *configDelete = destroy ? library.Get<VEXA_FLASHCACHE_CONFIG_DELETE>("VEXAFlashCacheConfigDelete") : nullptr;
    if (!configDelete) {
        return -1;
    }
    SsdCacheStats stats(library);
    const int found = stats.Get(pInput->szLayerDev);
    if (found <= 0) {
        VLIBC_ERR(found == 0 ? VLIBC_ERR_NOT_FOUND : VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to get statistic of flashcache [%s], ret=%d " VLIBC_ERR_SUFFIX, pInput->szLayerDev, found,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    const FLASHCACHE_STAT *pStat = stats.First();
    // The name is the SSD-cache space to delete; without one the cache
    // would be taken away and its SSDs and configuration left behind.
    if (!pStat || !pStat->szCacheName || !*pStat->szCacheName) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        VLIBC_LOG("no cache name in the statistic of flashcache [%s] " VLIBC_ERR_SUFFIX, pInput->szLayerDev,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    const bool destroyAfter = pStat->destroyAfterUnload == 1;
    if (destroyAfter && sysctlSet(FLASHCACHE_SYSCTL_FAST_REMOVE, 0, pStat->szCacheName, pInput->szDevUnder) < 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to set fast_remove to 0 of cache [%s]. " VLIBC_ERR_SUFFIX, pStat->szCacheName,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    if (unload(pInput->szLayerDev) < 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to unload cache [%s]. " VLIBC_ERR_SUFFIX, pInput->szLayerDev, VLIBC_ERR_ARGS);
        return -1;
    }
    if (destroyAfter && destroy(pStat->szCacheName) < 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to destory cache [%s]. " VLIBC_ERR_SUFFIX, pStat->szCacheName, VLIBC_ERR_ARGS);
        return -1;
    }
    if (VEXASpaceSsdCacheSpaceDelete(pStat->szCacheName) < 0) {
        VLIBC_LOG("Fail to delete SSD cache space. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const FLASHCACHE_SEARCH search = FlashCacheSearch(FLASHCACHE_SEARCH_BY_REFERENCE, pInput->pSpace->reference);
    if (configDelete(&search) < 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to remove cache config of %s", pInput->pSpace->reference);
        return -1;
    }
    return 0;
}
