// The identifier of this appliance among others: its host name and the
// hardware address of its first interface.
#include <cstdio>

#include "step_int.h"
#include "vexa/migration_step.h"
#include "vexa/net.h"

int GetHostMacId(char *szId)
{
    if (!szId) {
        return -1;
    }
    char host[VEXA_NET_HOSTNAME_SIZE] = "";
    if (VEXALnxGetHostname(host) <= 0) {
        MIGRATION_LOG("VEXALnxGetHostname() failed!! vexaerr=[0x%04X]", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    VEXA_NET_INFO card = {};
    if (VEXANetGetCard1(0, nullptr, &card) <= 0) {
        MIGRATION_LOG("VEXANetGetCard1() failed!! vexaerr=[0x%04X]", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    std::snprintf(szId, MIGRATION_HOST_MAC_ID_SIZE, "%s_%02X%02X%02X%02X%02X%02X", host, card.mac[0], card.mac[1],
                  card.mac[2], card.mac[3], card.mac[4], card.mac[5]);
    return 0;
}
