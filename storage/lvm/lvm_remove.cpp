// Tearing down a volume group: the group, its physical volumes and its
// device nodes, going on past every failure.
#include "lvm_int.h"

int VEXALvmRemove(const char *szVgPath, const VLIBC_SZ_LIST *pPvList)
{
    if (!szVgPath) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXALvmVgRemove(szVgPath) != 0) {
        VLIBC_LOG("failed to remove VG %s", szVgPath);
    }
    if (pPvList) {
        for (int i = 0; i < pPvList->count; ++i) {
            VEXALvmPvRemove(VLIBCSzListGet(pPvList, i));
        }
    }
    VEXALvmRemoveDev(szVgPath);
    return 0;
}
