// The row of a layer kind in the implementation table, and its name.
#include "vspace_int.h"

namespace {

const VSPACE_IMPL *RowOf(int kind)
{
    for (const VSPACE_IMPL *pRow = storage::internal::VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (pRow->kind == kind) {
            return pRow;
        }
    }
    return nullptr;
}

} // namespace

const VSPACE_IMPL *VEXAVirtualSpaceImplGet(int kind)
{
    const VSPACE_IMPL *pRow = RowOf(kind);
    if (!pRow) {
        VLIBC_LOG("Not found implementation of %d", kind);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    }
    return pRow;
}

const char *VEXAVirtualSpaceImplNameGet(int kind)
{
    const VSPACE_IMPL *pRow = RowOf(kind);
    return pRow ? pRow->szName : nullptr;
}
