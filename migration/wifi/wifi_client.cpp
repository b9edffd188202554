/*
 * Translates one remembered network of the old client settings into the keys of the new client
 * file, filling what the old record lacks with defaults. The section passed in collects the first
 * failure, which is returned at the end.
 */
#include <cstring>
#include <string_view>

#include "wifi_int.h"

namespace migration::internal {

namespace {

std::string ClientSecurity(const char *szAuth)
{
    struct Auth {
        std::string_view old;
        const char *security;
    };
    static constexpr Auth kAuths[] = {
        {"OPEN", "disabled"},         {"SHARED", "disabled"},         {"WEP", "WEP"},
        {"WEPAUTO", "WEP"},           {"WPAPSK", "PERSONAL_WPA"},     {"WPA2PSK", "PERSONAL_WPA2"},
        {"WPAEAP", "ENTERPRISE_WPA"}, {"WPA2EAP", "ENTERPRISE_WPA2"},
    };
    for (const Auth &a : kAuths) {
        // The match is exact and case-sensitive, and a null name matches no entry, so a missing or
        // unknown name ends as "disabled" below.
        if (szAuth && a.old == szAuth) {
            return a.security;
        }
    }
    return "disabled";
}

} // namespace

bool WifiClientSection(const char *szName, const VLIBC_SZ_HASH *pOld, WifiSection &section)
{
    const char *ip = VLIBCSzHashGetValue(pOld, "IPADDR");
    section.Set("netmask", WifiValue(pOld, "NETMASK", "255.255.255.0"));
    section.Set("opmode", WifiValue(pOld, "MODE", "Master"));
    section.Set("security", ClientSecurity(VLIBCSzHashGetValue(pOld, "AUTH")));
    section.Set("ip", WifiValue(pOld, "IPADDR", "255.255.255.255"));
    section.Set("encryption", WifiValue(pOld, "ENCRYPT", "AES"));
    section.Set("access_time", WifiValue(pOld, "ACCESS_TIME", "0"));
    section.Set("gateway", WifiValue(pOld, "GATEWAY", "255.255.255.255"));
    // The section name stands in for the address when the old record has no BSSID.
    section.Set("bssid", WifiValue(pOld, "BSSID", szName));
    section.Set("channel", "0");
    section.Set("hwmode", "bgn");
    section.Set("essid", WifiValue(pOld, "ESSID", "VaultCellar"));
    section.Set("user", WifiValue(pOld, "USER", "user"));
    section.SetSecretOr("password", VLIBCSzHashGetValue(pOld, "KEY"), kWifiPlaceholderClient);
    section.Set("is_dhcp", !ip || std::strcmp(ip, "DHCP") == 0 ? "yes" : "no");
    return section.Ok();
}

} // namespace migration::internal
