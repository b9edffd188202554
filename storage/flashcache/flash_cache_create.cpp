// Building an SSD cache over a space from a configuration.
#include <cstdio>

#include "flashcache_int.h"

int FlashCache_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    using namespace storage::internal;
    if (!pInput || !pInput->pSpace || !pInput->szDevUnder || !szDevice) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    FLASHCACHE_CONFIG *pConfig = FlashCacheConfig(pInput->pConfig);
    if (!pConfig) {
        // A space without a stored cache configuration gets no cache.
        VLIBC_LOG_DEBUG("No configuration specified [%s]", "FlashCache_Create");
        return 0;
    }
    SsdCacheLibrary library;
    auto *create = library.Get<VEXA_FLASHCACHE_CREATE>("VEXAFlashCacheCreate");
    auto *configSet = create ? library.Get<VEXA_FLASHCACHE_CONFIG_SET>("VEXAFlashCacheConfigSet") : nullptr;
    auto *unload = configSet ? library.Get<VEXA_FLASHCACHE_UNLOAD>("VEXAFlashCacheUnload") : nullptr;
    if (!unload) {
        return -1;
    }
    FLASHCACHE_CREATE record{};
    record.szCacheDevice = pConfig->szCacheDevice;
    record.szDevice = pInput->szDevUnder;
    record.ullSizeKiB = pConfig->ullCacheSize >> 10;
    record.mode = pConfig->mode;
    char cache[128] = "";
    if (create(&record, cache, sizeof(cache)) < 0) {
        VLIBC_LOG("failed to create flashcache on [%s] of [%s]", pInput->szDevUnder, FlashCacheConfigName(pConfig));
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    cache[sizeof(cache) - 1] = '\0';
    if (configSet(pConfig) < 0) {
        VLIBC_LOG("Fail to set cache config of [%s]", FlashCacheConfigName(pConfig));
        VLIBC_ERR(VLIBC_ERR_CHILD);
        // The layer is not recorded when this fails: a cache left over the
        // device would be one that nothing knows of and the next create
        // would build over. It is new, so it holds nothing yet.
        if (unload(cache) < 0) {
            VLIBC_LOG("failed to unload flashcache %s", cache);
        }
        return -1;
    }
    std::snprintf(szDevice, 128, "%s", cache);
    return 0;
}
