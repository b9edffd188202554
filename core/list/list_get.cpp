// Reading one item; empty items read as the empty string.
#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

const char *VLIBCSzListGet(const VLIBC_SZ_LIST *pList, int index)
{
    if (!pList || index < 0 || index >= pList->count) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    return ItemText(pList, index);
}
