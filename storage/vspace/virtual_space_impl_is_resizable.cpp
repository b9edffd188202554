// Whether every layer kind of a mask can follow a growing device.
#include "vspace_int.h"

int VEXAVirtualSpaceImplIsResizable(int mask)
{
    int known = 0;
    for (const VSPACE_IMPL *pRow = storage::internal::VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (!(mask & pRow->kind)) {
            continue;
        }
        known |= pRow->kind;
        if (!pRow->pfnResize) {
            return 0;
        }
    }
    // A kind the table does not know cannot be resized either.
    return known == mask ? 1 : 0;
}
