// What the SSD-cache layer's slots share: the library through a handle of
// each slot's own, and the search records they hand it.
#pragma once

#include "ssdcache/ssdcache_int.h"
#include "vexa/flashcache.h"

namespace storage::internal {

// A cleared search record of one kind on one text: the device or the array
// UUID (FLASHCACHE_SEARCH_BY_DEVICE, FLASHCACHE_SEARCH_BY_UUID) or the
// reference path (FLASHCACHE_SEARCH_BY_REFERENCE).
FLASHCACHE_SEARCH FlashCacheSearch(int kind, const char *szText);

// The configuration behind the engine's opaque pointer.
inline FLASHCACHE_CONFIG *FlashCacheConfig(void *pConfig)
{
    return static_cast<FLASHCACHE_CONFIG *>(pConfig);
}

// The name a configuration goes by in messages.
inline const char *FlashCacheConfigName(const FLASHCACHE_CONFIG *pConfig)
{
    return pConfig && pConfig->szSizeDevice ? pConfig->szSizeDevice : "";
}

} // namespace storage::internal
