// Whether an action may touch a space's layers: the kind's own word (its
// implementation, support and CanDo slot), then the kinds the space has.
#include "vspace_int.h"

namespace {

using namespace storage::internal;

// The kind's implementation allows the action on the space: 1, else 0
// with the reason recorded.
int KindAllows(SPACE_INFO *pSpace, int action, int kind)
{
    const VSPACE_IMPL *pRow = VspaceRowOf(kind);
    if (!pRow) {
        VLIBC_ERR(VEXA_ERR_VSPACE_NO_IMPL);
        return 0;
    }
    const VspaceConfig config(pRow, pSpace);
    if (!pRow->pfnIsSupport || pRow->pfnIsSupport() != 1) {
        VLIBC_ERR(VEXA_ERR_VSPACE_UNSUPPORTED);
        return 0;
    }
    const VSPACE_CANDO_INPUT input{.spaceType = pSpace->spaceType,
                                   .pConfig = config.Found(),
                                   .action = action,
                                   .flags = action == VSPACE_ACTION_CREATE ? 1 : 0};
    if (!pRow->pfnCanDo || pRow->pfnCanDo(&input) != 1) {
        VLIBC_ERR(VLIBC_ERR_PERMISSION);
        return 0;
    }
    return 1;
}

// Some kind of the mask has no Resize slot.
bool SomeNotResizable(int mask)
{
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if ((mask & pRow->kind) && !pRow->pfnResize) {
            return true;
        }
    }
    return false;
}

} // namespace

int VEXAVirtualSpaceCanDo(SPACE_INFO *pSpace, int action, int kind, int *pAnswer)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int answer = 0;
    int *pOut = pAnswer ? pAnswer : &answer;
    if (kind != 0 && kind != VSPACE_KIND_ALL && KindAllows(pSpace, action, kind) != 1) {
        return 0;
    }
    int mask = 0;
    if (VEXAVirtualSpaceLayerNumGet(pSpace, &mask) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return 0;
    }
    const bool layered = mask > 0;
    const bool present = layered && (kind & mask) != 0;
    switch (action) {
    case 0:
    case 2:
    case 5:
    case 7:
    case 8:
        if (present) {
            VLIBC_ERR(VEXA_ERR_VSPACE_PRESENT);
            *pOut = 0;
            return 0;
        }
        *pOut = 1;
        return 1;
    case 1:
    case 3:
    case 6:
    case 9:
    case 10:
        *pOut = layered ? 1 : 0;
        return 1;
    case 4:
        *pOut = 1;
        return present ? 1 : 0;
    case 11:
        *pOut = layered && SomeNotResizable(mask) ? 1 : 0;
        return 1;
    case 12:
        *pOut = 0;
        return 1;
    default:
        VLIBC_LOG("bad action (%d) [%s]", action, pSpace->path);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
}
