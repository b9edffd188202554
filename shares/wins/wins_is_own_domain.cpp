// Whether a domain is the one this host is a member of.
#include <strings.h>

#include "vlibc/log.h"
#include "wins_int.h"

int VLIBWinsIsOwnDomain(const char *szDomain)
{
    VLIBC_CHECK_ARG(((void *)0) != szDomain, 0);
    char workgroup[1024] = "";
    if (VLIBWinsWorkgroupGet(workgroup, sizeof(workgroup)) == 0 && strcasecmp(workgroup, szDomain) == 0) {
        return 1;
    }
    VLIBC_ERR(VEXA_ERR_WINS_NOT_OWN_DOMAIN);
    return 0;
}
