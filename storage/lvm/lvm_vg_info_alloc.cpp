// The volume-group record of the space map and its shared release.
#include <cstdlib>

#include "lvm_int.h"

namespace {

constexpr int kPvListBytes = 128;

} // namespace

LVM_VG_INFO *VEXALvmVgInfoAlloc(void)
{
    LVM_VG_INFO *pVg = static_cast<LVM_VG_INFO *>(std::calloc(1, sizeof(LVM_VG_INFO)));
    if (!pVg) {
        VLIBC_LOG("failed to alloc VG info, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pVg->pPvList = VLIBCSzListAlloc(kPvListBytes);
    if (!pVg->pPvList) {
        VLIBC_LOG("failed to alloc PV list, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        std::free(pVg);
        return nullptr;
    }
    return pVg;
}

void VEXALvmVgInfoFree(LVM_VG_INFO *pVg)
{
    if (!pVg) {
        return;
    }
    // The spaces of one pool hold the same record: only the last frees it.
    if (pVg->useCount > 1) {
        --pVg->useCount;
        return;
    }
    VLIBCSzListFree(pVg->pPvList);
    VEXALvmLvInfoListFree(pVg->pLvList);
    std::free(pVg);
}
