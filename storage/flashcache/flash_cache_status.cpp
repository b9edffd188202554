// Whether an SSD cache is alive on a device.
#include "flashcache_int.h"

// Asks the SSD-cache library for statistics on the device and takes their arrival as proof that
// the cache is alive. *pAlive is written only on success, so the return value has to be checked
// first.
int FlashCache_Status(const VSPACE_STATUS_INPUT *pInput, int *pAlive)
{
    using namespace storage::internal;
    if (!pInput || !pInput->szDevice || !pAlive) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SsdCacheLibrary library;
    SsdCacheStats stats(library);
    const int found = stats.Get(pInput->szDevice);
    // Zero means the device has no cache, below zero that the query failed; each sets its own
    // error.
    if (found == 0) {
        VLIBC_LOG("no flashcache found for space [%s]", pInput->szDevice);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    if (found < 0) {
        VLIBC_LOG("failed to get statistic of flashcache %s", pInput->szDevice);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    *pAlive = 1;
    return 0;
}
