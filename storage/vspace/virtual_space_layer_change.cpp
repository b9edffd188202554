// Telling the layers of a mask that their space's reference path or array
// UUID changed.
#include "vspace_int.h"

// Calls the Change slot of each kind set in layerMask, in table order, while changeMask tells the
// slot what changed. A failing slot is logged and the walk goes on, so one layer cannot keep the
// rest from being told. The result is 0 in every case, and failures show only in the log.
int VEXAVirtualSpaceLayerChange(SPACE_INFO *pSpace, int changeMask, const char *szNewReference, const char *szOldUuid,
                                const char *szNewUuid, int layerMask)
{
    using namespace storage::internal;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (!(layerMask & pRow->kind) || !pRow->pfnChange) {
            continue;
        }
        const VSPACE_LAYER_CHANGE_INPUT input{.mask = changeMask,
                                              .pSpace = pSpace,
                                              .szOldUuid = szOldUuid,
                                              .szNewUuid = szNewUuid,
                                              .szNewReference = szNewReference};
        if (pRow->pfnChange(&input) < 0) {
            VLIBC_LOG("Failed to change on vspace [%s] of space [%s]", pRow->szName, pSpace ? pSpace->path : "");
        }
    }
    return 0;
}
