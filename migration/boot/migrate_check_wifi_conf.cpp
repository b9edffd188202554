// A model without a Wi-Fi card keeps no wireless, bridge, DHCP-server or
// access-point settings an older release may have left.
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "boot_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

namespace {

// Unless the platform defaults say yes to support_pci_wifi, unlinks the interface, DHCP and
// hostapd files of the wireless and bridge interfaces, building most paths through one helper. No
// removal's result is tested, so files already gone do not stop the step.
void RemoveFormatted(const char *format, const char *a, const char *b = nullptr)
{
    char path[1024];
    // A format with a single %s ignores the extra argument, so b may stay null there.
    std::snprintf(path, sizeof(path), format, a, b);
    unlink(path);
}

} // namespace

int MigrateCheckWifiConf(void)
{
    if (VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_pci_wifi", "yes", 0) == 1) {
        return 0;
    }
    constexpr const char *kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-%s";
    for (const char *ifname : {"wlan0", "lbr0", "br0"}) {
        RemoveFormatted(kIfcfg, ifname);
    }
    char eth0[1024];
    std::snprintf(eth0, sizeof(eth0), kIfcfg, "eth0");
    // eth0 keeps its file and loses only the key tying it to a bridge, whose own files were
    // unlinked above.
    VLIBCFileRemoveKey(eth0, "BRIDGE");
    unlink("/usr/vexa/etc/pci-wireless.info");
    RemoveFormatted("/etc/dhcpd/dhcpd-%s-%s.info", "lbr0", "lbr0");
    RemoveFormatted("/etc/dhcpd/dhcpd-%s-%s.conf", "lbr0", "lbr0");
    RemoveFormatted("/etc/hostapd/hostapd-%s.info", "wlan0");
    RemoveFormatted("/etc/hostapd/hostapd-%s.conf", "wlan0");
    return 0;
}
