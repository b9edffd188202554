// The share that holds a path, read under lock_smb.
#include "share_int.h"

int VEXAShareGetByAttrStr(const char *szShareAttr, int iAttrKind, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != szShareAttr, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    const shares::internal::ShareDbReader reader(VLIBC_SRC_FILE, __LINE__);
    if (!reader.Ok()) {
        return -1;
    }
    return VEXAShareDBGetByAttrStr(reader.Db(), szShareAttr, iAttrKind, ppShare);
}
