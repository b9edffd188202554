// The configured address of an interface of the logical list.
#include <string>

#include "net_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace services::internal;

int VEXAILnxGetIP(const char *szIfname, char *szIP, int cbIP)
{
    VLIBC_CHECK_ARG(((void *)0) != szIfname && '\0' != szIfname[0], -1);
    VLIBC_CHECK_ARG(((void *)0) != szIP, -1);
    VLIBC_CHECK_ARG(0 < cbIP, -1);
    // The name becomes part of a file path below, so it is checked before any path is built.
    VLIBC_CHECK_ARG(NetIfNameOk(szIfname), -1);

    // Emptied first, so that an interface outside the logical list gives 0 with an empty address.
    szIP[0] = '\0';
    if (!VLIBNetIsDevTypeMatch(szIfname, VEXA_NET_IF_LOGICAL)) {
        return 0;
    }
    const std::string file = BlVEXALnxIsDHCP(szIfname) ? NetDhcpInfoPath(szIfname) : NetIfcfgPath(szIfname);
    // An absent or empty IPADDR is a failure, not an interface without address.
    if (VLIBCFileGetKeyValue(file.c_str(), "IPADDR", szIP, cbIP, 0) <= 0) {
        szIP[0] = '\0';
        VLIBC_LOG("Failed to VLIBCFileGetKeyValue(IPADDR) vexaerr=[0x%04X]",
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    return 1;
}
