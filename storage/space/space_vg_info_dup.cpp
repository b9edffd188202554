// A copy of a pool's VG information for one enumeration, with the sizes of
// its LVs as their device-mapper nodes tell them now.
#include <cstring>

#include "space_int.h"

// Builds a second VG record field by field, with its own LV and PV lists, then replaces each LV's
// size with the one its device reports. The copy starts with a single holder, whatever the
// source's count, and null is returned on failure.
LVM_VG_INFO *VEXASpaceVgInfoDup(const LVM_VG_INFO *pVg)
{
    if (!pVg) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    // Until release() this owner frees the half-filled copy on every early return.
    vlibc::Owned<LVM_VG_INFO, VEXALvmVgInfoFree> pCopy(VEXALvmVgInfoAlloc());
    if (!pCopy) {
        return nullptr;
    }
    pCopy->useCount = 1;
    pCopy->status = pVg->status;
    std::memcpy(pCopy->name, pVg->name, sizeof(pCopy->name));
    std::memcpy(pCopy->path, pVg->path, sizeof(pCopy->path));
    std::memcpy(pCopy->uuid, pVg->uuid, sizeof(pCopy->uuid));
    pCopy->designedPvCount = pVg->designedPvCount;
    pCopy->totalSize = pVg->totalSize;
    pCopy->freeSize = pVg->freeSize;
    pCopy->extentSize = pVg->extentSize;
    if (pVg->pLvList) {
        pCopy->pLvList = VEXALvmLvInfoListDup(pVg->pLvList);
        if (!pCopy->pLvList) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
        for (LVM_LV_INFO *pLv = pCopy->pLvList; pLv; pLv = pLv->pNext) {
            uint64_t size = 0;
            // A size that cannot be read is no failure: the LV keeps the value it got from the
            // list copy.
            if (VEXASpaceDeviceSizeGet(pLv->dmPath, &size) == 0) {
                pLv->size = size;
            }
        }
    }
    if (pVg->pPvList) {
        for (int i = 0; i < pVg->pPvList->count; ++i) {
            if (VLIBCSzListPush(&pCopy->pPvList, VLIBCSzListGet(pVg->pPvList, i)) < 0) {
                VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
                return nullptr;
            }
        }
    }
    return pCopy.release();
}
