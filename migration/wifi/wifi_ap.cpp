/*
 * Builds the access-point section of the new Wi-Fi configuration from the old product record.
 * Values come from the old record with a default, from the adapter's MAC text and PCI flag, or are
 * fixed, while the coded security settings of the main and guest networks are translated by a
 * helper for each. All of them write into the one section the caller passes in. That section
 * remembers its first failure, so no setter is checked on its own and the outcome is read once at
 * the end.
 */
#include <string_view>

#include "wifi_int.h"

namespace migration::internal {

namespace {

// A schedule of 168 ones, used where the old record has no schedule, and for the guest network of
// an adapter that is not PCI.
const std::string kAllWeek(168, '1');

// The security name of an old "wpa" code, personal or enterprise.
std::string WpaSecurity(const VLIBC_SZ_HASH *pOld, const char *szKey, bool enterprise)
{
    // A missing or unknown code falls through to plain WPA. Code "3" with enterprise false gives
    // "PERSONAL_WPA_MIXED", and "2" with enterprise true gives "ENTERPRISE_WPA2".
    const std::string code = WifiValue(pOld, szKey, "");
    const char *kind = enterprise ? "ENTERPRISE_" : "PERSONAL_";
    const char *version = code == "2" ? "WPA2" : code == "3" ? "WPA_MIXED" : "WPA";
    return std::string(kind) + version;
}

std::string WpaCipher(const VLIBC_SZ_HASH *pOld, const char *szKey)
{
    // Reads "2" and "3" in the same way as WpaSecurity, but from a key of its own, so version and
    // cipher are chosen independently; a missing code means TKIP.
    const std::string code = WifiValue(pOld, szKey, "");
    return code == "2" ? "AES" : code == "3" ? "TKIP_AES" : "TKIP";
}

// The main network's security keys and its key from the "encryption" code.
void MainSecurity(const VLIBC_SZ_HASH *pOld, WifiSection &section)
{
    // "1" is WEP, "2" personal WPA and "3" enterprise WPA. Any other code, or none, keeps the
    // "disabled" and AES set below.
    const std::string code = WifiValue(pOld, "encryption", "0");
    std::string security = "disabled";
    std::string cipher = "AES";
    std::string serverIp = "255.255.255.255";
    std::string serverPort = "1812";
    if (code == "1") {
        security = "WEP";
    } else if (code == "2" || code == "3") {
        security = WpaSecurity(pOld, "wpa", code == "3");
        cipher = WpaCipher(pOld, "wpa_encrypt_type");
    }
    // Only enterprise mode has a server to carry over; the other modes write the filler address
    // and port from above, so the new section has the same keys in every mode.
    if (code == "3") {
        serverIp = WifiValue(pOld, "auth_server_addr", "11.11.11.11");
        serverPort = WifiValue(pOld, "auth_server_port", "1812");
    }
    section.Set("security", security);
    section.Set("encryption", cipher);
    section.Set("auth_server_ip", serverIp);
    section.Set("auth_server_Port", serverPort);
    // The RADIUS shared secret is a password like the others and is kept
    // as they are.
    if (code == "3") {
        section.SetSecretOr("auth_server_shared_secret", VLIBCSzHashGetValue(pOld, "auth_server_shared_secret"),
                            kWifiPlaceholderPassphrase);
    } else {
        // With no secret to keep, a "0" is stored, scrambled like a real one, so that the key is
        // still present.
        section.SetSecret("auth_server_shared_secret", "0");
    }
    // Enterprise mode takes the last branch: its credential is the shared secret set above, and
    // the password is just the filler "0".
    if (code == "1") {
        section.SetSecretOr("password", VLIBCSzHashGetValue(pOld, "wep_key0"), kWifiPlaceholderWep);
    } else if (code == "2") {
        section.SetSecretOr("password", VLIBCSzHashGetValue(pOld, "wpa_passphrase"), kWifiPlaceholderPassphrase);
    } else {
        section.SetSecret("password", "0");
    }
}

// The guest counterpart of MainSecurity, without server keys or an enterprise mode: a code other
// than "1" or "2", even "3", is written as "disabled" with the filler password.
void GuestSecurity(const VLIBC_SZ_HASH *pOld, WifiSection &section)
{
    const std::string code = WifiValue(pOld, "guest_net_encryption", "0");
    if (code == "1") {
        section.Set("guest_security", "WEP");
        section.Set("guest_encryption", "AES");
        section.SetSecretOr("guest_password", VLIBCSzHashGetValue(pOld, "guest_net_wep_key0"), kWifiPlaceholderWep);
    } else if (code == "2") {
        section.Set("guest_security", WpaSecurity(pOld, "guest_net_wpa", false));
        section.Set("guest_encryption", WpaCipher(pOld, "guest_net_wpa_encrypt_type"));
        section.SetSecretOr("guest_password", VLIBCSzHashGetValue(pOld, "guest_net_wpa_passphrase"),
                            kWifiPlaceholderPassphrase);
    } else {
        section.Set("guest_security", "disabled");
        section.Set("guest_encryption", "AES");
        section.SetSecret("guest_password", "0");
    }
}

} // namespace

bool WifiApSection(const VLIBC_SZ_HASH *pOld, const std::string &mac, bool pci, WifiSection &section)
{
    const char *yesPci = pci ? "yes" : "no";
    section.Set("bssid", mac);
    section.Set("driver", "nl80211");
    section.Set("enabled", WifiValue(pOld, "enable", "no"));
    section.Set("ssid", WifiValue(pOld, "ssid", "VaultCellar"));
    // The old flag says to hide the name and the new one to show it, so the expected text is "0":
    // an old "1" gives "no", and a missing value defaults to "0" and gives "yes".
    section.Set("display_ssid", WifiFlag(pOld, "ignore_broadcast_ssid", "0", "0"));
    section.Set("mode", "gn");
    section.Set("bandwidth", "20_40MHZ");
    section.Set("channel", WifiValue(pOld, "channel", "6"));
    section.Set("tx_power", "high");
    section.Set("max_num_client", "256");
    section.Set("wmm_enabled", "yes");
    section.Set("schedule_enabled", WifiFlag(pOld, "wifi_sched_enabled", "0", "1"));
    section.Set("is_pci_interface", yesPci);
    section.Set("schedule", WifiValue(pOld, "wifi_sched", kAllWeek.c_str()));
    MainSecurity(pOld, section);
    section.Set("guest_support", yesPci);
    section.Set("guest_enabled", WifiFlag(pOld, "guest_net_enable", "0", "1"));
    section.Set("guest_ssid", WifiValue(pOld, "guest_net_ssid", "VaultCellarGuest"));
    section.Set("guest_display_ssid", WifiFlag(pOld, "guest_net_ignore_broadcast_ssid", "0", "0"));
    section.Set("guest_bssid", WifiValue(pOld, "bssid", "aa:aa:aa:aa:aa:aa"));
    section.Set("guest_max_num_client", "256");
    GuestSecurity(pOld, section);
    section.Set("guest_allow_access_guest", WifiFlag(pOld, "ap_isolate", "0", "0"));
    section.Set("guest_allow_access_lan", WifiFlag(pOld, "guest_net_lan_block", "0", "1"));
    section.Set("guest_allow_access_http_https_only", WifiFlag(pOld, "guest_net_internet_block", "0", "1"));
    section.Set("guest_schedule_enabled", WifiFlag(pOld, "guest_net_sched_enable", "0", "1"));
    // The old guest schedule counts only for a PCI adapter; otherwise it is ignored even when
    // present.
    section.Set("guest_schedule", pci ? WifiValue(pOld, "guest_net_sched", kAllWeek.c_str()) : kAllWeek);
    section.Set("mac_filter_policy", "deny");
    // Covers the values set by the two security helpers as well, since they share this section.
    return section.Ok();
}

} // namespace migration::internal
