// A volume group of a "vgs" list by UUID or by one of its physical volumes.
#include <cstring>

#include "lvm_int.h"

int VEXALvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter, LVM_VG_SB **ppVg)
{
    if (!pFilter || !ppVg) {
        VLIBC_LOG_DEBUG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *ppVg = nullptr;
    for (; pList; pList = pList->pNext) {
        LVM_VG_SB *pVg = pList->pVg;
        if (!pVg) {
            continue;
        }
        if (pFilter->szUuid && std::strcmp(pVg->uuid, pFilter->szUuid) == 0) {
            *ppVg = pVg;
            return 1;
        }
        if (pFilter->szPvName && VLIBCSzListFind(pVg->pPvList, pFilter->szPvName) >= 0) {
            *ppVg = pVg;
            return 1;
        }
    }
    return 0;
}
