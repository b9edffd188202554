// One stored share by name.
#include "share_int.h"

// Looks up the upper-cased key, then unpacks the value into *ppShare, which must be null or an
// earlier record, since its memory is resized for reuse.
int VEXAShareDBGet(VEXA_SHARE_DB *pShareDb, const char *szName, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    char key[VEXA_SHARE_KEY_MAX];
    const int cbKey = shares::internal::ShareKeyMake(szName, key);
    if (cbKey < 0) {
        return -1;
    }
    // The handle owns the value buffer, which VEXAShareDBClose frees.
    if (VLIBCBdbGet(pShareDb->pDb, key, static_cast<size_t>(cbKey), &pShareDb->pValue, &pShareDb->cbValue) != 0) {
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
            VLIBC_ERR(VEXA_ERR_SHARE_NOT_FOUND);
        }
        return -1;
    }
    return VEXAShareDBUnPack(pShareDb->pValue, pShareDb->cbValue, ppShare);
}
