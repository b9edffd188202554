// Looking a user up by the upper-cased name.
#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"

// Answers 0 for bad arguments and domain names before LookUpName searches the name cache.
int VEXAUserDbCheckExist(VEXA_USER_DB *pdbUser, const char *szNameUpper, char *szRealName, int cbRealName)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbUser, 0);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, 0);
    // A null szRealName is accepted with any size; a buffer needs a positive one.
    VLIBC_CHECK_ARG(szRealName == ((void *)0) || 0 < cbRealName, 0);
    VLIBC_CHECK_ARG(!(AUTH_DOMAIN & VEXAGetAuthType(szNameUpper)), 0);
    return shares::internal::LookUpName(pdbUser->name, szNameUpper, szRealName, cbRealName, VEXA_ERR_USER_NOT_FOUND);
}
