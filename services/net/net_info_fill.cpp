// A caller's interface record from an enumerated one.
#include <cstring>

#include "net_int.h"

// Turns an enumerated interface record into a caller's record, carrying over the name, hardware
// address and running state and leaving the other fields zero.
void NetInfoFill(PVEXA_NET_INFO pNetInfo, const VEXA_NET_IF_INFO *pIfInfo)
{
    if (!pNetInfo) {
        return;
    }
    memset(pNetInfo, 0, sizeof(*pNetInfo));
    // The clearing comes first, so a null source still leaves an all-zero record.
    if (!pIfInfo) {
        return;
    }
    static_assert(sizeof(pNetInfo->ifname) == sizeof(pIfInfo->ifname));
    memcpy(pNetInfo->ifname, pIfInfo->ifname, sizeof(pNetInfo->ifname));
    pNetInfo->ifname[sizeof(pNetInfo->ifname) - 1] = '\0';
    memcpy(pNetInfo->mac, pIfInfo->mac, sizeof(pNetInfo->mac));
    pNetInfo->link = (pIfInfo->link & VEXA_NET_LINK_RUNNING) ? 1 : 0;
}
