// The configuration objects of a layer kind, which only its implementation
// knows: made, searched and freed through its slots.
#include "vspace_int.h"

void *VEXAVirtualSpaceImplConfigGet(int kind)
{
    const VSPACE_IMPL *pRow = VEXAVirtualSpaceImplGet(kind);
    return pRow && pRow->pfnConfigGet ? pRow->pfnConfigGet() : nullptr;
}

void *VEXAVirtualSpaceImplConfSearch(int kind, const VSPACE_CONFSEARCH_INPUT *pInput)
{
    const VSPACE_IMPL *pRow = VEXAVirtualSpaceImplGet(kind);
    if (!pRow || !pRow->pfnConfSearch) {
        return nullptr;
    }
    void *pFound = nullptr;
    return pRow->pfnConfSearch(pInput, &pFound) == 1 ? pFound : nullptr;
}

void *VEXAVirtualSpaceImplConfigFree(int kind, void *pConfig)
{
    if (!pConfig) {
        return pConfig;
    }
    const VSPACE_IMPL *pRow = VEXAVirtualSpaceImplGet(kind);
    if (pRow && pRow->pfnConfigFree) {
        pRow->pfnConfigFree(pConfig);
    }
    return pConfig;
}
