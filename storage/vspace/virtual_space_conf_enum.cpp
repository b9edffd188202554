// The configuration of every layer kind, one pair a row.
#include <cstdlib>

#include "vspace_int.h"

// Walks the implementation table once to count its rows and once to pair each kind with what its
// ConfigGet slot returns, then gives back the row count. The caller owns the array and returns it
// to VEXAVirtualSpaceConfFree, which releases the configurations before the array.
int VEXAVirtualSpaceConfEnum(VSPACE_CONF **ppTable)
{
    if (!ppTable) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VSPACE_IMPL *pRows = storage::internal::VspaceImplTable();
    int rows = 0;
    while (pRows[rows].kind != 0) {
        ++rows;
    }
    // The extra zeroed row ends the array: 3 kinds give 4 rows, and the free loop stops at the
    // last one's kind of 0.
    VSPACE_CONF *pTable =
        static_cast<VSPACE_CONF *>(std::calloc(static_cast<std::size_t>(rows) + 1, sizeof(VSPACE_CONF)));
    if (!pTable) {
        VLIBC_LOG("failed to calloc, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < rows; ++i) {
        pTable[i].kind = pRows[i].kind;
        pTable[i].pConfig = pRows[i].pfnConfigGet ? pRows[i].pfnConfigGet() : nullptr;
    }
    *ppTable = pTable;
    return rows;
}

void VEXAVirtualSpaceConfFree(VSPACE_CONF *pTable)
{
    if (!pTable) {
        return;
    }
    for (VSPACE_CONF *pPair = pTable; pPair->kind != 0; ++pPair) {
        VEXAVirtualSpaceImplConfigFree(pPair->kind, pPair->pConfig);
    }
    std::free(pTable);
}
