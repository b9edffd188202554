// A logical volume of a pool, as a <volume> or <iscsitrg> of the map names
// it, appended to the pool's group.
#include <cstring>

#include "lvm/lvm_int.h"
#include "space_int_xml.h"

int VEXASpaceMapLvAdd(int kind, const char *szReference, const char *szDevPath, LVM_VG_INFO *pVg)
{
    if (!szReference || !szDevPath) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!pVg) {
        // The group comes from <device>; a <reference> read before it has
        // nothing to attach its volumes to.
        VLIBC_LOG("<reference> SHOULD not be in front of <devices>");
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const char *slash = std::strrchr(szDevPath, '/');
    if (!slash) {
        VLIBC_LOG("not lv path: %s", szDevPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    LVM_LV_INFO *pLv = VEXALvmLvInfoAlloc();
    if (!pLv) {
        VLIBC_LOG("Failed to alloc lv info");
        return -1;
    }
    pLv->kind = kind;
    if (!vlibc::FormatInto(pLv->reference, sizeof(pLv->reference), "%s", szReference) ||
        !vlibc::FormatInto(pLv->name, sizeof(pLv->name), "%s", slash + 1) ||
        !vlibc::FormatInto(pLv->path, sizeof(pLv->path), "%s/%s", pVg->path, pLv->name) ||
        !storage::internal::LvmDmPath(pVg->name, pLv->name, pLv->dmPath, sizeof(pLv->dmPath))) {
        VLIBC_LOG("Bad lv path: %s", szDevPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        VEXALvmLvInfoListFree(pLv);
        return -1;
    }
    VEXALvmLvInfoListAppend(&pVg->pLvList, pLv);
    return 0;
}
