// Lists of arrays and their shared ownership.
#include <cstdlib>

#include "raid_int.h"

// Adds array records to a linked list, frees such lists and counts their entries. A successful
// push hands the record to the list, while after a failed one it still belongs to the caller. A
// shared list keeps its use count in the head node, and freeing it only lowers that count until
// the last owner lets go.
int VEXARaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo)
{
    if (!ppList || !pInfo) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    RAID_LIST *pNode = static_cast<RAID_LIST *>(std::calloc(1, sizeof(RAID_LIST)));
    if (!pNode) {
        VLIBC_LOG("Failed to allocate, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pNode->pInfo = pInfo;
    if (!*ppList) {
        *ppList = pNode;
        return 0;
    }
    // The head stays: other owners of a shared list hold it.
    pNode->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pNode;
    return 0;
}

void VEXARaidListFree(RAID_LIST *pList)
{
    if (!pList) {
        return;
    }
    // Counts of 0 and 1 both mean a single owner, as new nodes start zeroed.
    if (pList->useCount >= 2) {
        --pList->useCount;
        return;
    }
    while (pList) {
        RAID_LIST *pNext = pList->pNext;
        VEXARaidInfoFree(pList->pInfo);
        std::free(pList);
        pList = pNext;
    }
}

int VEXARaidListCount(const RAID_LIST *pList)
{
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int count = 0;
    for (; pList; pList = pList->pNext) {
        // Nodes without a record are not counted.
        if (pList->pInfo) {
            ++count;
        }
    }
    return count;
}
