// The pieces the network interface functions share.
#include "net_int.h"

#include <arpa/inet.h>
#include <linux/if_vlan.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/netif.h"
#include "vlibc/lock.h"

namespace services::internal {

// Builds the paths of an interface's files, holds the host lock for a scope and asks the kernel
// about one interface at a time over a socket the caller supplies. The path builders check
// nothing, so an outside name has to pass NetIfNameOk first. NetIfRecordFill takes flags that were
// already read, as NetIfFlagsGet returns them, and leaves a field empty when its call fails.
std::string NetDhcpInfoPath(const char *szIfname)
{
    return std::string("/etc/dhcpc/dhcpcd-") + szIfname + ".info";
}

std::string NetIfcfgPath(const char *szIfname)
{
    return std::string("/etc/sysconfig/network-scripts/ifcfg-") + szIfname;
}

bool NetIfNameOk(const char *szIfname)
{
    // strnlen stops at IFNAMSIZ, so an unterminated name is not read beyond it; with IFNAMSIZ at
    // 16, 15 characters pass and 16 fail.
    if (!szIfname || !*szIfname || strnlen(szIfname, IFNAMSIZ) >= IFNAMSIZ) {
        return false;
    }
    return !strchr(szIfname, '/') && strcmp(szIfname, ".") != 0 && strcmp(szIfname, "..") != 0;
}

NetHostLock::NetHostLock(unsigned int op) : held_(VLIBCFileLock(VLIBC_LOCK_HOST | op, kNetLockTimeoutSec) == 0) {}

NetHostLock::~NetHostLock()
{
    // Only a lock this object obtained is given back; after a time-out there is nothing to
    // release.
    if (held_) {
        VLIBCFileUnlock(VLIBC_LOCK_HOST);
    }
}

namespace {

// The request record of an interface call; false when the name does not fit.
bool Request(const char *szIfname, ifreq &ifr)
{
    memset(&ifr, 0, sizeof(ifr));
    const size_t n = strnlen(szIfname, IFNAMSIZ);
    if (n >= IFNAMSIZ) {
        return false;
    }
    // At most IFNAMSIZ - 1 bytes are copied into the cleared record, so the name stays terminated.
    memcpy(ifr.ifr_name, szIfname, n);
    return true;
}

// The IPv4 address of an answer as text.
void AddressText(const sockaddr &sa, char *szText, size_t cbText)
{
    // For another family the text is left as it was, which is empty here because NetIfRecordFill
    // clears the record first.
    if (sa.sa_family != AF_INET) {
        return;
    }
    sockaddr_in in;
    memcpy(&in, &sa, sizeof(in));
    if (!inet_ntop(AF_INET, &in.sin_addr, szText, static_cast<socklen_t>(cbText))) {
        szText[0] = '\0';
    }
}

} // namespace

int NetIfFlagsGet(int sock, const char *szIfname, int *pFlags)
{
    ifreq ifr;
    if (!Request(szIfname, ifr) || VPLATNetIfIoctl(sock, SIOCGIFFLAGS, &ifr) != 0) {
        return -1;
    }
    // The kernel's word is 16 bits wide and signed; callers keep it widened
    // with its sign, as they always have.
    *pFlags = static_cast<int>(ifr.ifr_flags);
    return 0;
}

int NetIfVlanRealDevGet(int sock, const char *szIfname, char *szRealDev, int cbRealDev)
{
    vlan_ioctl_args args;
    memset(&args, 0, sizeof(args));
    args.cmd = GET_VLAN_REALDEV_NAME_CMD;
    const size_t n = strnlen(szIfname, sizeof(args.device1));
    if (n >= sizeof(args.device1)) {
        return -1;
    }
    memcpy(args.device1, szIfname, n);
    if (VPLATNetIfIoctl(sock, SIOCGIFVLAN, &args) != 0) {
        return -1;
    }
    // The name must end inside device2 and leave room for its terminator: "eth0" has length 4 and
    // needs cbRealDev of at least 5.
    const size_t len = strnlen(args.u.device2, sizeof(args.u.device2));
    if (len == 0 || len >= sizeof(args.u.device2) || len >= static_cast<size_t>(cbRealDev)) {
        return -1;
    }
    memcpy(szRealDev, args.u.device2, len);
    szRealDev[len] = '\0';
    return 0;
}

void NetIfRecordFill(int sock, const char *szIfname, int flags, VEXA_NET_IF_INFO *pInfo)
{
    memset(pInfo, 0, sizeof(*pInfo));
    snprintf(pInfo->ifname, sizeof(pInfo->ifname), "%s", szIfname);
    pInfo->flags = flags;
    pInfo->link = (flags & IFF_RUNNING) ? VEXA_NET_LINK_RUNNING : 0;

    ifreq ifr;
    if (!Request(szIfname, ifr)) {
        return;
    }
    if (VPLATNetIfIoctl(sock, SIOCGIFHWADDR, &ifr) == 0) {
        memcpy(pInfo->mac, ifr.ifr_hwaddr.sa_data, sizeof(pInfo->mac));
    }
    // The answers share one union in ifreq, so the request is rebuilt to drop the previous answer.
    // The result needs no check, as the same name fitted above.
    Request(szIfname, ifr);
    if (VPLATNetIfIoctl(sock, SIOCGIFADDR, &ifr) == 0) {
        AddressText(ifr.ifr_addr, pInfo->ip, sizeof(pInfo->ip));
    }
    Request(szIfname, ifr);
    if (VPLATNetIfIoctl(sock, SIOCGIFNETMASK, &ifr) == 0) {
        AddressText(ifr.ifr_netmask, pInfo->netmask, sizeof(pInfo->netmask));
    }
}

} // namespace services::internal
