// Looking a user up by the upper-cased name.
#include <cstring>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXAUserDbCheckExist(VEXA_USER_DB *pdbUser, const char *szNameUpper, char *szRealName, int cbRealName)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbUser, 0);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, 0);
    VLIBC_CHECK_ARG(szRealName == ((void *)0) || 0 < cbRealName, 0);
    VLIBC_CHECK_ARG(!(AUTH_DOMAIN & VEXAGetAuthType(szNameUpper)), 0);
    vlibc::Owned<void, VLIBCBdbDataFree> value;
    size_t cbValue = 0;
    if (VLIBCBdbGet(pdbUser->name, szNameUpper, std::strlen(szNameUpper) + 1, value.ptr(), &cbValue) != 0) {
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
            VLIBC_ERR(VEXA_ERR_USER_NOT_FOUND);
            return 0;
        }
        VLIBC_LOG("VLIBCBdbGet(%s) failed " VLIBC_ERR_SUFFIX, szNameUpper, VLIBC_ERR_ARGS);
        return 0;
    }
    if (!szRealName) {
        return 1;
    }
    return shares::internal::CopyRecordName(value.get(), cbValue, szRealName, cbRealName);
}
