// Deleting one layer through its Delete slot and taking it out of the
// entry hash.
#include <string>

#include "vspace_int.h"

// Finds the device under the layer, runs the Delete slot, and only after it succeeds drops the
// layer's name from the hash, so a failed delete stays recorded. Past the parameter check, szOut
// names the device to go on with: the one under the layer on success, the layer itself on failure.
// Writing the changed hash to the status file is left to the caller.
int VEXAVirtualSpaceImplDelete(int kind, const char *szLayer, SPACE_INFO *pSpace, VLIBC_SZ_HASH **ppHash, char *szOut,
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
        VspaceOut(szOut, cbOut, szLayer);
        return -1;
    }
    char under[128] = "";
    if (VEXAVirtualSpaceLayerUnderGet(kind, *ppHash, under, sizeof(under)) != 0) {
        VspaceOut(szOut, cbOut, szLayer);
        return -1;
    }
    const std::string layer(szLayer); // may be a value of the hash
    const VSPACE_DELETE_INPUT input{.szLayerDev = layer.c_str(), .pSpace = pSpace, .szDevUnder = under};
    // A kind without a Delete slot counts as a failure.
    if (!pRow->pfnDelete || pRow->pfnDelete(&input) < 0) {
        VLIBC_LOG("Failed to delete [%s] of [%s]", pRow->szName, pSpace->path);
        VspaceOut(szOut, cbOut, layer.c_str());
        return -1;
    }
    VLIBCSzHashRemoveKey(*ppHash, pRow->szName);
    VspaceOut(szOut, cbOut, under);
    return 0;
}
