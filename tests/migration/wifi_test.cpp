// The Wi-Fi conversion on the files of an older release, with a real
// "wlan0" of a known hardware address in the appliance's own network
// namespace; each conversion is run twice and the second run changes
// nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "appliance_test.h"
#include "tests/migration/migration_fixture.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/scrambler.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;
using Pairs = std::map<std::string, std::string>;

// The address is part of the two converted file names below, and the access-point test expects it
// back as the bssid. Wlan0Test gives the adapter the same one, so all of these must change
// together.
constexpr char kMac[] = "02:1a:2b:3c:4d:5e";
constexpr char kClientFile[] = "/usr/vexa/etc/wifi/wifi_client_02:1a:2b:3c:4d:5e";
constexpr char kApFile[] = "/usr/vexa/etc/wifi/wifi_ap_02:1a:2b:3c:4d:5e";
constexpr char kClientConf[] = "/usr/vexa/etc/wireless.conf";
constexpr char kApConf[] = "/usr/vexa/etc/wireless_ap.conf";
constexpr char kVexaInfo[] = "/etc/vexainfo.conf";

// SetUp writes every one of these files, and each successful conversion is expected to leave none
// of them, with or without a wlan0. The folder of a path added here belongs in SetUp's list of
// folders as well.
const char *const kOldLayout[] = {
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

// The stored secrets read back; a value that is not a scrambled one stays
// as it is, which the comparison then shows.
const char *const kSecrets[] = {"password", "auth_server_shared_secret", "guest_password"};

// A value that does not decrypt comes back wrapped in a marker, so it cannot pass for the expected
// plain text: a stored "secret99" would read "<not scrambled: secret99>" and fail the comparison
// instead of matching it.
std::string Plain(const std::string &stored)
{
    char plain[1024];
    return VLIBCryptSzDecrypt(stored.c_str(), plain, sizeof(plain)) ? plain : "<not scrambled: " + stored + ">";
}

// Reads a whole section into a map, so one comparison catches a wrong value, a missing key and a
// key too many alike. The secrets are replaced by their plain text on the way, which lets the
// tests state them as typed.
Pairs Section(const char *file, const char *section)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    // Zero and negative results are treated alike, so a missing file, a missing section and one
    // without keys all give the marker pair. An expected section then differs from it visibly,
    // rather than from an empty map.
    if (VLIBCFileGetSection(file, section, hash.ptr()) <= 0) {
        return {{"<section>", "absent"}};
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(1024));
    VLIBCSzHashEnumKey(hash.get(), keys.ptr());
    Pairs pairs;
    for (int i = 0; i < keys->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        pairs[key] = VLIBCSzHashGetValue(hash.get(), key);
    }
    for (const char *secret : kSecrets) {
        // The lookup with count keeps operator[] from inserting an empty entry. A client section
        // holds only "password", and two invented secrets would make its comparison fail.
        if (pairs.count(secret)) {
            pairs[secret] = Plain(pairs[secret]);
        }
    }
    return pairs;
}

// Every regular file below the folder with its content.
std::map<std::string, std::string> Tree(const std::string &root)
{
    std::map<std::string, std::string> files;
    // The iterator throws when the root does not exist, so a conversion must have made the folder
    // before this is called. Paths are the map's keys, so two snapshots are equal only when the
    // same files hold the same bytes.
    for (const auto &e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            files[e.path().string()] = Appliance::ReadFile(e.path().string());
        }
    }
    return files;
}

// Checks the form of a placeholder whose value cannot be known beforehand. With a count of 5,
// "abcde" passes, while "abcd", "Abcde" and the empty string of an absent key fail.
bool IsLowerLetters(const std::string &text, size_t count)
{
    return text.size() == count && text.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// Base fixture: an appliance with the old layout and a current product, but without a wlan0. It
// leaves the PCI setting open, so a test that uses it directly calls Pci itself.
class WifiStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // Only the parent folder is made here. The folder "wifi" below it must stay absent,
        // because the test without an adapter checks that the conversion does not create it.
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/etc.defaults");
        for (const char *dir :
             {"/etc/hostapd/mac_filter", "/etc/parental", "/etc/sysconfig/network-scripts", "/etc/dhcpd"}) {
            Appliance::MakeDirs(dir);
        }
        for (const char *old : kOldLayout) {
            Appliance::WriteFile(old, "old\n");
        }
        // The product named here selects the section of wireless_ap.conf that is converted, so it
        // must agree with the "[usb-n150]" that ConvertAp and the tests write. A name without a
        // section makes the step fail, as the last test shows.
        Appliance::WriteFile("/tmp/wireless.info", "PRODUCT=\"usb-n150\"\n");
    }
    void Pci(bool on)
    {
        // Switching the adapter off leaves the key out and writes an unrelated one, so the
        // conversion is tested against a missing setting and not against an explicit "no".
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", on ? "support_pci_wifi=\"Yes\"\n" : "maxdisks=\"4\"\n");
    }
    // Converts an access-point record of the current product afresh: the
    // general section, or a marker when the step failed.
    Pairs ConvertAp(const std::string &record)
    {
        // The earlier result goes first; otherwise a leftover file could satisfy the checks, or
        // keep its placeholders where a test expects new ones.
        unlink(kApFile);
        // Another product's section stands first, so a conversion that took the first section
        // rather than the named one would show. The record is appended as it is, so the caller
        // supplies the tabs and the line ends.
        Appliance::WriteFile(kApConf, "[other-product]\n\tenable=no\n[usb-n150]\n" + record);
        if (UpdateWirelessConf() != 0) {
            return {{"<step>", "failed"}};
        }
        return Section(kApFile, "general");
    }
};

// The appliance with its Wi-Fi adapter.
class Wlan0Test : public WifiStepTest {
protected:
    void SetUp() override
    {
        // The base writes the common files first. A failed ASSERT in SetUp keeps the test body
        // from running, so no test goes on without its adapter.
        WifiStepTest::SetUp();
        wlan_.emplace(app, "wlan0", kMac);
        ASSERT_TRUE(wlan_->Made());
        Pci(false);
    }
    // Optional because the adapter can only be made in SetUp, once the fixture exists. As a member
    // of the derived class it is destroyed before the members of the base fixtures.
    std::optional<migration_test::OnlyInterface> wlan_;
};

TEST_F(WifiStepTest, WithoutWlan0OnlyTheOldLayoutGoes)
{
    Pci(false);
    Appliance::WriteFile(kClientConf, "[home]\n\tESSID=Home\n");
    Appliance::WriteFile(kApConf, "[usb-n150]\n\tenable=yes\n");
    // The second pass starts with the old layout already gone, so it also shows that missing files
    // are no error and that the two wireless files are still kept.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateWirelessConf());
        for (const char *old : kOldLayout) {
            EXPECT_FALSE(Appliance::Exists(old)) << old;
        }
        EXPECT_TRUE(Appliance::Exists(kClientConf));
        EXPECT_TRUE(Appliance::Exists(kApConf));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/wifi"));
        EXPECT_FALSE(Appliance::Exists(kVexaInfo));
    }
}

TEST_F(Wlan0Test, ClientNetworksAndTheAccessPointBecomeTheFilesOfWlan0)
{
    Appliance::WriteFile(kVexaInfo, "net_topology=\"sta\"\n");
    // The two networks cover both ways to an address: the first has no BSSID and is named by its
    // address, which is expected as its bssid; "office" has a name of its own and gives BSSID as a
    // key. The first also leaves out most keys, which brings out the defaults.
    Appliance::WriteFile(kClientConf, "[00:11:22:33:44:55]\n"
                                      "\tAUTH=SHARED\n"
                                      "\tESSID=Cafe\n"
                                      "\tKEY=abc\n"
                                      "[office]\n"
                                      "\tBSSID=66:77:88:99:aa:bb\n"
                                      "\tAUTH=WPA2PSK\n"
                                      "\tIPADDR=192.0.2.5\n"
                                      "\tNETMASK=255.255.0.0\n"
                                      "\tGATEWAY=192.0.2.1\n"
                                      "\tMODE=Managed\n"
                                      "\tENCRYPT=TKIP\n"
                                      "\tACCESS_TIME=1400000000\n"
                                      "\tESSID=Office\n"
                                      "\tUSER=bob\n"
                                      "\tKEY=office key\n");
    // The codes combine: encryption=2 gives the personal kind, wpa=2 makes it WPA2 and
    // wpa_encrypt_type=2 gives AES. Two flags turn round: ignore_broadcast_ssid=1 becomes
    // display_ssid "no", and ap_isolate=1 becomes guest_allow_access_guest "no".
    Appliance::WriteFile(kApConf, "[usb-n150]\n"
                                  "\tenable=yes\n"
                                  "\tssid=Home\n"
                                  "\tignore_broadcast_ssid=1\n"
                                  "\tchannel=11\n"
                                  "\tencryption=2\n"
                                  "\twpa=2\n"
                                  "\twpa_encrypt_type=2\n"
                                  "\twpa_passphrase=secret99\n"
                                  "\tguest_net_enable=1\n"
                                  "\tguest_net_ssid=Visitors\n"
                                  "\tguest_net_encryption=3\n"
                                  "\tguest_net_lan_block=1\n"
                                  "\tguest_net_sched=000111\n"
                                  "\tap_isolate=1\n");
    // 168 is 7 times 24, one mark for each hour of a week. The record has no wifi_sched, so the
    // main schedule is expected to be this default.
    const std::string allWeek(168, '1');
    const Pairs general = {
        {"bssid", kMac},
        {"driver", "nl80211"},
        {"enabled", "yes"},
        {"ssid", "Home"},
        {"display_ssid", "no"},
        {"mode", "gn"},
        {"bandwidth", "20_40MHZ"},
        {"channel", "11"},
        {"tx_power", "high"},
        {"max_num_client", "256"},
        {"wmm_enabled", "yes"},
        {"schedule_enabled", "no"},
        {"is_pci_interface", "no"},
        {"schedule", allWeek},
        {"security", "PERSONAL_WPA2"},
        {"encryption", "AES"},
        {"auth_server_ip", "255.255.255.255"},
        {"auth_server_Port", "1812"},
        {"auth_server_shared_secret", "0"},
        {"password", "secret99"},
        {"guest_support", "no"},
        {"guest_enabled", "yes"},
        {"guest_ssid", "Visitors"},
        {"guest_display_ssid", "yes"},
        {"guest_bssid", "aa:aa:aa:aa:aa:aa"},
        {"guest_max_num_client", "256"},
        // A code the guest network never had: a disabled guest network.
        {"guest_security", "disabled"},
        {"guest_encryption", "AES"},
        {"guest_password", "0"},
        {"guest_allow_access_guest", "no"},
        {"guest_allow_access_lan", "yes"},
        {"guest_allow_access_http_https_only", "no"},
        {"guest_schedule_enabled", "no"},
        // Without a PCI adapter the guest schedule is never the old one.
        {"guest_schedule", allWeek},
        {"mac_filter_policy", "deny"},
    };
    // This network brings its own address, netmask and gateway, so they are kept and is_dhcp is
    // "no". Channel and hwmode have no key in the old record and come out as fixed values.
    const Pairs office = {
        {"netmask", "255.255.0.0"},
        {"opmode", "Managed"},
        {"security", "PERSONAL_WPA2"},
        {"ip", "192.0.2.5"},
        {"encryption", "TKIP"},
        {"access_time", "1400000000"},
        {"gateway", "192.0.2.1"},
        {"bssid", "66:77:88:99:aa:bb"},
        {"channel", "0"},
        {"hwmode", "bgn"},
        {"essid", "Office"},
        {"user", "bob"},
        {"password", "office key"},
        {"is_dhcp", "no"},
    };
    const Pairs cafe = {
        {"netmask", "255.255.255.0"},
        {"opmode", "Master"},
        {"security", "disabled"},
        {"ip", "255.255.255.255"},
        {"encryption", "AES"},
        {"access_time", "0"},
        {"gateway", "255.255.255.255"},
        {"bssid", "00:11:22:33:44:55"},
        {"channel", "0"},
        {"hwmode", "bgn"},
        {"essid", "Cafe"},
        {"user", "user"},
        {"password", "abc"},
        {"is_dhcp", "yes"},
    };

    ASSERT_EQ(0, UpdateWirelessConf());
    EXPECT_EQ(general, Section(kApFile, "general"));
    EXPECT_EQ(office, Section(kClientFile, "office"));
    EXPECT_EQ(cafe, Section(kClientFile, "00:11:22:33:44:55"));
    EXPECT_EQ(1, VLIBCFileCheckKeyValue(kVexaInfo, "net_topology", "router", 0));
    // The check before this one reads the value through the library; this one compares every byte,
    // so lost quotes or an added line would show too. Without a PCI adapter "sta" becomes
    // "router", whereas with one it becomes "client".
    EXPECT_EQ("net_topology=\"router\"\n", Appliance::ReadFile(kVexaInfo));
    EXPECT_FALSE(Appliance::Exists(kClientConf));
    EXPECT_FALSE(Appliance::Exists(kApConf));
    for (const char *old : kOldLayout) {
        EXPECT_FALSE(Appliance::Exists(old)) << old;
    }
    // No password is written as it was typed.
    EXPECT_EQ(std::string::npos, Appliance::ReadFile(kApFile).find("secret99"));
    EXPECT_EQ(std::string::npos, Appliance::ReadFile(kClientFile).find("office key"));

    // The snapshot is taken before the second run, which finds no old files left. A secret
    // scrambled anew with other bytes, or a file added or dropped, would make the trees differ.
    const auto converted = Tree("/usr/vexa/etc/wifi");
    const std::string info = Appliance::ReadFile(kVexaInfo);
    ASSERT_EQ(0, UpdateWirelessConf());
    EXPECT_EQ(converted, Tree("/usr/vexa/etc/wifi"));
    EXPECT_EQ(info, Appliance::ReadFile(kVexaInfo));
}

TEST_F(Wlan0Test, AccessPointSecurityFromTheOldCodes)
{
    // Each record holds only the codes under test, and only the listed keys are compared. In
    // "personal, mixed", encryption=2 selects PERSONAL, wpa=3 adds WPA_MIXED and
    // wpa_encrypt_type=3 gives TKIP_AES; with the last two codes absent the result is plain WPA
    // with TKIP.
    struct Case {
        const char *name;
        const char *record;
        Pairs expect; // the keys that the case is about
    } cases[] = {
        {.name = "WEP",
         .record = "\tencryption=1\n\twep_key0=12345\n",
         .expect = {{"security", "WEP"}, {"encryption", "AES"}, {"password", "12345"}}},
        {.name = "personal, mixed",
         .record = "\tencryption=2\n\twpa=3\n\twpa_encrypt_type=3\n\twpa_passphrase=pass phrase\n",
         .expect = {{"security", "PERSONAL_WPA_MIXED"}, {"encryption", "TKIP_AES"}, {"password", "pass phrase"}}},
        {.name = "personal, codes absent",
         .record = "\tencryption=2\n\twpa_passphrase=x\n",
         .expect = {{"security", "PERSONAL_WPA"}, {"encryption", "TKIP"}}},
        {.name = "enterprise",
         .record = "\tencryption=3\n\twpa=2\n\twpa_encrypt_type=1\n\tauth_server_addr=192.0.2.9\n"
                   "\tauth_server_port=1645\n\tauth_server_shared_secret=radius secret\n",
         .expect = {{"security", "ENTERPRISE_WPA2"},
                    {"encryption", "TKIP"},
                    {"auth_server_ip", "192.0.2.9"},
                    {"auth_server_Port", "1645"},
                    {"auth_server_shared_secret", "radius secret"},
                    {"password", "0"}}},
        {.name = "enterprise, server absent",
         .record = "\tencryption=3\n\tauth_server_shared_secret=s\n",
         .expect = {{"security", "ENTERPRISE_WPA"}, {"auth_server_ip", "11.11.11.11"}, {"auth_server_Port", "1812"}}},
        {.name = "a code of two digits is no code",
         .record = "\tencryption=22\n\twpa_passphrase=x\n",
         .expect = {{"security", "disabled"}, {"encryption", "AES"}, {"password", "0"}}},
        {.name = "guest WEP",
         .record = "\tguest_net_encryption=1\n\tguest_net_wep_key0=abcde\n",
         .expect = {{"guest_security", "WEP"}, {"guest_encryption", "AES"}, {"guest_password", "abcde"}}},
        {.name = "guest personal",
         .record = "\tguest_net_encryption=2\n\tguest_net_wpa=2\n\tguest_net_wpa_encrypt_type=3\n"
                   "\tguest_net_wpa_passphrase=guests\n",
         .expect = {{"guest_security", "PERSONAL_WPA2"},
                    {"guest_encryption", "TKIP_AES"},
                    {"guest_password", "guests"}}},
        {.name = "flags",
         .record =
             "\tenable=no\n\tignore_broadcast_ssid=0\n\twifi_sched_enabled=1\n\twifi_sched=0101\n"
             "\tguest_net_sched_enable=1\n\tguest_net_internet_block=1\n\tap_isolate=0\n\tbssid=02:00:00:00:00:01\n",
         .expect = {{"enabled", "no"},
                    {"display_ssid", "yes"},
                    {"schedule_enabled", "yes"},
                    {"schedule", "0101"},
                    {"guest_schedule_enabled", "yes"},
                    {"guest_allow_access_http_https_only", "yes"},
                    {"guest_allow_access_guest", "yes"},
                    {"guest_bssid", "02:00:00:00:00:01"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Pairs general = ConvertAp(c.record);
        for (const auto &[key, value] : c.expect) {
            // Looking before at() turns a missing key into "<absent>" instead of an exception that
            // would end the whole test. After a failed step every expected key is reported this
            // way.
            EXPECT_EQ(value, general.count(key) ? general.at(key) : "<absent>") << key;
        }
    }
}

TEST_F(Wlan0Test, MissingKeysGetPlaceholdersOfTheirOwnOnEveryAppliance)
{
    // The lengths follow the kind of secret: five letters, a valid WEP key length, and nine for a
    // passphrase, which WPA requires to have at least eight characters. The RADIUS secret has nine
    // as well.
    struct Case {
        const char *name;
        const char *record;
        const char *key;
        size_t letters;
    } cases[] = {
        {.name = "WEP key", .record = "\tencryption=1\n", .key = "password", .letters = 5},
        {.name = "passphrase", .record = "\tencryption=2\n", .key = "password", .letters = 9},
        {.name = "RADIUS secret", .record = "\tencryption=3\n", .key = "auth_server_shared_secret", .letters = 9},
        {.name = "guest WEP key", .record = "\tguest_net_encryption=1\n", .key = "guest_password", .letters = 5},
        {.name = "guest passphrase", .record = "\tguest_net_encryption=2\n", .key = "guest_password", .letters = 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two appliances converting the same record.
        const std::string one = ConvertAp(c.record)[c.key];
        // ConvertAp removes the converted file, so the second call has to make its placeholder
        // again. A fixed default would give the same text twice and fail the inequality below.
        const std::string other = ConvertAp(c.record)[c.key];
        EXPECT_TRUE(IsLowerLetters(one, c.letters)) << one;
        EXPECT_TRUE(IsLowerLetters(other, c.letters)) << other;
        EXPECT_NE(one, other);
    }
    // The client key of a network that had none.
    Appliance::WriteFile(kClientConf, "[home]\n\tESSID=Home\n");
    Appliance::WriteFile(kApConf, "[usb-n150]\n\tenable=no\n");
    ASSERT_EQ(0, UpdateWirelessConf());
    // A client network without KEY gets three letters, fewer than the access point's placeholders.
    // The section keeps the name "home" that it had in the old file.
    EXPECT_TRUE(IsLowerLetters(Section(kClientFile, "home")["password"], 3));
}

TEST_F(Wlan0Test, APciAdapterKeepsItsTopologyAndGuestSchedule)
{
    Pci(true);
    // "STA" in capitals shows that case does not matter. No wireless file is written for this
    // loop, so the topology is converted even when there is nothing else to convert.
    struct Case {
        const char *name;
        const char *before;
        const char *after;
    } cases[] = {
        {.name = "station", .before = "net_topology=\"STA\"\n", .after = "net_topology=\"client\"\n"},
        {.name = "access point", .before = "net_topology=\"ap\"\n", .after = "net_topology=\"bridge\"\n"},
        {.name = "router", .before = "net_topology=\"router\"\n", .after = "net_topology=\"router\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kVexaInfo, c.before);
        // The second run meets a value that is already new, such as "client" or "bridge", and must
        // leave it as it is.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateWirelessConf());
            EXPECT_EQ(c.after, Appliance::ReadFile(kVexaInfo));
        }
    }
    // The guest schedule comes through only with a PCI adapter: here "0011" is kept, while the
    // earlier test without one gave a schedule of 168 ones for its "000111".
    const Pairs general = ConvertAp("\tguest_net_sched=0011\n");
    EXPECT_EQ("yes", general.at("is_pci_interface"));
    EXPECT_EQ("yes", general.at("guest_support"));
    EXPECT_EQ("0011", general.at("guest_schedule"));
}

TEST_F(Wlan0Test, AnUnreadableOldRecordFailsAndStaysForTheNextRun)
{
    struct Case {
        const char *name;
        const char *clients; // nullptr: no client file
        const char *info;
        const char *logged;
        bool apConverted;
    } cases[] = {
        {.name = "client file without sections",
         .clients = "# nothing remembered\n",
         .info = "PRODUCT=\"usb-n150\"\n",
         .logged = "Failed to read client record",
         .apConverted = false},
        {.name = "no current product",
         .clients = nullptr,
         .info = "OTHER=1\n",
         .logged = "Failed to read topology",
         .apConverted = false},
        {.name = "a product without a record",
         .clients = nullptr,
         .info = "PRODUCT=\"usb-n300\"\n",
         .logged = "Failed to read topology",
         .apConverted = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins without converted files and without a client file. Otherwise the
        // results of the case before could hide whether this one wrote anything.
        std::filesystem::remove_all("/usr/vexa/etc/wifi");
        unlink(kClientConf);
        if (c.clients) {
            Appliance::WriteFile(kClientConf, c.clients);
        }
        Appliance::WriteFile("/tmp/wireless.info", c.info);
        Appliance::WriteFile(kApConf, "[usb-n150]\n\tenable=yes\n");
        // The old files stay, so every run tries again.
        for (int run = 0; run < 2; ++run) {
            // Clearing the log inside the loop makes the second run prove its own message; the
            // text of the first run would otherwise satisfy the check.
            app.ClearLog();
            EXPECT_EQ(-1, UpdateWirelessConf());
            EXPECT_TRUE(app.Logged(c.logged));
            EXPECT_TRUE(Appliance::Exists(kApConf));
            EXPECT_EQ(c.clients != nullptr, Appliance::Exists(kClientConf));
            // In the first case the product and its access-point record are both readable, yet
            // nothing is converted: a failure on the client file ends the step before the access
            // point's turn.
            EXPECT_EQ(c.apConverted, Appliance::Exists(kApFile));
        }
    }
}

} // namespace
