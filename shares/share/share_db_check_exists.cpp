// Whether a share key is stored, and under which spelling of its name.
#include <cstring>
#include <string_view>

#include "share_int.h"

int VEXAShareDBCheckExists(VEXA_SHARE_DB *pShareDb, const char *szKey, int cbKey, char *szName, int cbName)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 <= cbKey && VEXA_SHARE_KEY_MAX > cbKey, -1);
    VLIBC_CHECK_ARG(0 <= cbName, -1);
    VLIBC_CHECK_ARG(0 == cbName || NULL != szName, -1);
    // The stored key carries its NUL; the caller's need not.
    char key[VEXA_SHARE_KEY_MAX];
    std::memcpy(key, szKey, static_cast<size_t>(cbKey));
    key[cbKey] = '\0';
    if (VLIBCBdbGet(pShareDb->pDb, key, static_cast<size_t>(cbKey) + 1, &pShareDb->pValue, &pShareDb->cbValue) != 0) {
        // Only an absent key means "no such share"; any other failure must
        // not let a caller store over a share it could not see.
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
            VLIBC_ERR(VEXA_ERR_SHARE_NOT_FOUND);
            return 0;
        }
        return -1;
    }
    if (cbName == 0) {
        return 1;
    }
    const char *value = static_cast<const char *>(pShareDb->pValue);
    const void *nul = std::memchr(value, '\0', pShareDb->cbValue);
    if (!nul) {
        szName[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const std::string_view name(value, static_cast<size_t>(static_cast<const char *>(nul) - value));
    return shares::internal::CopyText(szName, cbName, name) ? 1 : -1;
}
