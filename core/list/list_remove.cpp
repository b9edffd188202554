// Removal of one item; its string bytes stay in the block, so the returned
// string is readable until the block grows, is reset or freed.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

const char *VLIBCSzListRemove(VLIBC_SZ_LIST *pList, int index)
{
    if (!pList || pList->count <= 0 || index < 0 || index >= pList->count) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    const int offset = pList->items[index];
    std::memmove(&pList->items[index], &pList->items[index + 1],
                 sizeof(pList->items[0]) * static_cast<size_t>(pList->count - index - 1));
    --pList->count;
    pList->bytesFree += 4;
    return Text(pList, offset);
}

const char *VLIBCSzListRemoveFirst(VLIBC_SZ_LIST *pList)
{
    return VLIBCSzListRemove(pList, 0);
}

const char *VLIBCSzListRemoveLast(VLIBC_SZ_LIST *pList)
{
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    return VLIBCSzListRemove(pList, pList->count - 1);
}
