// Appliances with a built-in Wi-Fi adapter get the guest network: a bridge
// "gbr" on the subnet right after the local bridge's, with a DHCP server of
// its own.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "net_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/net.h"
#include "vexa/netcfg.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

namespace {

uint32_t AddressValue(const char *szIP)
{
    int part[4] = {};
    VLIBNetSepIP(szIP, part);
    return (static_cast<uint32_t>(part[0]) << 24) | (static_cast<uint32_t>(part[1]) << 16) |
           (static_cast<uint32_t>(part[2]) << 8) | static_cast<uint32_t>(part[3]);
}

void AddressText(uint32_t value, char *szIP, size_t cbIP)
{
    std::snprintf(szIP, cbIP, "%d.%d.%d.%d", static_cast<int>(value >> 24), static_cast<int>((value >> 16) & 0xFF),
                  static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

bool GetLbr0Key(const char *szKey, char *szValue, int cbValue)
{
    if (VLIBCFileGetKeyValue(kNetLbr0File, szKey, szValue, cbValue, 0) <= 0) {
        MIGRATION_LOG("Failed to get key %s from file %s.", szKey, kNetLbr0File);
        return false;
    }
    return true;
}

} // namespace

int UpdateGuestNetBridge(void)
{
    if (VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_pci_wifi", "yes", 0) != 1) {
        return 0;
    }
    // Both files exist once the guest network is set up, by this step or by
    // the administrator: then it is left as it is.
    if (VLIBCFileIsRegFile(kNetGbrDhcpConf) == 1 && VLIBCFileIsRegFile(kNetGbrFile) == 1) {
        return 0;
    }
    char ip[20] = "";
    char mask[20] = "";
    if (!GetLbr0Key("IPADDR", ip, sizeof(ip)) || !GetLbr0Key("NETMASK", mask, sizeof(mask))) {
        return 0;
    }
    if (VLIBNetIsIPAddr(ip) != 1 || VLIBNetIsIPMask(mask) != 1) {
        return 0;
    }
    const uint32_t maskValue = AddressValue(mask);
    const uint32_t hostBits = ~maskValue;
    // A subnet without room for the gateway and one guest has no range to
    // hand out.
    if (hostBits < 3) {
        return 0;
    }
    const uint32_t network = (AddressValue(ip) + hostBits + 1) & maskValue;
    char gateway[20] = "";
    AddressText(network + 1, gateway, sizeof(gateway));

    VEXA_DHCP_SERVER_CONF conf = {};
    std::snprintf(conf.ifname, sizeof(conf.ifname), "%s", "gbr");
    std::snprintf(conf.tag, sizeof(conf.tag), "%s", "gbr");
    conf.leaseTime = 86400;
    AddressText(network + 2, conf.startIP, sizeof(conf.startIP));
    AddressText(network + hostBits - 1, conf.endIP, sizeof(conf.endIP));
    std::snprintf(conf.router, sizeof(conf.router), "%s", gateway);
    std::snprintf(conf.netmask, sizeof(conf.netmask), "%s", mask);
    const bool wasEnabled = VLIBCFileCheckKeyValue(kNetGbrDhcpInfo, "enable", "yes", 0) == 1;
    // The server's configuration is written with the server enabled; a
    // server that was off stays off.
    VLIBNetSetDHCPServerConfigFiles(&conf, 1);
    if (!wasEnabled) {
        VLIBNetSetDHCPServerConfigFiles(&conf, 0);
    }

    if (VLIBCFileIsRegFile(kNetGbrFile) == 1) {
        if (VLIBCFileSetKeyValue(kNetGbrFile, "IPADDR", gateway, "%s=%s\n") < 0) {
            MIGRATION_LOG("Failed to set key[%s] in [%s].", "IPADDR", kNetGbrFile);
        }
        if (VLIBCFileSetKeyValue(kNetGbrFile, "NETMASK", mask, "%s=%s\n") < 0) {
            MIGRATION_LOG("Failed to set key[%s] in [%s].", "NETMASK", kNetGbrFile);
        }
        return 0;
    }
    VEXA_NET_INFO info = {};
    info.type = VEXA_NET_TYPE_STATIC;
    std::snprintf(info.ifname, sizeof(info.ifname), "%s", "gbr");
    std::snprintf(info.ip, sizeof(info.ip), "%s", gateway);
    std::snprintf(info.netmask, sizeof(info.netmask), "%s", mask);
    VEXA_NET_BRIDGE_CONF bridge = {};
    bridge.type = VEXA_NET_BRIDGE_TYPE_LOCAL;
    std::snprintf(bridge.ifname, sizeof(bridge.ifname), "%s", "gbr");
    std::snprintf(bridge.peer, sizeof(bridge.peer), "%s", "gwlan");
    if (VLIBNetSetBridgeConfig(&info, &bridge) != 0) {
        MIGRATION_LOG("Failed to set ifcfg-gbr");
    }
    return 0;
}
