// A new cache configuration object of the library's, and its release.
#include "flashcache_int.h"

// Returns null on failure. The object outlives the library handle opened here, and the caller
// hands it to FlashCache_ConfigFree when done.
void *FlashCache_ConfigGet(void)
{
    using namespace storage::internal;
    SsdCacheLibrary library;
    auto *configGet = library.Get<VEXA_FLASHCACHE_CONFIG_GET>("VEXAFlashCacheConfigGet");
    if (!configGet) {
        return nullptr;
    }
    FLASHCACHE_CONFIG *pConfig = nullptr;
    if (configGet(0, &pConfig) < 0) {
        VLIBC_LOG("Failed to get cache config");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return nullptr;
    }
    return pConfig;
}

// Accepts null. It opens the library again, because the object has to be released by the library's
// own function.
void FlashCache_ConfigFree(void *pConfig)
{
    using namespace storage::internal;
    if (!pConfig) {
        return;
    }
    SsdCacheLibrary library;
    if (auto *configFree = library.Find<VEXA_FLASHCACHE_CONFIG_FREE>("VEXAFlashCacheConfigFree")) {
        configFree(FlashCacheConfig(pConfig));
    }
}
