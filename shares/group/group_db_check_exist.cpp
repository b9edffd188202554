// Looking a group up by the upper-cased name.
#include <cstring>

#include "group_int.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXAGroupDbCheckExist(VEXA_GROUP_DB *pdbGroup, const char *szNameUpper, char *szRealName, int cbRealName)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbGroup, 0);
    VLIBC_CHECK_ARG(((void *)0) != szNameUpper, 0);
    VLIBC_CHECK_ARG(szRealName == ((void *)0) || 0 < cbRealName, 0);
    VLIBC_CHECK_ARG(!(AUTH_DOMAIN & VEXAGetAuthType(szNameUpper)), 0);
    vlibc::Owned<void, VLIBCBdbDataFree> value;
    size_t cbValue = 0;
    if (VLIBCBdbGet(pdbGroup->name, szNameUpper, std::strlen(szNameUpper) + 1, value.ptr(), &cbValue) != 0) {
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
            VLIBC_ERR(VEXA_ERR_GROUP_NOT_FOUND);
            return 0;
        }
        VLIBC_LOG("VLIBCBdbGet failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    if (!szRealName) {
        return 1;
    }
    return shares::internal::CopyRecordName(value.get(), cbValue, szRealName, cbRealName);
}
