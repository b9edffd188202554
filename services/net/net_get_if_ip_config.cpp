// The IP configuration of an interface: from the DHCP client's information
// file when the interface takes its address by DHCP, else from its static
// interface file.
#include <unistd.h>

#include <cstring>
#include <string>

#include "net_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"

using namespace services::internal;

namespace {

// The DHCP client writes its file once it has a lease, which may be a moment
// after the interface came up.
constexpr int kDhcpInfoChecks = 3;

} // namespace

int VLIBNetGetIfIPConfig(const char *szIfname, PVEXA_NET_INFO pNetInfo)
{
    VLIBC_CHECK_ARG(((void *)0) != szIfname, -1);
    VLIBC_CHECK_ARG(NULL != pNetInfo, -1);
    VLIBC_CHECK_ARG(NetIfNameOk(szIfname), -1);

    NetHostLock lock(VLIBC_LOCK_SH);
    if (!lock.Held()) {
        return -1;
    }
    pNetInfo->ip[0] = '\0';
    pNetInfo->netmask[0] = '\0';

    std::string file;
    if (BlVEXALnxIsDHCP(szIfname)) {
        pNetInfo->type = VEXA_NET_TYPE_DHCP;
        file = NetDhcpInfoPath(szIfname);
        for (int check = 1; !VLIBCFileIsRegFile(file.c_str()); ++check) {
            if (check == kDhcpInfoChecks) {
                // No lease yet: the interface has no address to report.
                return 0;
            }
            vlibc::Pause(std::chrono::seconds(1));
        }
    } else {
        pNetInfo->type = VEXA_NET_TYPE_STATIC;
        file = NetIfcfgPath(szIfname);
    }

    char ip[VEXA_NET_IP_SIZE];
    char netmask[VEXA_NET_IP_SIZE];
    if (VLIBCFileGetKeyValue(file.c_str(), "IPADDR", ip, sizeof(ip), 0) <= 0) {
        return -1;
    }
    if (VLIBCFileGetKeyValue(file.c_str(), "NETMASK", netmask, sizeof(netmask), 0) <= 0) {
        return -1;
    }
    memcpy(pNetInfo->ip, ip, sizeof(ip));
    memcpy(pNetInfo->netmask, netmask, sizeof(netmask));
    return 0;
}
