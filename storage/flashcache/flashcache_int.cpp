// The search records and the statistics owner of the SSD-cache layer.
#include "flashcache_int.h"

namespace storage::internal {

FLASHCACHE_SEARCH FlashCacheSearch(int kind, const char *szText)
{
    FLASHCACHE_SEARCH search{};
    search.kind = kind;
    if (kind == FLASHCACHE_SEARCH_BY_REFERENCE) {
        search.szReferencePath = szText;
    } else {
        search.szKey = szText;
    }
    return search;
}

FlashCacheStats::~FlashCacheStats()
{
    if (!stats_) {
        return;
    }
    if (auto *statFree = library_.Find<VEXA_FLASHCACHE_STAT_FREE>("VEXAFlashCacheStatFree")) {
        statFree(&stats_);
    }
}

int FlashCacheStats::Get(const char *szDevice)
{
    auto *statGet = library_.Get<VEXA_FLASHCACHE_STAT_GET>("VEXAFlashCacheStatGet");
    if (!statGet) {
        return -1;
    }
    const FLASHCACHE_SEARCH search = FlashCacheSearch(FLASHCACHE_SEARCH_BY_DEVICE, szDevice);
    const int found = statGet(&search, &stats_);
    return found < 0 ? -1 : found;
}

} // namespace storage::internal
