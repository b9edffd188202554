// Logical-volume records and their lists.
#include <cstdlib>

#include "lvm_int.h"

// Allocates, links, copies and frees the singly linked logical-volume records. Records start
// zeroed, and freeing a list frees each record in it.
LVM_LV_INFO *VEXALvmLvInfoAlloc(void)
{
    LVM_LV_INFO *pLv = static_cast<LVM_LV_INFO *>(std::calloc(1, sizeof(LVM_LV_INFO)));
    if (!pLv) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return pLv;
}

void VEXALvmLvInfoListAppend(LVM_LV_INFO **ppHead, LVM_LV_INFO *pLv)
{
    if (!ppHead || !pLv) {
        return;
    }
    pLv->pNext = nullptr;
    // Following the address of the link, not the node, lets an empty list take the same path.
    LVM_LV_INFO **ppTail = ppHead;
    while (*ppTail) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pLv;
}

LVM_LV_INFO *VEXALvmLvInfoListDup(const LVM_LV_INFO *pList)
{
    LVM_LV_INFO *pCopy = nullptr;
    for (; pList; pList = pList->pNext) {
        LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
        if (!pLv) {
            VEXALvmLvInfoListFree(pCopy);
            // Null is also the copy of an empty list, so the result alone does not tell a failure.
            return nullptr;
        }
        *pLv = *pList;
        // The append clears the pNext just copied from the source, so the copy never links into
        // the original list.
        VEXALvmLvInfoListAppend(&pCopy, pLv);
    }
    return pCopy;
}

void VEXALvmLvInfoListFree(LVM_LV_INFO *pList)
{
    while (pList) {
        LVM_LV_INFO *pNext = pList->pNext;
        std::free(pList);
        pList = pNext;
    }
}
