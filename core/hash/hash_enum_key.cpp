// Lists the keys in slot order, the order in which files are written.
#include "hash_int.h"

using namespace core::internal;

int VLIBCSzHashEnumKey(const VLIBC_SZ_HASH *pHash, VLIBC_SZ_LIST **ppList)
{
    if (!pHash) {
        return -1;
    }
    if (pHash->pairCount == 0) {
        return 0;
    }
    int count = 0;
    for (int slot = 0; slot < pHash->slotCount; ++slot) {
        if (!SlotUsed(pHash, slot)) {
            continue;
        }
        if (ppList && VLIBCSzListPush(ppList, Text(pHash, pHash->slots[slot].key)) < 0) {
            return -1;
        }
        ++count;
    }
    return count;
}
