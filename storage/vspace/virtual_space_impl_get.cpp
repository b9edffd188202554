// The row of a layer kind in the implementation table, and its name.
#include "vspace_int.h"

const VSPACE_IMPL *VEXAVirtualSpaceImplGet(int kind)
{
    const VSPACE_IMPL *pRow = storage::internal::VspaceRowOf(kind);
    if (!pRow) {
        VLIBC_LOG("Not found implementation of %d", kind);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    }
    return pRow;
}

const char *VEXAVirtualSpaceImplNameGet(int kind)
{
    const VSPACE_IMPL *pRow = storage::internal::VspaceRowOf(kind);
    return pRow ? pRow->szName : nullptr;
}
