// Whether an action of the layer engine may touch a space's SSD cache.
#include "flashcache_int.h"
#include "vexa/space.h"

int FlashCache_CanDo(const VSPACE_CANDO_INPUT *pInput)
{
    if (!pInput) {
        VLIBC_LOG("bad parameters");
        return 0;
    }
    if (pInput->spaceType != SPACE_TYPE_VOLUME && pInput->spaceType != SPACE_TYPE_LUN) {
        return 0;
    }
    if (pInput->flags & 1) {
        return 1;
    }
    switch (pInput->action) {
    case 0:
    case 2:
    case 4:
        // Creating or loading a cache needs the configuration that says
        // which SSD cache serves the space.
        return pInput->pConfig ? 1 : 0;
    default:
        return 1;
    }
}
