// One step of a walk over the stored shares, in byte order of their keys.
#include "share_int.h"

int VEXAShareDBCursorGet(VEXA_SHARE_DB *pShareDb, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    if (VLIBCBdbCursorGet(pShareDb->pDb, 1, &pShareDb->pKey, &pShareDb->cbKey, &pShareDb->pValue, &pShareDb->cbValue) !=
        0) {
        return -1;
    }
    return VEXAShareDBUnPack(pShareDb->pValue, pShareDb->cbValue, ppShare);
}
