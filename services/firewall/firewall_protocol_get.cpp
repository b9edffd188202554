/*
 * Maps the protocol codes of port definitions to firewall codes; an unknown one becomes
 * VEXA_FW_PROTO_NONE, which FwServicePortListConvert rejects.
 */
#include "vexa/firewall.h"
#include "vexa/port.h"

extern "C" int VLIBFirewallProtocolGet(int protocol)
{
    switch (protocol) {
    case VEXA_SERVICE_PROTO_TCP:
        return VEXA_FW_PROTO_TCP;
    case VEXA_SERVICE_PROTO_UDP:
        return VEXA_FW_PROTO_UDP;
    case VEXA_SERVICE_PROTO_ALL:
        return VEXA_FW_PROTO_BOTH;
    default:
        return VEXA_FW_PROTO_NONE;
    }
}
