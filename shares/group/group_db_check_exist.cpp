// Looking a group up by the upper-cased name.
#include "group_int.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/log.h"

// Searches the name file by a key the caller has already upper-cased. Bad arguments and domain
// names give 0, not -1; with a null szRealName, cbRealName is not checked.
int VEXAGroupDbCheckExist(VEXA_GROUP_DB *pdbGroup, const char *szNameUpper, char *szRealName, int cbRealName)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbGroup, 0);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, 0);
    VLIBC_CHECK_ARG(szRealName == ((void *)0) || 0 < cbRealName, 0);
    VLIBC_CHECK_ARG(!(AUTH_DOMAIN & VEXAGetAuthType(szNameUpper)), 0);
    return shares::internal::LookUpName(pdbGroup->name, szNameUpper, szRealName, cbRealName, VEXA_ERR_GROUP_NOT_FOUND);
}
