// Making, emptying and releasing a string list.
#include <climits>
#include <cstdlib>

#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace core::internal {

void InitBlock(VLIBC_SZ_LIST *pList, int cbBlock, int sortMode)
{
    pList->blockSize = cbBlock;
    pList->count = 0;
    pList->bytesFree = cbBlock - VLIBC_SZ_LIST_HEADER_BYTES;
    pList->sortMode = sortMode;
    pList->areaLow = cbBlock;
    pList->emptyItem = cbBlock - 1;
    Text(pList, pList->emptyItem)[0] = '\0';
}

} // namespace core::internal

VLIBC_SZ_LIST *VLIBCSzListAlloc(int cbSize)
{
    const int cbBlock = cbSize < VLIBC_SZ_LIST_MIN_BYTES ? VLIBC_SZ_LIST_MIN_BYTES : cbSize;
    // Zeroed, so that the unused gap of a block stored in a record database
    // never carries stale heap contents into the file.
    auto *pList = static_cast<VLIBC_SZ_LIST *>(std::calloc(1, static_cast<size_t>(cbBlock)));
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    InitBlock(pList, cbBlock, VLIBC_SZ_LIST_UNSORTED);
    return pList;
}

void VLIBCSzListFree(VLIBC_SZ_LIST *pList)
{
    std::free(pList);
}

VLIBC_SZ_LIST *VLIBCSzListReset(VLIBC_SZ_LIST *pList)
{
    if (!pList) {
        return nullptr;
    }
    InitBlock(pList, pList->blockSize, pList->sortMode);
    return pList;
}

VLIBC_SZ_LIST *core::internal::AllocResult(int64_t cbSize)
{
    if (cbSize > INT_MAX) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return VLIBCSzListAlloc(static_cast<int>(cbSize));
}
