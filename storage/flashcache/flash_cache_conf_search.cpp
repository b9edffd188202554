// The stored cache configuration of a space, found by its reference path.
#include "flashcache_int.h"
#include "vexa/space.h"

int FlashCache_ConfSearch(const VSPACE_CONFSEARCH_INPUT *pInput, void **ppConfig)
{
    using namespace storage::internal;
    if (!pInput || !pInput->pSpace || !pInput->pConfig) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    SsdCacheLibrary library;
    auto *confSearch = library.Get<VEXA_FLASHCACHE_CONF_SEARCH>("VEXAFlashCacheConfSearch");
    if (!confSearch) {
        return 0;
    }
    const FLASHCACHE_SEARCH search = FlashCacheSearch(FLASHCACHE_SEARCH_BY_REFERENCE, pInput->pSpace->reference);
    int answer = 0;
    if (confSearch(&search, FlashCacheConfig(pInput->pConfig), &answer) != 1) {
        return 0;
    }
    // The library filled the caller's object: that is the one found.
    if (ppConfig) {
        *ppConfig = pInput->pConfig;
    }
    return 1;
}
