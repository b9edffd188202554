// Unloading, top first, every layer above one kind, so that the kind's
// place in the stack can change; the entry keeps them for the reload.
#include <vector>

#include "vspace_int.h"

int VEXAVirtualSpaceLayerUnloadAbove(const char *szUuid, SPACE_INFO *pSpace, int kind, const VLIBC_SZ_HASH *pHash,
                                     int mode, char *szOut, int cbOut)
{
    using namespace storage::internal;
    if (!pSpace || !pHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::vector<const VSPACE_IMPL *> above;
    bool passed = false;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (passed && VspaceRecorded(pHash, pRow->szName)) {
            above.push_back(pRow);
        }
        passed = passed || pRow->kind == kind;
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        const VSPACE_IMPL *pRow = *it;
        const VSPACE_UNLOAD_INPUT input{.szLayerDev = VspaceRecorded(pHash, pRow->szName), .pSpace = pSpace};
        // A layer that cannot be unloaded would be left over a device that
        // changes under it.
        if (!pRow->pfnUnLoad || pRow->pfnUnLoad(&input) < 0) {
            VLIBC_LOG("Failed to unload layer [%s] on [%s/%s]", pRow->szName, pSpace->path, szUuid ? szUuid : "");
            return -1;
        }
    }
    if (mode == VSPACE_UNLOAD_UNDER) {
        return VEXAVirtualSpaceLayerUnderGet(kind, pHash, szOut, cbOut);
    }
    const VSPACE_IMPL *pRow = VspaceRowOf(kind);
    const char *own = pRow ? VspaceRecorded(pHash, pRow->szName) : nullptr;
    VspaceOut(szOut, cbOut, own ? own : VspaceRecorded(pHash, kVspaceSpaceKey));
    return 0;
}
