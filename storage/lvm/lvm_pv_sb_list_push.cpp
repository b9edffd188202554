// The list of physical volumes that "pvs" reports.
#include <cstdlib>

#include "lvm_int.h"

// Keeps physical-volume records in a list that grows at the front, so the last one pushed comes
// first. A successful push hands the record to the list, which later releases it with free; after
// a failure it still belongs to the caller.
int VEXALvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPv)
{
    if (!ppList || !pPv) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    LVM_PV_SB_LIST *pNode = static_cast<LVM_PV_SB_LIST *>(std::calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (!pNode) {
        VLIBC_LOG("Failed to calloc, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    pNode->pPv = pPv;
    pNode->pNext = *ppList;
    *ppList = pNode;
    return 0;
}

void VEXALvmPvSbListFree(LVM_PV_SB_LIST *pList)
{
    while (pList) {
        LVM_PV_SB_LIST *pNext = pList->pNext;
        std::free(pList->pPv);
        std::free(pList);
        pList = pNext;
    }
}
