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

} // namespace storage::internal
