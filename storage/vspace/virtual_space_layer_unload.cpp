// Unloading one layer and taking it out of the entry hash; the same when
// the kind's CanDo slot allows it; every layer of a space, top first.
#include <string>
#include <vector>

#include "vspace_int.h"

// Unloads layers through their table slots and keeps the entry hash in step with what is still
// loaded. The checked form asks the kind's CanDo slot first, and the full form goes through the
// table from the top down; both end in the single unload. Only the hash in memory changes here, so
// storing the entry is left to the caller.
int VEXAVirtualSpaceLayerUnload(int kind, const char *szLayer, SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut,
                                int cbOut)
{
    using namespace storage::internal;
    if (!szLayer || !pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VSPACE_IMPL *pRow = VspaceRowForStep(kind);
    if (!pRow) {
        return -1;
    }
    const VSPACE_UNLOAD_INPUT input{.szLayerDev = szLayer, .pSpace = pSpace};
    if (!pRow->pfnUnLoad || pRow->pfnUnLoad(&input) < 0) {
        VLIBC_LOG("Failed to unload [%s] of [%s]", pRow->szName, pSpace->path);
        return -1;
    }
    // Done only after the slot succeeded, so a layer that failed to unload stays recorded.
    VLIBCSzHashRemoveKey(*ppHash, pRow->szName);
    return VEXAVirtualSpaceLayerUnderGet(kind, *ppHash, szOut, cbOut);
}

// Only an answer of exactly 1 permits the unload; a missing slot counts as a refusal. The device
// left underneath is not passed on to the caller.
int VEXAVirtualSpaceLayerUnloadCheck(const VSPACE_IMPL *pRow, const char *szLayer, SPACE_INFO *pSpace,
                                     VLIBC_SZ_HASH **ppHash)
{
    if (!pRow || !szLayer || !pSpace || !ppHash || !*ppHash) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VSPACE_CANDO_INPUT cando{
        .spaceType = pSpace->spaceType, .pConfig = nullptr, .action = VSPACE_ACTION_UNLOAD, .flags = 0};
    if (!pRow->pfnCanDo || pRow->pfnCanDo(&cando) != 1) {
        VLIBC_ERR(VLIBC_ERR_PERMISSION);
        VLIBC_LOG("Not allow to to unload [%s] on [%s] " VLIBC_ERR_SUFFIX, pRow->szName, pSpace->path, VLIBC_ERR_ARGS);
        return -1;
    }
    char under[128] = "";
    return VEXAVirtualSpaceLayerUnload(pRow->kind, szLayer, pSpace, ppHash, under, sizeof(under));
}

// On failure *pMask still holds the kinds taken off before it, and szOut names the layer where the
// walk stopped.
int VEXAVirtualSpaceLayerUnloadAll(SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut, int *pMask)
{
    using namespace storage::internal;
    if (!pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0 || !pMask) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *pMask = 0;
    // The table has an end mark but no count, so its rows are collected before they are walked
    // backward.
    std::vector<const VSPACE_IMPL *> rows;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        rows.push_back(pRow);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const VSPACE_IMPL *pRow = *it;
        const char *recorded = VspaceRecorded(*ppHash, pRow->szName);
        if (!recorded) {
            continue;
        }
        const std::string layer(recorded); // the hash changes under the unload
        if (VEXAVirtualSpaceLayerUnload(pRow->kind, layer.c_str(), pSpace, ppHash, szOut, cbOut) != 0) {
            VspaceOut(szOut, cbOut, layer.c_str());
            VLIBC_LOG("Failed to unload layer [%s] of flashcache on [%s] of space [%s]", pRow->szName, layer.c_str(),
                      pSpace->path);
            return -1;
        }
        *pMask |= pRow->kind;
    }
    // With the layers gone the base device is on top; an entry without one gives an empty string.
    VspaceOut(szOut, cbOut, VspaceRecorded(*ppHash, kVspaceSpaceKey));
    return 0;
}
