// The network, name-service and firewall-script steps on the files an
// older release leaves, each run twice: the second run finds its work done,
// changes nothing and succeeds.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/services/net_fakes.h"
#include "vexa/migration.h"

namespace {

using vexasim::Appliance;

// The steps take no path argument, so each test plants its input at the fixed places the steps
// work on, runs a step and reads the same places back. The two settings files play different
// parts: the tests put the state to convert in kSettings and the model's abilities in kDefaults.
constexpr const char *kNetwork = "/etc/sysconfig/network";
constexpr const char *kHostname = "/etc/hostname";
constexpr const char *kSettings = "/etc/vexainfo.conf";
constexpr const char *kDefaults = "/etc.defaults/vexainfo.conf";

class NetStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // WriteFile calls below put files straight into these two directories. The first path also
        // brings /etc/sysconfig into being, where kNetwork lies.
        Appliance::MakeDirs("/etc/sysconfig/network-scripts");
        Appliance::MakeDirs("/usr/vexa/etc/rc.d");
    }

    // The files named, with their content ("<absent>" for a missing one).
    static std::map<std::string, std::string> Files(const std::vector<std::string> &paths)
    {
        // The result is keyed by path, so two snapshots of the same list can be compared whole
        // with one EXPECT_EQ. The marker for a missing file keeps it apart from an empty one,
        // which maps to "".
        std::map<std::string, std::string> files;
        for (const std::string &path : paths) {
            files[path] = Appliance::Exists(path) ? Appliance::ReadFile(path) : "<absent>";
        }
        return files;
    }
};

// The quotes around the name in kNetwork are dropped on the way: HOSTNAME="nas-1" becomes the bare
// line nas-1. The lines before and after it must survive in their order.
TEST_F(NetStepTest, TheHostNameMovesIntoItsOwnFileOnce)
{
    app.InstallFake("/bin/hostname");
    app.InstallFake("/sbin/initctl");
    app.InstallFake("/usr/sbin/syslog-ng");
    Appliance::WriteFile(kNetwork, "NETWORKING=yes\nHOSTNAME=\"nas-1\"\nGATEWAY=192.168.1.1\n");
    // The old file gets an unusual mode on purpose: 0640 afterwards shows that replacing the
    // content kept the permissions, where a newly created file would normally have others.
    Appliance::WriteFile(kHostname, "old\n", 0640);

    ASSERT_EQ(0, UpdateHostnameFile());
    EXPECT_EQ("nas-1\n", Appliance::ReadFile(kHostname));
    struct stat st = {};
    ASSERT_EQ(0, stat(kHostname, &st));
    // The mask drops the file-type bits of st_mode and leaves the permission, set-id and sticky
    // bits to compare.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ("NETWORKING=yes\nGATEWAY=192.168.1.1\n", Appliance::ReadFile(kNetwork));
    // An ASSERT and not an EXPECT, because the next line indexes the first call and must not be
    // reached when there is none.
    ASSERT_EQ(1u, app.Calls("/bin/hostname").size());
    EXPECT_EQ(std::vector<std::string>{"nas-1"}, app.Calls("/bin/hostname")[0].args);
    ASSERT_EQ(1u, app.Calls("/sbin/initctl").size());
    EXPECT_EQ((std::vector<std::string>{"reload", "syslog-ng"}), app.Calls("/sbin/initctl")[0].args);

    // Run again on its own output: the name is in place, nothing is done.
    app.ClearLog();
    ASSERT_EQ(0, UpdateHostnameFile());
    EXPECT_EQ("nas-1\n", Appliance::ReadFile(kHostname));
    EXPECT_EQ("NETWORKING=yes\nGATEWAY=192.168.1.1\n", Appliance::ReadFile(kNetwork));
    // The count still includes the call of the first run, as ClearLog leaves the recorded calls
    // alone. One therefore means that the second run made none; another call would make it two.
    EXPECT_EQ(1u, app.Calls("/bin/hostname").size());
    EXPECT_EQ(1u, app.Calls("/sbin/initctl").size());
    EXPECT_TRUE(app.LogLines().empty());
}

TEST_F(NetStepTest, AHostNameThatCannotBeMovedFailsAndChangesNothing)
{
    // The expected messages tell two failures apart: a name that was not found, with a bracket
    // after the path, and a name that was found but refused, with a colon. The leading "-" of
    // "-F/etc/shadow" is what would make it an option on the tool's command line.
    struct Case {
        const char *name;
        const char *network;
        const char *hostnameFile; // nullptr: none
        const char *logged;
    } cases[] = {
        {.name = "no name anywhere",
         .network = "NETWORKING=yes\n",
         .hostnameFile = nullptr,
         .logged = "failed to get HOSTNAME from /etc/sysconfig/network[0x"},
        {.name = "empty host-name file",
         .network = "NETWORKING=yes\n",
         .hostnameFile = "",
         .logged = "failed to get HOSTNAME from /etc/sysconfig/network[0x"},
        {.name = "a name the tool would take for an option",
         .network = "HOSTNAME=\"-F/etc/shadow\"\n",
         .hostnameFile = nullptr,
         .logged = "failed to get HOSTNAME from /etc/sysconfig/network: not a host name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.InstallFake("/bin/hostname");
        // Each case starts without the file, or the empty one from the second case would still be
        // there in the third, which expects "<absent>". On the first round there may be nothing to
        // remove, so the result is not looked at.
        unlink(kHostname);
        if (c.hostnameFile) {
            Appliance::WriteFile(kHostname, c.hostnameFile);
        }
        Appliance::WriteFile(kNetwork, c.network);
        app.ClearLog();
        EXPECT_EQ(-1, UpdateHostnameFile());
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_EQ(c.network, Appliance::ReadFile(kNetwork));
        EXPECT_EQ(c.hostnameFile ? c.hostnameFile : "<absent>", Files({kHostname})[kHostname]);
        EXPECT_TRUE(app.Calls("/bin/hostname").empty());
    }
}

// The old nameserver line is replaced and not added to, with a tab before the address. An empty or
// absent key counts as nothing to do and returns 0, while a value that is no IP address returns
// -1; in these cases the resolver file keeps its old line.
TEST_F(NetStepTest, TheDomainDnsServerBecomesTheStaticList)
{
    constexpr const char *kResolv = "/etc/resolv.conf";
    struct Case {
        const char *name;
        const char *settings;
        int result;
        const char *resolv;
    } cases[] = {
        {.name = "IPv4 server",
         .settings = "domain_dns=\"10.0.0.53\"\nhostname=\"nas\"\n",
         .result = 0,
         .resolv = "nameserver\t10.0.0.53\n"},
        {.name = "IPv6 server longer than 31 characters",
         .settings = "domain_dns=\"2001:0db8:0000:0000:0000:0000:0000:0001\"\nhostname=\"nas\"\n",
         .result = 0,
         .resolv = "nameserver\t2001:0db8:0000:0000:0000:0000:0000:0001\n"},
        {.name = "no address",
         .settings = "domain_dns=\"dc.example\"\nhostname=\"nas\"\n",
         .result = -1,
         .resolv = "nameserver\t192.168.1.1\n"},
        {.name = "empty",
         .settings = "domain_dns=\"\"\nhostname=\"nas\"\n",
         .result = 0,
         .resolv = "nameserver\t192.168.1.1\n"},
        {.name = "absent", .settings = "hostname=\"nas\"\n", .result = 0, .resolv = "nameserver\t192.168.1.1\n"},
    };
    Appliance::MakeDirs("/etc/ppp");
    Appliance::MakeDirs("/etc/dhcpc");
    app.InstallFake("/usr/vexa/etc/rc.d/S13vexarelayd.sh");
    app.InstallFake("/usr/vexa/etc/rc.d/S09DDNS.sh");
    nettest::InstallProcesses(app, {});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since a successful one leaves its own server behind: without
        // this the "no address" case would find the IPv6 server of the case before it instead of
        // 192.168.1.1.
        Appliance::WriteFile(kResolv, "nameserver\t192.168.1.1\n");
        Appliance::WriteFile(kSettings, c.settings);
        EXPECT_EQ(c.result, UpdateDomainDns());
        EXPECT_EQ(c.resolv, Appliance::ReadFile(kResolv));
        const std::string settings = Appliance::ReadFile(kSettings);
        // This holds for the failing case too: the key is removed even when its value is refused,
        // which is why the second run below returns 0 after a first run that returned -1.
        EXPECT_EQ(std::string::npos, settings.find("domain_dns"));
        EXPECT_NE(std::string::npos, settings.find("hostname=\"nas\"\n"));
        // The key is gone: a second run has nothing to set.
        const auto before = Files({kResolv, kSettings});
        EXPECT_EQ(0, UpdateDomainDns());
        EXPECT_EQ(before, Files({kResolv, kSettings}));
    }
}

// With both bound, each account line names both sources and only their order shows the precedence:
// "ldap winbind" when LDAP is bound, "winbind ldap" for the domain alone. The hosts line is never
// touched.
TEST_F(NetStepTest, TheNameServiceSwitchFollowsLdapBeforeTheDomain)
{
    constexpr const char *kNsswitch = "/etc/nsswitch.conf";
    constexpr const char *kPlain = "passwd: files\nshadow: files\ngroup: files\nhosts: files dns\n";
    struct Case {
        const char *name;
        const char *settings;
        const char *nsswitch;
    } cases[] = {
        {.name = "both bound: LDAP only",
         .settings = "ldapbinded=\"YES\"\ndomainjoined=\"yes\"\n",
         .nsswitch = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n"
                     "hosts: files dns\n"},
        // The domain's switch keeps "ldap" after "winbind".
        {.name = "domain",
         .settings = "ldapbinded=\"no\"\ndomainjoined=\"yes\"\n",
         .nsswitch = "passwd: files winbind ldap\nshadow: files winbind ldap\ngroup: files winbind ldap\n"
                     "hosts: files dns\n"},
        {.name = "neither", .settings = "domainjoined=\"no\"\n", .nsswitch = kPlain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset once per case and not once per run, so that the second run works on the output of
        // the first. A step that appended blindly would then give "files ldap winbind ldap
        // winbind".
        Appliance::WriteFile(kNsswitch, kPlain);
        Appliance::WriteFile(kSettings, c.settings);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateNsswitchConf()) << "run " << run;
            EXPECT_EQ(c.nsswitch, Appliance::ReadFile(kNsswitch)) << "run " << run;
        }
    }
}

TEST_F(NetStepTest, TheFirewallScriptLearnsTheDosServiceOnce)
{
    constexpr const char *kScript = "/usr/vexa/etc/rc.d/S01iptables.sh";
    // The script is split at the place where the new line belongs: DOS="fw_dos" goes between head
    // and tail, right after the PORTFW line, and $DOS is added inside the quotes of the services
    // line.
    const std::string head = "#!/bin/sh\nNAT=\"nat\"\nPORTFW=\"portfw\"\n";
    const std::string tail = "start() {\n\t\tservices=\"$NAT $NATTEST $FW $PORTFW\"\n}\n";
    Appliance::WriteFile(kScript, head + tail, 0755);
    const std::string converted = "#!/bin/sh\nNAT=\"nat\"\nPORTFW=\"portfw\"\nDOS=\"fw_dos\"\n"
                                  "start() {\n\t\tservices=\"$NAT $NATTEST $FW $PORTFW $DOS\"\n}\n";
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateIptablesScript()) << "run " << run;
        EXPECT_EQ(converted, Appliance::ReadFile(kScript)) << "run " << run;
    }
    struct stat st = {};
    ASSERT_EQ(0, stat(kScript, &st));
    // The rewritten script must keep its execute bits, or it could no longer be started directly.
    EXPECT_EQ(0755u, st.st_mode & 07777);

    // A script without the lines, or none at all, is no failure.
    Appliance::WriteFile(kScript, "#!/bin/sh\n");
    EXPECT_EQ(0, UpdateIptablesScript());
    EXPECT_EQ("#!/bin/sh\n", Appliance::ReadFile(kScript));
    unlink(kScript);
    EXPECT_EQ(0, UpdateIptablesScript());
    EXPECT_FALSE(Appliance::Exists(kScript));
}

TEST_F(NetStepTest, WifiModelsGetTheGuestBridgeOnTheNextSubnet)
{
    constexpr const char *kLbr0 = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
    constexpr const char *kGbr = "/etc/sysconfig/network-scripts/ifcfg-gbr";
    constexpr const char *kConf = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
    constexpr const char *kInfo = "/etc/dhcpd/dhcpd-gbr-gbr.info";
    const std::vector<std::string> all = {kGbr, kConf, kInfo};
    struct Case {
        const char *name;
        const char *defaults;
        const char *lbr0;
        const char *gbr;  // nullptr: none
        const char *info; // nullptr: none
        bool written;
        // The defaults serve the cases with written = false, which leave the loop body before
        // these two fields are used.
        const char *range = "";
        const char *enable = "";
    } cases[] = {
        {.name = "new guest network",
         .defaults = "support_pci_wifi=\"yes\"\n",
         .lbr0 = "IPADDR=10.0.0.1\nNETMASK=255.255.0.0\n",
         .gbr = nullptr,
         .info = nullptr,
         .written = true,
         .range = "dhcp-range=set:gbr,10.1.0.2,10.1.255.254,255.255.0.0,86400\n",
         .enable = "enable=\"no\"\n"},
        {.name = "server enabled before stays enabled",
         .defaults = "support_pci_wifi=\"yes\"\n",
         .lbr0 = "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n",
         .gbr = nullptr,
         .info = "enable=\"yes\"\n",
         .written = true,
         .range = "dhcp-range=set:gbr,192.168.2.2,192.168.2.254,255.255.255.0,86400\n",
         .enable = "enable=\"yes\"\n"},
        {.name = "model without Wi-Fi",
         .defaults = "support_pci_wifi=\"no\"\n",
         .lbr0 = "IPADDR=10.0.0.1\nNETMASK=255.255.0.0\n",
         .gbr = nullptr,
         .info = nullptr,
         .written = false},
        {.name = "bad mask",
         .defaults = "support_pci_wifi=\"yes\"\n",
         .lbr0 = "IPADDR=10.0.0.1\nNETMASK=255.0.255.0\n",
         .gbr = nullptr,
         .info = nullptr,
         .written = false},
        {.name = "no room for guests",
         .defaults = "support_pci_wifi=\"yes\"\n",
         .lbr0 = "IPADDR=10.0.0.1\nNETMASK=255.255.255.254\n",
         .gbr = nullptr,
         .info = nullptr,
         .written = false},
    };
    Appliance::MakeDirs("/etc.defaults");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An ifcfg-gbr left by the case before would turn a "new guest network" into an update of
        // an existing one, and a left .info file would carry its enable value over.
        for (const std::string &path : all) {
            unlink(path.c_str());
        }
        unlink((std::string(kGbr) + ".saved").c_str());
        Appliance::WriteFile(kDefaults, c.defaults);
        Appliance::WriteFile(kLbr0, c.lbr0);
        if (c.info) {
            Appliance::MakeDirs("/etc/dhcpd");
            Appliance::WriteFile(kInfo, c.info);
        }
        // Zero is expected in every case: a model without Wi-Fi or an unusable mask means that the
        // step writes no bridge, not that it fails.
        ASSERT_EQ(0, UpdateGuestNetBridge());
        const auto after = Files(all);
        if (!c.written) {
            EXPECT_EQ("<absent>", after.at(kGbr));
            EXPECT_EQ("<absent>", after.at(kConf));
            continue;
        }
        EXPECT_NE(std::string::npos, after.at(kConf).find(c.range)) << after.at(kConf);
        EXPECT_EQ(c.enable, after.at(kInfo));
        const std::string gbr = after.at(kGbr);
        // The address and mask are matched by key alone here.
        for (const char *line : {"IPADDR=", "NETMASK=", "TYPE=bridge", "PRIMARY=gwlan", "LOCAL_LAN=yes"}) {
            EXPECT_NE(std::string::npos, gbr.find(line)) << line << " in " << gbr;
        }
        // Both files are there now: a second run leaves them.
        ASSERT_EQ(0, UpdateGuestNetBridge());
        EXPECT_EQ(after, Files(all));
    }
}

TEST_F(NetStepTest, AnExistingGuestBridgeFileMovesToTheNewSubnet)
{
    constexpr const char *kGbr = "/etc/sysconfig/network-scripts/ifcfg-gbr";
    Appliance::WriteFile(kDefaults, "support_pci_wifi=\"yes\"\n");
    Appliance::WriteFile("/etc/sysconfig/network-scripts/ifcfg-lbr0", "IPADDR=192.168.1.1\nNETMASK=255.255.255.0\n");
    Appliance::WriteFile(kGbr, "DEVICE=gbr\nIPADDR=172.16.0.1\nNETMASK=255.255.0.0\n");
    // The second run must stay on 192.168.2.1. The new subnet is counted from lbr0, which does not
    // change, and not from the guest file, which would move one subnet further each time.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateGuestNetBridge());
        EXPECT_EQ("DEVICE=gbr\nIPADDR=192.168.2.1\nNETMASK=255.255.255.0\n", Appliance::ReadFile(kGbr));
        // The router offered to guests has to be the bridge's own new address, so the two files
        // must agree.
        EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/dhcpd/dhcpd-gbr-gbr.conf")
                                         .find("dhcp-option=tag:gbr,option:router,192.168.2.1\n"));
    }
}

} // namespace
