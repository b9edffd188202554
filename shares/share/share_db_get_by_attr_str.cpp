// The first share from the cursor on whose folder holds a path.
#include "share_int.h"
#include "vlibc/bdb.h"

int VEXAShareDBGetByAttrStr(VEXA_SHARE_DB *pShareDb, const char *szShareAttr, int iAttrKind, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != szShareAttr, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    VLIBC_CHECK_ARG(VEXA_SHARE_ATTR_PATH == iAttrKind, -1);
    while (VEXAShareDBCursorGet(pShareDb, ppShare) == 0) {
        if (shares::internal::ShareAttrPathMatch((*ppShare)->szPath, szShareAttr) == 1) {
            return 0;
        }
    }
    // A walk that broke off has not shown that no share holds the path.
    if (VLIBCErrorCodeGet() == VLIBC_ERR_BDB_NO_MORE) {
        VLIBC_ERR(VEXA_ERR_SHARE_NOT_FOUND);
    }
    return -1;
}
