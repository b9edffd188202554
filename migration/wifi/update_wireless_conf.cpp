// The Wi-Fi settings of the older release become the files of the new
// Wi-Fi service, one client file and one access-point file per adapter,
// named after the hardware address of "wlan0".
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "vexa/migration.h"
#include "vexa/net.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"
#include "wifi_int.h"

using namespace migration::internal;

namespace {

constexpr const char *kClientConf = "/usr/vexa/etc/wireless.conf";
constexpr const char *kApConf = "/usr/vexa/etc/wireless_ap.conf";
constexpr const char *kWirelessInfo = "/tmp/wireless.info";
constexpr const char *kWifiDir = "/usr/vexa/etc/wifi/";
constexpr const char *kSectionFormat = "\t%s=%s\n";
constexpr const char *kTopologyFormat = "%s=\"%s\"\n";

// The older layout's interface, bridge, DHCP-server, MAC-filter and
// parental-control files: the new Wi-Fi service writes its own.
constexpr const char *kOldFiles[] = {
    "/etc/hostapd/mac_filter/mf.conf",
    "/etc/hostapd/mac_filter/mf.info",
    "/etc/parental/timectrl.conf",
    "/etc/parental/timectrl.info",
    "/etc/sysconfig/network-scripts/ifcfg-wlan0",
    "/etc/sysconfig/network-scripts/ifcfg-lbr0",
    "/etc/sysconfig/network-scripts/ifcfg-br0",
    "/etc/sysconfig/network-scripts/ifcfg-gbr",
    "/etc/sysconfig/network-scripts/ifcfg-gwlan",
    "/etc/dhcpd/dhcpd-gbr-gbr.conf",
    "/etc/dhcpd/dhcpd-gbr-gbr.info",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
};

bool IsRegFile(const char *szPath)
{
    return VLIBCFileIsRegFile(szPath) == 1;
}

// The old record of the current Wi-Fi product: false when the product or
// its section cannot be read, or the section is empty.
bool ReadProductRecord(vlibc::OwnedHash &record)
{
    char product[1024];
    record.reset(VLIBCSzHashAlloc(1024));
    return record && VLIBCFileGetKeyValue(kWirelessInfo, "PRODUCT", product, sizeof(product), 0) > 0 &&
           VLIBCFileGetSection(kApConf, product, record.ptr()) > 0;
}

bool SetTopology(const char *szValue)
{
    return VLIBCFileSetKeyValue(vlibc::kSystemSettings, "net_topology", szValue, kTopologyFormat) >= 0;
}

bool UpdateTopology(bool pci)
{
    if (pci) {
        if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "net_topology", "sta", 0) == 1 && !SetTopology("client")) {
            return false;
        }
        return VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "net_topology", "ap", 0) != 1 || SetTopology("bridge");
    }
    if (!IsRegFile(kWirelessInfo) || !IsRegFile(kApConf)) {
        return true;
    }
    vlibc::OwnedHash record;
    if (!ReadProductRecord(record)) {
        return false;
    }
    const char *enable = VLIBCSzHashGetValue(record.get(), "enable");
    return SetTopology(enable && std::string(enable) == "yes" ? "router" : "client");
}

// Every remembered network appended to the client file; the old file goes
// once all of them are written.
bool ConvertClients(const std::string &clientFile)
{
    int sections = 0;
    bool ok = true;
    const int rc = vlibc::ForEachSection(kClientConf, [&](const char *szName, const VLIBC_SZ_HASH *pOld) {
        ++sections;
        WifiSection section;
        // A section already there is one an earlier run wrote: it stays.
        ok = WifiClientSection(szName, pOld, section) &&
             VLIBCFileAddSection(clientFile.c_str(), szName, section.Pairs(), kSectionFormat) >= 0;
        return ok;
    });
    if (rc != 0 || sections == 0 || !ok) {
        return false;
    }
    unlink(kClientConf);
    return true;
}

bool ConvertAccessPoint(const std::string &apFile, const std::string &mac, bool pci)
{
    vlibc::OwnedHash record;
    WifiSection section;
    if (!ReadProductRecord(record) || !WifiApSection(record.get(), mac, pci, section) ||
        VLIBCFileAddSection(apFile.c_str(), "general", section.Pairs(), kSectionFormat) < 0) {
        return false;
    }
    unlink(kApConf);
    return true;
}

} // namespace

int UpdateWirelessConf(void)
{
    for (const char *old : kOldFiles) {
        unlink(old);
    }
    VEXA_NET_IF_INFO wlan = {};
    if (VLIBNetGetIfInfo("wlan0", &wlan, nullptr) < 0) {
        return 0;
    }
    const bool pci = VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_pci_wifi", "yes", 0) == 1;
    if (!UpdateTopology(pci)) {
        MIGRATION_LOG("Failed to read topology");
        return -1;
    }

    char mac[18];
    std::snprintf(mac, sizeof(mac), "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", wlan.mac[0], wlan.mac[1], wlan.mac[2], wlan.mac[3],
                  wlan.mac[4], wlan.mac[5]);
    // A folder made is on the disk before the old files, converted into it,
    // go.
    if (mkdir(kWifiDir, 0755) == 0) {
        vlibc::SyncFolderOf(kWifiDir);
    }

    if (IsRegFile(kClientConf) && !ConvertClients(std::string(kWifiDir) + "wifi_client_" + mac)) {
        MIGRATION_LOG("Failed to read client record");
        return -1;
    }
    if (!IsRegFile(kApConf)) {
        return 0;
    }
    if (!ConvertAccessPoint(std::string(kWifiDir) + "wifi_ap_" + mac, mac, pci)) {
        MIGRATION_LOG("Failed to read ap record");
        return -1;
    }
    return 0;
}
