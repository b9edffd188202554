// The DNS mode of the system settings.
#include <cstring>

#include "dns_int.h"
#include "vexa/dns.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"

// Stores the mode, then returns the result of VLIBNetDNSUpdate; if that fails, the new mode stays
// stored.
int VLIBNetDNSModeSet(const char *szMode)
{
    using namespace services::internal;
    VLIBC_CHECK_ARG(((void *)0) != szMode, -1);
    VLIBC_CHECK_ARG(0 == strcmp(szMode, "static") || 0 == strcmp(szMode, "auto"), -1);
    if (VLIBCConfInfoSetKeyValue(kDnsModeKey, szMode) != 0) {
        return -1;
    }
    return VLIBNetDNSUpdate();
}
