// The statistics owner of the SSD-cache functions.
#include "ssdcache_int.h"

namespace storage::internal {

SsdCacheStats::~SsdCacheStats()
{
    // Without statistics there is nothing to free, and the library is not opened just to look up
    // its free function.
    if (!stats_) {
        return;
    }
    if (auto *statFree = library_.Find<VEXA_FLASHCACHE_STAT_FREE>("VEXAFlashCacheStatFree")) {
        statFree(&stats_);
    }
}

int SsdCacheStats::Get(const char *szDevice)
{
    auto *statGet = library_.Get<VEXA_FLASHCACHE_STAT_GET>("VEXAFlashCacheStatGet");
    if (!statGet) {
        return -1;
    }
    FLASHCACHE_SEARCH search{};
    search.kind = FLASHCACHE_SEARCH_BY_DEVICE;
    search.szKey = szDevice;
    const int found = statGet(&search, &stats_);
    // Any negative library code becomes -1, which leaves 0 to mean that no cache matched.
    return found < 0 ? -1 : found;
}

} // namespace storage::internal
