// One interface of the logical list for callers: by its position, or by the
// address configured for it.
#include <cstdlib>
#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

// Returns 1 with the card filled in, 0 when no interface fits, and -1 on failure.
int VEXANetGetCard1(int index, const char *szIP, PVEXA_NET_INFO pNetInfo)
{
    VLIBC_CHECK_ARG(NULL != pNetInfo, -1);
    VLIBC_CHECK_ARG((0 <= index && index < VEXA_NET_MAX_IF) || NULL != szIP, -1);

    // Held until return, so that the list, the address search and the configuration are read under
    // one shared lock.
    NetHostLock lock(VLIBC_LOCK_SH);
    if (!lock.Held()) {
        return -1;
    }
    vlibc::UniqueMalloc<VEXA_NET_IF_INFO> list(
        static_cast<VEXA_NET_IF_INFO *>(calloc(VEXA_NET_MAX_IF, sizeof(VEXA_NET_IF_INFO))));
    if (!list) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const int count = VLIBNetGetInterfaceInfo(list.get(), VEXA_NET_MAX_IF, VEXA_NET_IF_LOGICAL);
    if (count < 0) {
        VLIBC_LOG_FN("%s", "Get interface info fail.");
        return -1;
    }
    if (count == 0) {
        VLIBC_LOG_FN("%s", "No interface.");
        return 0;
    }
    if (index >= count) {
        return 0;
    }
    int chosen = index;
    if (szIP) {
        chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i) {
            char ip[VEXA_NET_IP_SIZE];
            // Interfaces whose address cannot be read are passed over, and the first match ends
            // the search.
            if (VEXAILnxGetIP(list.get()[i].ifname, ip, sizeof(ip)) == 1 && strcmp(ip, szIP) == 0) {
                chosen = i;
            }
        }
        if (chosen < 0) {
            return 0;
        }
    }
    const VEXA_NET_IF_INFO &card = list.get()[chosen];
    // The configuration is read after this fill, so ip and netmask end up with the configured
    // values. The card points into the list, which lives until return.
    NetInfoFill(pNetInfo, &card);
    return VLIBNetGetIfIPConfig(card.ifname, pNetInfo) == 0 ? 1 : -1;
}
