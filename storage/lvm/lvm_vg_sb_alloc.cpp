// The volume-group record of "vgs" and its list.
#include <cstdlib>

#include "lvm_int.h"

namespace {

// Allocates and frees the volume-group records and their list. A record owns its physical-volume
// names and its logical volumes, so VEXALvmVgSbFree releases both before the record, and
// VEXALvmVgSbListFree goes through it for each node.
constexpr int kPvListBytes = 256;

} // namespace

LVM_VG_SB *VEXALvmVgSbAlloc(void)
{
    LVM_VG_SB *pVg = static_cast<LVM_VG_SB *>(std::calloc(1, sizeof(LVM_VG_SB)));
    if (!pVg) {
        VLIBC_LOG("Failed to allocate LVM_VG_SB , errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pVg->pPvList = VLIBCSzListAlloc(kPvListBytes);
    if (!pVg->pPvList) {
        // Logs the current error code and, unlike the failed calloc above, records none of its
        // own.
        VLIBC_LOG("Failed to allocate list, errno=0x%X", static_cast<unsigned>(VLIBCErrorCodeGet()));
        std::free(pVg);
        return nullptr;
    }
    return pVg;
}

// There is no use count as in VEXALvmVgInfoFree, so a record must have a single owner.
void VEXALvmVgSbFree(LVM_VG_SB *pVg)
{
    if (!pVg) {
        return;
    }
    VLIBCSzListFree(pVg->pPvList);
    VEXALvmLvInfoListFree(pVg->pLvList);
    std::free(pVg);
}

void VEXALvmVgSbListFree(LVM_VG_SB_LIST *pList)
{
    while (pList) {
        LVM_VG_SB_LIST *pNext = pList->pNext;
        VEXALvmVgSbFree(pList->pVg);
        std::free(pList);
        pList = pNext;
    }
}
