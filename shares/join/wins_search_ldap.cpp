// The LDAP servers of the domain, found through DNS by the Samba tool.
#include "join_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

int VEXAWinISearchLDAP(const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, 0);
    if (WinsToolOutputToFile({kWinsNetTool, "lookup", "ldap", szName}, kWinsKdcIpPath) == 0) {
        VLIBC_LOG_TEXT("%s(%d) net lookup ldap success.", __func__, __LINE__);
        return 1;
    }
    VLIBC_LOG("lookup ldap fail,name=%s", szName);
    return 0;
}
