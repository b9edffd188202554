// Taking an SSD cache device away, keeping the cache's data.
#include "flashcache_int.h"

// Looks the unload entry up by name through a library handle of its own and calls it on the
// layer's device.
int FlashCache_UnLoad(const VSPACE_UNLOAD_INPUT *pInput)
{
    using namespace storage::internal;
    if (!pInput || !pInput->szLayerDev) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SsdCacheLibrary library;
    auto *unload = library.Get<VEXA_FLASHCACHE_UNLOAD>("VEXAFlashCacheUnload");
    if (!unload) {
        return -1;
    }
    // Zero and above both count as success; a negative result is reported as VLIBC_ERR_CHILD.
    if (unload(pInput->szLayerDev) < 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("failed to unload flashcache %s " VLIBC_ERR_SUFFIX, pInput->szLayerDev, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
