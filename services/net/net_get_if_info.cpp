// One interface's flags, addresses and (unless it is a bond slave, which has
// none of its own) IP configuration.
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Returns 1 when the interface is up, 0 when it is down, and -1 on failure. Either output may be
// null.
int VLIBNetGetIfInfo(const char *szIfname, VEXA_NET_IF_INFO *pIfInfo, PVEXA_NET_INFO pNetInfo)
{
    VLIBC_CHECK_ARG(((void *)0) != szIfname, -1);
    VLIBC_CHECK_ARG(strlen(szIfname) < VEXA_NET_IFNAME_SIZE, -1);

    vlibc::UniqueFd sock(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) {
        VLIBC_ERR(VEXA_ERR_NET_SOCKET);
        return -1;
    }
    int flags = 0;
    if (services::internal::NetIfFlagsGet(sock.get(), szIfname, &flags) != 0) {
        VLIBC_ERR(VEXA_ERR_NET_IF_QUERY);
        return -1;
    }
    VEXA_NET_IF_INFO local;
    // NetInfoFill needs a record even when the caller wants none, so a local one takes its place.
    VEXA_NET_IF_INFO *info = pIfInfo ? pIfInfo : &local;
    services::internal::NetIfRecordFill(sock.get(), szIfname, flags, info);

    int ret = (flags & IFF_UP) ? 1 : 0;
    if (pNetInfo) {
        NetInfoFill(pNetInfo, info);
        // A failed configuration turns the result into -1 even for an interface that is up, though
        // the records have been filled by then.
        if (!(flags & IFF_SLAVE) && VLIBNetGetIfIPConfig(szIfname, pNetInfo) != 0) {
            ret = -1;
        }
    }
    return ret;
}
