// Interface files and DHCP server files in the appliance: the keys each
// bridge role sets and removes, the ".saved" copy, the refusal and quoting
// of values that the shell or the server would read as syntax, and the DHCP
// server's exact lines written through a new file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/netcfg.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
using Keys = std::map<std::string, std::string>;

constexpr const char *kIfcfgDir = "/etc/sysconfig/network-scripts";
constexpr const char *kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-eth1";
// Both names are built from the interface "br1" and the tag "guest" that Dhcp() fills in; a change
// there has to be made here too.
constexpr const char *kInfo = "/etc/dhcpd/dhcpd-br1-guest.info";
constexpr const char *kConf = "/etc/dhcpd/dhcpd-br1-guest.conf";

// Splits at line feeds and drops them. A last line without a line feed still counts, and an empty
// text gives an empty list.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Reads a file much as the shell would when sourcing it: of two lines with the same key the later
// one wins. Quotes stay part of the value, and the order of lines is lost, so tests that care
// about either compare text instead.
Keys KeysOf(const std::string &text)
{
    Keys keys;
    for (const std::string &line : Lines(text)) {
        // Cuts at the first '=', so a value may hold further ones. A line with an '=' is not
        // empty, which makes reading line[0] valid in the next condition.
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#') {
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

// Fields not named here stay zero. Texts longer than their field are cut, not refused, so a test
// value has to fit to reach the code under test whole.
VEXA_NET_BRIDGE_CONF Bridge(int type, const char *ifname, const char *peer)
{
    VEXA_NET_BRIDGE_CONF conf{};
    conf.type = type;
    snprintf(conf.ifname, sizeof(conf.ifname), "%s", ifname);
    snprintf(conf.peer, sizeof(conf.peer), "%s", peer);
    return conf;
}

// A link of 1 is expected as ONBOOT=yes in the file, 0 as ONBOOT=no.
VEXA_NET_INFO Static(const char *ip, const char *mask, int link)
{
    VEXA_NET_INFO info{};
    info.type = VEXA_NET_TYPE_STATIC;
    info.link = link;
    snprintf(info.ip, sizeof(info.ip), "%s", ip);
    snprintf(info.netmask, sizeof(info.netmask), "%s", mask);
    return info;
}

class NetcfgTest : public vexasim::ApplianceTest {
protected:
    // Runs before each test, since GoogleTest builds a new fixture for every one. Tests can then
    // write kIfcfg at once, or leave it out to start without a file.
    NetcfgTest() { Appliance::MakeDirs(kIfcfgDir); }
};

// Chosen so that each role has something to change. BRIDGE must go for all roles but the member,
// LOCAL_LAN must turn to "yes" for the local bridge and go for the others, and the MTU line and
// the comment belong to no role and must survive.
constexpr const char *kOldIfcfg = "# guest port\n"
                                  "DEVICE=eth1\n"
                                  "BOOTPROTO=dhcp\n"
                                  "ONBOOT=yes\n"
                                  "MTU=9000\n"
                                  "BRIDGE=br0\n"
                                  "LOCAL_LAN=no\n";

// Each role is applied to the same old file and the whole set of keys is compared, so a key left
// behind fails a row just as a missing one does. Rows without IP settings also show that BOOTPROTO
// and ONBOOT keep their old values.
TEST_F(NetcfgTest, EachRoleSetsAndRemovesItsKeysAndKeepsTheOthers)
{
    const VEXA_NET_INFO staticInfo = Static("10.0.5.1", "255.255.255.0", 1);
    // The link stays 0 from the initialisation, and that is what the DHCP row expects as
    // ONBOOT=no.
    VEXA_NET_INFO dhcpDown{};
    dhcpDown.type = VEXA_NET_TYPE_DHCP;
    struct Case {
        const char *name = {};
        VEXA_NET_BRIDGE_CONF bridge = {};
        const VEXA_NET_INFO *info = {};
        Keys expected = {};
    } cases[] = {
        {.name = "local bridge with a static address",
         .bridge = Bridge(VEXA_NET_BRIDGE_TYPE_LOCAL, "eth1", "eth0"),
         .info = &staticInfo,
         .expected = {{"DEVICE", "eth1"},
                      {"TYPE", "bridge"},
                      {"PRIMARY", "eth0"},
                      {"LOCAL_LAN", "yes"},
                      {"ONBOOT", "yes"},
                      {"IPADDR", "10.0.5.1"},
                      {"NETMASK", "255.255.255.0"},
                      {"BOOTPROTO", "static"},
                      {"MTU", "9000"}}},
        {.name = "plain interface without IP settings",
         .bridge = Bridge(VEXA_NET_BRIDGE_TYPE_PLAIN, "eth1", ""),
         .info = nullptr,
         .expected = {{"DEVICE", "eth1"}, {"BOOTPROTO", "dhcp"}, {"ONBOOT", "yes"}, {"MTU", "9000"}}},
        {.name = "bridge, DHCP, link down",
         .bridge = Bridge(VEXA_NET_BRIDGE_TYPE_BRIDGE, "eth1", "eth0"),
         .info = &dhcpDown,
         .expected = {{"DEVICE", "eth1"},
                      {"TYPE", "bridge"},
                      {"PRIMARY", "eth0"},
                      {"BOOTPROTO", "dhcp"},
                      {"ONBOOT", "no"},
                      {"MTU", "9000"}}},
        {.name = "member of a bridge",
         .bridge = Bridge(VEXA_NET_BRIDGE_TYPE_MEMBER, "eth1", "br1"),
         .info = nullptr,
         .expected =
             {{"DEVICE", "eth1"}, {"BRIDGE", "br1"}, {"BOOTPROTO", "dhcp"}, {"ONBOOT", "yes"}, {"MTU", "9000"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, because the row before left its own result in the file. The
        // address lines are added here to see which settings remove them.
        Appliance::WriteFile(kIfcfg, std::string(kOldIfcfg) + "IPADDR=10.9.9.9\nNETMASK=255.0.0.0\n");
        ASSERT_EQ(0, VLIBNetSetBridgeConfig(c.info, &c.bridge));
        // Without IP settings, or with a static address, the address keys
        // are not removed.
        Keys expected = c.expected;
        if (!c.info || c.info->type == VEXA_NET_TYPE_STATIC) {
            expected.emplace("IPADDR", "10.9.9.9");
            expected.emplace("NETMASK", "255.0.0.0");
        }
        const std::string written = Appliance::ReadFile(kIfcfg);
        EXPECT_EQ(expected, KeysOf(written));
        // KeysOf skips comments, so the survival of the first line has to be checked on the text
        // itself.
        EXPECT_EQ("# guest port", Lines(written).front());
        // The copy must equal the file as it was before the call, byte for byte, not the new
        // content.
        EXPECT_EQ(std::string(kOldIfcfg) + "IPADDR=10.9.9.9\nNETMASK=255.0.0.0\n",
                  Appliance::ReadFile(std::string(kIfcfg) + ".saved"));
    }
}

TEST_F(NetcfgTest, MissingFileIsCreatedWithoutSavedCopy)
{
    // With no old file and no IP settings there is nothing to carry over, so the result holds just
    // the two keys of the member role and no ONBOOT or BOOTPROTO.
    const VEXA_NET_BRIDGE_CONF bridge = Bridge(VEXA_NET_BRIDGE_TYPE_MEMBER, "eth1", "br0");
    ASSERT_EQ(0, VLIBNetSetBridgeConfig(nullptr, &bridge));
    EXPECT_EQ((Keys{{"DEVICE", "eth1"}, {"BRIDGE", "br0"}}), KeysOf(Appliance::ReadFile(kIfcfg)));
    EXPECT_FALSE(Appliance::Exists(std::string(kIfcfg) + ".saved"));
    struct stat st;
    ASSERT_EQ(0, stat(kIfcfg, &st));
    // The mask drops the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky, none of which may be set.
    EXPECT_EQ(0644u, st.st_mode & 07777);
}

// The file is sourced as shell: a line break would add a line of its own,
// and "$(...)" or a backquote would run a command when it is read.
TEST_F(NetcfgTest, ValuesTheShellWouldRunAreRefusedAndSplitOnesQuoted)
{
    struct Case {
        const char *name = {};
        const char *peer = {};
        const char *ip = {};
        // The return value of VLIBNetSetBridgeConfig: 0 for success and -1 for a refusal. The DHCP
        // function further down counts differently, with 1 for success and 0 for a refusal.
        int result = {};
        const char *line = {}; // expected line for an accepted value
    } cases[] = {
        {.name = "line break in the peer", .peer = "eth0\nIPADDR=1.2.3.4", .ip = "10.0.0.1", .result = -1},
        {.name = "command substitution", .peer = "eth0", .ip = "$(reboot)", .result = -1},
        {.name = "backquote", .peer = "`halt`", .ip = "10.0.0.1", .result = -1},
        {.name = "tab", .peer = "eth0", .ip = "10.0.0.1\t", .result = -1},
        {.name = "blank is quoted", .peer = "my br", .ip = "10.0.0.1", .result = 0, .line = "PRIMARY=\"my br\""},
        {.name = "semicolon is quoted", .peer = "a;b", .ip = "10.0.0.1", .result = 0, .line = "PRIMARY=\"a;b\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the known content, so that an accepted row before cannot hide or cause a
        // difference in this one.
        Appliance::WriteFile(kIfcfg, kOldIfcfg);
        const VEXA_NET_BRIDGE_CONF bridge = Bridge(VEXA_NET_BRIDGE_TYPE_BRIDGE, "eth1", c.peer);
        const VEXA_NET_INFO info = Static(c.ip, "255.255.255.0", 1);
        // Makes sure that a bad-argument code seen below was set by this row's call.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VLIBNetSetBridgeConfig(&info, &bridge));
        const std::vector<std::string> lines = Lines(Appliance::ReadFile(kIfcfg));
        if (c.result < 0) {
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
            // Compares the full text, so a refusal must come before any key reaches the file. In
            // the rows with a bad address the peer is good, and even its PRIMARY line must not
            // appear.
            EXPECT_EQ(kOldIfcfg, Appliance::ReadFile(kIfcfg));
        } else {
            // Looks for a complete line, so the quotes must be there and nothing may follow them:
            // the peer a;b has to appear as PRIMARY="a;b".
            EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), c.line));
        }
    }
}

// Three refusals in turn, for an unknown type, a null record and an interface name with path
// separators, against one old file. The file is compared once at the end, so it covers all three
// calls.
TEST_F(NetcfgTest, RefusedRecordsWriteNothing)
{
    Appliance::WriteFile(kIfcfg, kOldIfcfg);
    VEXA_NET_BRIDGE_CONF bridge = Bridge(7, "eth1", "eth0");
    EXPECT_EQ(-1, VLIBNetSetBridgeConfig(nullptr, &bridge));
    EXPECT_TRUE(app.Logged("Failed to set bridge config with wrong type."));
    EXPECT_EQ(-1, VLIBNetSetBridgeConfig(nullptr, nullptr));
    EXPECT_TRUE(app.Logged("Wrong Parameter."));
    // The interface name becomes part of the file name, so separators in it could lead to a path
    // outside the folder of the interface files.
    bridge = Bridge(VEXA_NET_BRIDGE_TYPE_PLAIN, "../../../x", "");
    EXPECT_EQ(-1, VLIBNetSetBridgeConfig(nullptr, &bridge));
    EXPECT_EQ(kOldIfcfg, Appliance::ReadFile(kIfcfg));
    // The saved copy must not appear either: a refusal has to come before the backup step, not
    // merely before the new content.
    EXPECT_FALSE(Appliance::Exists(std::string(kIfcfg) + ".saved"));
}

// A complete and valid record in which the search list and the second name server vary. An empty
// text for either means it is absent: the search line is left out, or the server line ends after
// the first address.
VEXA_DHCP_SERVER_CONF Dhcp(const char *search, const char *dns2)
{
    VEXA_DHCP_SERVER_CONF conf{};
    conf.leaseTime = 86400;
    snprintf(conf.startIP, sizeof(conf.startIP), "10.0.5.100");
    snprintf(conf.endIP, sizeof(conf.endIP), "10.0.5.200");
    snprintf(conf.ifname, sizeof(conf.ifname), "br1");
    snprintf(conf.domainSearch, sizeof(conf.domainSearch), "%s", search);
    snprintf(conf.dns1, sizeof(conf.dns1), "10.0.5.1");
    snprintf(conf.dns2, sizeof(conf.dns2), "%s", dns2);
    snprintf(conf.netmask, sizeof(conf.netmask), "255.255.255.0");
    snprintf(conf.router, sizeof(conf.router), "10.0.5.1");
    snprintf(conf.tag, sizeof(conf.tag), "guest");
    return conf;
}

TEST_F(NetcfgTest, DhcpServerFilesHaveTheServersLines)
{
    // The range line sets the tag "guest" and the option lines refer to it, so the tag must be the
    // same in all of them. The netmask stands between the end address and the lease time of 86400.
    const std::string head = "interface=br1\n"
                             "dhcp-range=set:guest,10.0.5.100,10.0.5.200,255.255.255.0,86400\n"
                             "dhcp-option=tag:guest,option:router,10.0.5.1\n";
    struct Case {
        const char *name = {};
        const char *search = {};
        const char *dns2 = {};
        std::string expected = {};
    } cases[] = {
        {.name = "one server, no search list",
         .search = "",
         .dns2 = "",
         .expected = head + "dhcp-option=tag:guest,option:dns-server,10.0.5.1\n"},
        {.name = "search list and two servers",
         .search = "guest.lan,corp.lan",
         .dns2 = "8.8.8.8",
         .expected = head + "dhcp-option=tag:guest,option:domain-search,guest.lan,corp.lan\n" +
                     "dhcp-option=tag:guest,option:dns-server,10.0.5.1,8.8.8.8\n"},
    };
    // The second row runs over the files of the first. As the whole text is compared, the call
    // must replace the old content and not append to it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VEXA_DHCP_SERVER_CONF conf = Dhcp(c.search, c.dns2);
        ASSERT_EQ(1, VLIBNetSetDHCPServerConfigFiles(&conf, 1));
        EXPECT_EQ("enable=\"yes\"\n", Appliance::ReadFile(kInfo));
        EXPECT_EQ(c.expected, Appliance::ReadFile(kConf));
    }
}

// With the switch at 0 the .info file is written and the .conf file keeps what it had, here a
// single line that differs from what the record would produce.
TEST_F(NetcfgTest, DisabledServerWritesOnlyTheSwitch)
{
    Appliance::MakeDirs("/etc/dhcpd");
    Appliance::WriteFile(kConf, "interface=br1\n");
    const VEXA_DHCP_SERVER_CONF conf = Dhcp("", "");
    ASSERT_EQ(1, VLIBNetSetDHCPServerConfigFiles(&conf, 0));
    EXPECT_EQ("enable=\"no\"\n", Appliance::ReadFile(kInfo));
    EXPECT_EQ("interface=br1\n", Appliance::ReadFile(kConf));
}

// The server may read its file at any moment: the old file stays whole
// until the new one replaces it, so a reader that holds it never sees a
// mix.
TEST_F(NetcfgTest, DhcpServerFilesAreReplacedNotRewrittenInPlace)
{
    Appliance::MakeDirs("/etc/dhcpd");
    Appliance::WriteFile(kConf, "interface=old\n");
    Appliance::WriteFile(kInfo, "enable=\"no\"\n");
    // A second hard link keeps the old file reachable after its name has passed to a new one, like
    // a reader that still holds it open. Writing in place would change what both names show; a new
    // file moved over the old name leaves the held one as it was.
    ASSERT_EQ(0, link(kConf, "/etc/dhcpd/held.conf"));
    ASSERT_EQ(0, link(kInfo, "/etc/dhcpd/held.info"));
    const VEXA_DHCP_SERVER_CONF conf = Dhcp("", "");
    ASSERT_EQ(1, VLIBNetSetDHCPServerConfigFiles(&conf, 1));
    EXPECT_EQ("interface=old\n", Appliance::ReadFile("/etc/dhcpd/held.conf"));
    EXPECT_EQ("enable=\"no\"\n", Appliance::ReadFile("/etc/dhcpd/held.info"));
    EXPECT_EQ("enable=\"yes\"\n", Appliance::ReadFile(kInfo));
    // A position of 0 means that the new text starts with this line; its remaining lines are
    // compared in the test of the exact lines.
    EXPECT_EQ(0u, Appliance::ReadFile(kConf).find("interface=br1\n"));
}

TEST_F(NetcfgTest, DhcpValuesThatWouldAddLinesOrLeaveTheFolderAreRefused)
{
    struct Case {
        const char *name = {};
        // Damages one field of an otherwise valid record, so that a refusal can be put down to
        // that field. Lambdas without captures convert to this plain function pointer.
        void (*spoil)(VEXA_DHCP_SERVER_CONF &) = {};
    } cases[] = {
        {.name = "line break in the router",
         .spoil = [](VEXA_DHCP_SERVER_CONF &c) { snprintf(c.router, sizeof(c.router), "1.1.1.1\nserver=x"); }},
        {.name = "line break in the search list",
         .spoil = [](VEXA_DHCP_SERVER_CONF &c) { snprintf(c.domainSearch, sizeof(c.domainSearch), "a\nb"); }},
        {.name = "separator in the tag",
         .spoil = [](VEXA_DHCP_SERVER_CONF &c) { snprintf(c.tag, sizeof(c.tag), "../../x"); }},
        {.name = "separator in the interface",
         .spoil = [](VEXA_DHCP_SERVER_CONF &c) { snprintf(c.ifname, sizeof(c.ifname), "../x"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, or the damage of one row would carry over into the next.
        VEXA_DHCP_SERVER_CONF conf = Dhcp("", "");
        c.spoil(conf);
        // A refusal returns 0, and neither file may exist afterwards. A switch file written before
        // the check would leave a server enabled without a configuration.
        EXPECT_EQ(0, VLIBNetSetDHCPServerConfigFiles(&conf, 1));
        EXPECT_FALSE(Appliance::Exists(kConf));
        EXPECT_FALSE(Appliance::Exists("/etc/dhcpd/dhcpd-br1-guest.info"));
        EXPECT_FALSE(Appliance::Exists("/x.info"));
    }
    EXPECT_EQ(0, VLIBNetSetDHCPServerConfigFiles(nullptr, 1));
    EXPECT_TRUE(app.Logged("Bad parameters."));
}

} // namespace
