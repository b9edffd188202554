// Network interfaces: the enumeration of the appliance's own interfaces
// (made for real in its network namespace: veth pairs, a bridge, a tun
// device), the bond and VLAN devices this kernel cannot make (the platform's
// model), the heartbeat interface of high availability, the IP
// configuration files, the host name and the counters.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "vexa/closed_libs.h"
#include "vexa/net.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;

// Drives the network library against interfaces that really exist in the appliance's network
// namespace, or that the platform's model describes where the kernel cannot make them. The fixture
// mounts sysfs and offers helpers that create links and write interface, lease and model files.
// Tests call the library on that state and compare lists, records, return values, error codes and
// log lines. Interfaces and files must be in place before the call that reads them, and loops over
// cases remove what an earlier row left. Names returned in lists are sorted first where their
// order is not under test.
std::vector<std::string> Names(const VEXA_NET_IF_INFO *info, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(info[i].ifname);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An appliance whose network namespace gets interfaces made by `ip`, with
// the kernel's sysfs view of them at "/sys/class/net" (bridge ports are known
// by their "brport" folder there).
class NetTest : public ::testing::Test {
protected:
    // The member app is built before this body runs, although it is declared last, so the folders
    // and mounts below land in the appliance.
    NetTest()
    {
        Appliance::MakeDirs("/.vexasim/sysfs");
        // A sysfs mount shows the interfaces of the network namespace it is made from, so a fresh
        // one is needed to see those the tests create.
        EXPECT_EQ(0, mount("sysfs", "/.vexasim/sysfs", "sysfs", 0, nullptr)) << strerror(errno);
        // Entries in class/net are symbolic links into devices, so both folders are needed for
        // them to resolve. The rest of /sys stays made of plain folders, where tests can create
        // the module and model entries that a full sysfs mount would not let them make.
        for (const char *dir : {"class/net", "devices"}) {
            const std::string target = std::string("/sys/") + dir;
            Appliance::MakeDirs(target);
            EXPECT_EQ(0,
                      mount((std::string("/.vexasim/sysfs/") + dir).c_str(), target.c_str(), nullptr, MS_BIND, nullptr))
                << strerror(errno);
        }
    }

    void Ip(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{"/sbin/ip"};
        argv.insert(argv.end(), args.begin(), args.end());
        const vexasim::RunResult r = app.Run(argv);
        // An ASSERT in a helper returns from the helper only. If ip fails, the test is marked as
        // failed but its body goes on.
        ASSERT_EQ(0, r.status) << "ip failed: " << r.err;
    }
    // A veth pair, both ends up.
    void VethPair(const std::string &a, const std::string &b)
    {
        Ip({"link", "add", a, "type", "veth", "peer", "name", b});
        // A veth end has a carrier only while its peer is up too, so both ends are raised for the
        // link to count as running.
        Ip({"link", "set", a, "up"});
        Ip({"link", "set", b, "up"});
    }
    // Sets one attribute of an interface in the platform's model, such as its flags or the real
    // device under a VLAN. The interface itself must still be made with ip.
    static void Model(const std::string &ifname, const std::string &attr, const std::string &value)
    {
        Appliance::MakeDirs("/sys/kernel/netif_model/" + ifname);
        Appliance::WriteFile("/sys/kernel/netif_model/" + ifname + "/" + attr, value + "\n");
    }
    // The folder alone stands for the loaded module; removing it again is how a test unloads it.
    static void VlanModuleLoaded() { Appliance::MakeDirs("/sys/module/8021q"); }
    static void StaticConfig(const std::string &ifname, const std::string &text)
    {
        Appliance::MakeDirs("/etc/sysconfig/network-scripts");
        Appliance::WriteFile("/etc/sysconfig/network-scripts/ifcfg-" + ifname, text);
    }
    static void DhcpInfo(const std::string &ifname, const std::string &text)
    {
        Appliance::MakeDirs("/etc/dhcpc");
        Appliance::WriteFile("/etc/dhcpc/dhcpcd-" + ifname + ".info", text);
    }

    // Returns the sorted names for one view. A failed call is reported by the expectation and then
    // gives an empty list, so the comparison in the caller still runs.
    std::vector<std::string> List(int type)
    {
        VEXA_NET_IF_INFO info[VEXA_NET_MAX_IF];
        const int count = VLIBNetGetInterfaceInfo(info, VEXA_NET_MAX_IF, type);
        EXPECT_GE(count, 0);
        return Names(info, std::max(count, 0));
    }

    Appliance app;
};

using StringList = std::vector<std::string>;

TEST_F(NetTest, ListsInterfacesThatAreUpWithoutBridgePortsOrPointToPoint)
{
    // From here on eth0 is an ordinary interface, while eth1 becomes a port of br0 and must vanish
    // from the list although it is up.
    VethPair("eth0", "eth1");
    Ip({"link", "set", "eth0", "address", "00:11:32:aa:bb:cc"});
    // The prefix of 23 bits is what the record must later show as the netmask 255.255.254.0.
    Ip({"addr", "add", "192.168.5.7/23", "dev", "eth0"});
    Ip({"link", "add", "br0", "type", "bridge"});
    Ip({"link", "set", "eth1", "master", "br0"});
    Ip({"link", "set", "br0", "up"});
    Appliance::MakeDirs("/dev/net");
    // Character device 10, 200 is the kernel's tun driver. The node must exist before ip can
    // create tun0.
    ASSERT_EQ(0, mknod("/dev/net/tun", S_IFCHR | 0666, makedev(10, 200)));
    Ip({"tuntap", "add", "dev", "tun0", "mode", "tun"});
    // A tun device is point-to-point, so raising it makes that property, not a down state, the
    // reason it is left out.
    Ip({"link", "set", "tun0", "up"});
    // A pair left down is no interface of the list either.
    Ip({"link", "add", "eth2", "type", "veth", "peer", "name", "eth3"});

    // With no bond and no VLAN device present, the three views must agree.
    for (int type : {VEXA_NET_IF_PHYSICAL, VEXA_NET_IF_LOGICAL, VEXA_NET_IF_ALL}) {
        SCOPED_TRACE(type);
        VEXA_NET_IF_INFO info[VEXA_NET_MAX_IF];
        // The filler shows which fields the call writes: the empty address of br0 cannot come from
        // memory that was zero beforehand.
        memset(info, 0x5A, sizeof(info));
        const int count = VLIBNetGetInterfaceInfo(info, VEXA_NET_MAX_IF, type);
        ASSERT_EQ(2, count);
        EXPECT_EQ((StringList{"br0", "eth0"}), Names(info, count));
        // The record is found by name, so this check does not depend on the order of the list.
        const VEXA_NET_IF_INFO &eth0 = strcmp(info[0].ifname, "eth0") == 0 ? info[0] : info[1];
        const unsigned char mac[6] = {0x00, 0x11, 0x32, 0xaa, 0xbb, 0xcc};
        EXPECT_EQ(0, memcmp(mac, eth0.mac, sizeof(mac)));
        EXPECT_STREQ("192.168.5.7", eth0.ip);
        EXPECT_STREQ("255.255.254.0", eth0.netmask);
        EXPECT_EQ(VEXA_NET_LINK_RUNNING, eth0.link);
        // In Linux's interface flags 0x1 means up and 0x40 means running.
        EXPECT_TRUE(eth0.flags & 0x1);
        EXPECT_TRUE(eth0.flags & 0x40);
        const VEXA_NET_IF_INFO &br0 = &eth0 == &info[0] ? info[1] : info[0];
        EXPECT_STREQ("", br0.ip) << "a bridge without an address has none to report";
    }
    // Counting only, and a capacity smaller than the list.
    EXPECT_EQ(2, VLIBNetGetInterfaceInfo(nullptr, VEXA_NET_MAX_IF, VEXA_NET_IF_ALL));
    VEXA_NET_IF_INFO one[1];
    // The return value is the number of records written, not the number that exist, so a full
    // buffer may mean that more were left out.
    EXPECT_EQ(1, VLIBNetGetInterfaceInfo(one, 1, VEXA_NET_IF_ALL));
    EXPECT_STREQ("br0", one[0].ifname);

    // One interface's details: up, down, unknown, and a name no interface
    // can have.
    VEXA_NET_IF_INFO rec;
    // The result is 1 for an interface that is up, 0 for one that is down and -1 on failure. With
    // a null third argument no IP configuration is asked for, so the missing interface file does
    // not matter here.
    EXPECT_EQ(1, VLIBNetGetIfInfo("eth0", &rec, nullptr));
    EXPECT_STREQ("192.168.5.7", rec.ip);
    EXPECT_STREQ("255.255.254.0", rec.netmask);
    EXPECT_EQ(0, VLIBNetGetIfInfo("eth2", &rec, nullptr));
    EXPECT_EQ(0, rec.link);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBNetGetIfInfo("eth9", &rec, nullptr));
    EXPECT_EQ(VEXA_ERR_NET_IF_QUERY, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    // The name has 16 characters, while Linux allows 15 and the terminator. It is refused as a bad
    // argument, unlike eth9, whose query fails.
    EXPECT_EQ(-1, VLIBNetGetIfInfo("sixteen-chars-xx", &rec, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    EXPECT_EQ(1, VLIBNetIsBridgePort("eth1"));
    EXPECT_EQ(0, VLIBNetIsBridgePort("eth0"));
    // A name with a slash is answered with 0, though its last part names a real port.
    EXPECT_EQ(0, VLIBNetIsBridgePort("../eth1"));
    EXPECT_EQ(1, VLIBNetIsDevTypeMatch("eth0", VEXA_NET_IF_LOGICAL));
    // Being up is not enough to match a view: the tun device and the bridge port match none, just
    // as the enumeration omits them.
    EXPECT_EQ(0, VLIBNetIsDevTypeMatch("tun0", VEXA_NET_IF_ALL));
    EXPECT_EQ(0, VLIBNetIsDevTypeMatch("eth1", VEXA_NET_IF_ALL));
}

TEST_F(NetTest, BondsAndVlanDevicesShapeEachView)
{
    // bond0 stands for a bond master with eth2 as its slave; eth0.5 for a
    // VLAN device on eth0: this kernel makes neither, the model says so.
    VethPair("eth0", "eth1");
    VethPair("eth2", "eth3");
    // To the kernel these are two ends of an ordinary veth pair; only the model entries below make
    // them a bond master and a VLAN device.
    VethPair("bond0", "eth0.5");
    // 0x400 and 0x800 are Linux's master and slave flags, which tie bond0 and eth2 to their roles.
    Model("bond0", "flags", "0x400");
    Model("eth2", "flags", "0x800");
    Model("eth0.5", "real_dev", "eth0");

    // The physical view drops bond0 and eth0.5. The logical view drops the slave eth2 and also
    // eth0, because a VLAN device sits on it. Without the 8021q module eth0.5 counts as an
    // ordinary interface, so it joins the physical view and eth0 returns to the logical one.
    struct Case {
        const char *name = {};
        bool vlanLoaded = {};
        int type = {};
        StringList expect = {};
    } cases[] = {
        {.name = "physical",
         .vlanLoaded = true,
         .type = VEXA_NET_IF_PHYSICAL,
         .expect = {"eth0", "eth1", "eth2", "eth3"}},
        {.name = "logical",
         .vlanLoaded = true,
         .type = VEXA_NET_IF_LOGICAL,
         .expect = {"bond0", "eth0.5", "eth1", "eth3"}},
        {.name = "all",
         .vlanLoaded = true,
         .type = VEXA_NET_IF_ALL,
         .expect = {"bond0", "eth0", "eth0.5", "eth1", "eth2", "eth3"}},
        {.name = "physical without 8021q",
         .vlanLoaded = false,
         .type = VEXA_NET_IF_PHYSICAL,
         .expect = {"eth0", "eth0.5", "eth1", "eth2", "eth3"}},
        {.name = "logical without 8021q",
         .vlanLoaded = false,
         .type = VEXA_NET_IF_LOGICAL,
         .expect = {"bond0", "eth0", "eth0.5", "eth1", "eth3"}},
        {.name = "any type above the known ones",
         .vlanLoaded = true,
         .type = 8,
         .expect = {"bond0", "eth0", "eth0.5", "eth1", "eth2", "eth3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The module state is reset for each row. On the first one there is no folder yet and the
        // failing call does no harm.
        rmdir("/sys/module/8021q");
        if (c.vlanLoaded) {
            VlanModuleLoaded();
        }
        EXPECT_EQ(c.expect, List(c.type));
    }

    // A bond slave has its flags and addresses, but no IP configuration of
    // its own; any other interface needs its interface file.
    VEXA_NET_IF_INFO rec;
    VEXA_NET_INFO net;
    // No interface file exists for eth2, yet the call succeeds because it is a bond slave. The
    // same call for eth3 fails until its file is written.
    EXPECT_EQ(1, VLIBNetGetIfInfo("eth2", &rec, &net));
    EXPECT_TRUE(rec.flags & 0x800);
    EXPECT_STREQ("eth2", net.ifname);
    EXPECT_EQ(1, net.link);
    EXPECT_STREQ("", net.ip);
    EXPECT_EQ(-1, VLIBNetGetIfInfo("eth3", &rec, &net));
    StaticConfig("eth3", "BOOTPROTO=static\nIPADDR=10.1.2.3\nNETMASK=255.0.0.0\n");
    // The record is optional as well: a null one is accepted when only the IP configuration is
    // wanted.
    EXPECT_EQ(1, VLIBNetGetIfInfo("eth3", nullptr, &net));
    EXPECT_STREQ("10.1.2.3", net.ip);
    EXPECT_STREQ("255.0.0.0", net.netmask);
    EXPECT_EQ(VEXA_NET_TYPE_STATIC, net.type);
}

TEST_F(NetTest, VlanRealDevicesOutnumberingTheListAreRefused)
{
    // Two VLAN devices are down, so the list holds one interface but two
    // real devices were recorded: the list comes back as it was.
    VethPair("eth0", "eth1");
    Ip({"link", "set", "eth1", "down"});
    // Neither end is raised, so both VLAN devices stay out of the list while the model still names
    // a real device for each.
    Ip({"link", "add", "eth0.5", "type", "veth", "peer", "name", "eth1.5"});
    Model("eth0.5", "real_dev", "eth0");
    Model("eth1.5", "real_dev", "eth1");
    VlanModuleLoaded();
    VLIBCErrorCodeSet(0);
    // The logical view would normally drop eth0 as a real device. Here two real devices, eth0 and
    // eth1, stand against a list of one, so eth0 stays. The call still returns a count and reports
    // the mismatch through the error code alone.
    EXPECT_EQ(StringList{"eth0"}, List(VEXA_NET_IF_LOGICAL));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(NetTest, HeartbeatInterfaceLeftOutWhileHighAvailabilityRuns)
{
    VethPair("eth0", "eth1");
    // The running marker is enough without any settings, and the not-running marker wins over
    // runha. Without the library the heartbeat interface cannot be learned: the failure is logged
    // and eth1 stays in the list instead of the whole call failing.
    struct Case {
        const char *name = {};
        const char *marker = {}; // "/tmp/.ha.running", "/tmp/.ha.not.running" or none
        const char *settings = {};
        bool library = {};
        int type = {};
        bool listed = {};
        bool logged = {};
    } cases[] = {
        {.name = "running",
         .marker = "/tmp/.ha.running",
         .library = true,
         .type = VEXA_NET_IF_LOGICAL,
         .listed = false},
        {.name = "running, kept",
         .marker = "/tmp/.ha.running",
         .library = true,
         .type = VEXA_NET_IF_LOGICAL | VEXA_NET_IF_KEEP_HEARTBEAT,
         .listed = true},
        {.name = "running by the settings",
         .settings = "runha=\"yes\"\n",
         .library = true,
         .type = VEXA_NET_IF_ALL,
         .listed = false},
        {.name = "marked as not running",
         .marker = "/tmp/.ha.not.running",
         .settings = "runha=\"yes\"\n",
         .library = true,
         .type = VEXA_NET_IF_LOGICAL,
         .listed = true},
        {.name = "not supported", .library = true, .type = VEXA_NET_IF_LOGICAL, .listed = true},
        {.name = "library missing",
         .marker = "/tmp/.ha.running",
         .library = false,
         .type = VEXA_NET_IF_LOGICAL,
         .listed = true,
         .logged = true},
    };
    vexasim::closedlib::SetHaAnswer("HAGetHeartbeatIF.out", "eth1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Markers and library are removed before each row, so a row sees only what it asks for.
        unlink("/tmp/.ha.running");
        unlink("/tmp/.ha.not.running");
        unlink(kHaLibraryPath);
        if (c.marker) {
            Appliance::WriteFile(c.marker, "");
        }
        // Support is declared only for rows that bring settings, so the rows relying on a marker
        // alone run without it.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.settings ? "support_ha=\"yes\"\n" : "");
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings ? c.settings : "");
        if (c.library) {
            vexasim::closedlib::InstallHaLibrary();
        }
        // The log is cleared after the setup and before the call, so the message checked below
        // belongs to this row.
        app.ClearLog();
        const StringList names = List(c.type);
        EXPECT_EQ(c.listed, std::count(names.begin(), names.end(), "eth1") == 1);
        // Interface eth0 must remain in every row, so leaving out the heartbeat interface cannot
        // pass by losing other entries.
        EXPECT_EQ(1, std::count(names.begin(), names.end(), "eth0"));
        EXPECT_EQ(c.logged, app.Logged("Failed to get heartbeat interface."));
    }
}

TEST_F(NetTest, EnumerationRefusesBadTypesAndCapacities)
{
    struct Case {
        // The first two rows have a usable capacity and a bad type, the third a good type and a
        // negative capacity, so each check is hit on its own.
        int capacity = {};
        int type = {};
    } cases[] = {{.capacity = 32, .type = 0}, {.capacity = 32, .type = 4}, {.capacity = -1, .type = 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        VLIBCErrorCodeSet(0);
        VEXA_NET_IF_INFO info[VEXA_NET_MAX_IF];
        EXPECT_EQ(-1, VLIBNetGetInterfaceInfo(info, c.capacity, c.type));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
}

TEST_F(NetTest, IpConfigurationFromTheStaticOrDhcpFile)
{
    struct Case {
        const char *name = {};
        const char *ifcfg = {};
        const char *dhcpInfo = {}; // nullptr: the DHCP client wrote none
        int ret = {};
        int type = {};
        const char *ip = {};
        const char *netmask = {};
    } cases[] = {
        {.name = "static",
         .ifcfg = "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.5.7\nNETMASK=255.255.254.0\n",
         .ret = 0,
         .type = VEXA_NET_TYPE_STATIC,
         .ip = "192.168.5.7",
         .netmask = "255.255.254.0"},
        {.name = "dhcp",
         .ifcfg = "BOOTPROTO=dhcp\nIPADDR=1.1.1.1\nNETMASK=255.0.0.0\n",
         .dhcpInfo = "IPADDR=10.0.0.9\nNETMASK=255.255.255.0\n",
         .ret = 0,
         .type = VEXA_NET_TYPE_DHCP,
         .ip = "10.0.0.9",
         .netmask = "255.255.255.0"},
        {.name = "static without netmask",
         .ifcfg = "BOOTPROTO=static\nIPADDR=192.168.5.7\n",
         .ret = -1,
         .type = VEXA_NET_TYPE_STATIC,
         .ip = "",
         .netmask = ""},
        {.name = "dhcp without address",
         .ifcfg = "BOOTPROTO=dhcp\n",
         .dhcpInfo = "NETMASK=255.255.255.0\n",
         .ret = -1,
         .type = VEXA_NET_TYPE_DHCP,
         .ip = "",
         .netmask = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StaticConfig("eth0", c.ifcfg);
        // A lease left by the row before would otherwise be read by a row that has none.
        unlink("/etc/dhcpc/dhcpcd-eth0.info");
        if (c.dhcpInfo) {
            DhcpInfo("eth0", c.dhcpInfo);
        }
        VEXA_NET_INFO net;
        memset(&net, 0x5A, sizeof(net));
        // The filler has no terminator. Setting the last byte keeps the string comparison inside
        // the buffer even if the call never touched it.
        net.ip[sizeof(net.ip) - 1] = '\0';
        EXPECT_EQ(c.ret, VLIBNetGetIfIPConfig("eth0", &net));
        EXPECT_EQ(c.type, net.type);
        EXPECT_STREQ(c.ip, net.ip);
        // On failure only the address is checked; the netmask may still hold the filler, which has
        // no end.
        if (c.ret == 0) {
            EXPECT_STREQ(c.netmask, net.netmask);
        }
    }

    VEXA_NET_INFO net;
    app.ClearLog();
    EXPECT_EQ(-1, VLIBNetGetIfIPConfig(nullptr, &net));
    // The log text is compared as it is written, spelling included, and the two null checks word
    // their messages differently.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szIfname)=[0]"));
    EXPECT_EQ(-1, VLIBNetGetIfIPConfig("eth0", nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != pNetInfo)=[0]"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(NetTest, DhcpInterfaceWithoutLeaseHasNoAddressAfterThreeChecks)
{
    StaticConfig("eth0", "BOOTPROTO=dhcp\n");
    VEXA_NET_INFO net;
    memset(&net, 0x5A, sizeof(net));
    const auto start = std::chrono::steady_clock::now();
    // A missing lease file is not an error: the call returns 0 with an empty address. A lease file
    // that exists but lacks an address fails with -1.
    EXPECT_EQ(0, VLIBNetGetIfIPConfig("eth0", &net));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Three checks with about a second between them take roughly 2 seconds. The lower bound leaves
    // 100 milliseconds for rounding, the upper one room for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(4));
    EXPECT_EQ(VEXA_NET_TYPE_DHCP, net.type);
    EXPECT_STREQ("", net.ip);
    EXPECT_STREQ("", net.netmask);
}

TEST_F(NetTest, DhcpQuestionCompletesAnInterfaceFileOnlyUnderTheExclusiveLock)
{
    const std::string file = "/etc/sysconfig/network-scripts/ifcfg-eth0";
    // Only the exact word dhcp gives 1; the upper-case DHCP counts as not DHCP. A missing key is
    // answered as static and written to the file, which needs the exclusive lock. A missing file
    // is not created.
    struct Case {
        const char *name = {};
        const char *before = {}; // nullptr: no interface file
        bool holdShared = {};    // the caller holds lock_host shared, as the IP configuration read does
        int ret = {};
        const char *after = {}; // nullptr: still no file
    } cases[] = {
        {.name = "dhcp", .before = "BOOTPROTO=\"dhcp\"\n", .ret = 1, .after = "BOOTPROTO=\"dhcp\"\n"},
        {.name = "static", .before = "BOOTPROTO=static\n", .ret = 0, .after = "BOOTPROTO=static\n"},
        {.name = "other", .before = "BOOTPROTO=DHCP\n", .ret = 0, .after = "BOOTPROTO=DHCP\n"},
        {.name = "key missing",
         .before = "DEVICE=eth0\nIPADDR=10.0.0.2\n",
         .ret = 0,
         .after = "DEVICE=eth0\nIPADDR=10.0.0.2\nBOOTPROTO=static\n"},
        {.name = "key missing, lock held shared",
         .before = "DEVICE=eth0\n",
         .holdShared = true,
         .ret = 0,
         .after = "DEVICE=eth0\n"},
        {.name = "no file", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(file.c_str());
        if (c.before) {
            StaticConfig("eth0", c.before);
        }
        if (c.holdShared) {
            // While this shared lock is held the exclusive one cannot be had, so the question is
            // still answered but the file stays as it was.
            ASSERT_EQ(0, VLIBCFileLock(VLIBC_LOCK_HOST | VLIBC_LOCK_SH, 0));
        }
        // An error set beforehand must still be there after the call, which shows that the failed
        // lock attempt leaves no trace.
        VLIBCErrorSet(VLIBC_ERR_NOT_FOUND, "caller.cpp", 7);
        EXPECT_EQ(c.ret, BlVEXALnxIsDHCP("eth0"));
        if (c.holdShared) {
            EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet())
                << "the lock that was not had is no error of the caller";
            EXPECT_EQ(0, VLIBCFileUnlock(VLIBC_LOCK_HOST));
        }
        if (c.after) {
            EXPECT_EQ(c.after, Appliance::ReadFile(file));
        } else {
            EXPECT_FALSE(Appliance::Exists(file));
        }
    }

    // A name that would lead out of the folder is refused, and nothing is
    // made outside it.
    Appliance::MakeDirs("/etc/sysconfig/network-scripts");
    for (const char *name : {"", "../../x", "a/b", "..", "eth0-with-too-long"}) {
        SCOPED_TRACE(name);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(0, BlVEXALnxIsDHCP(name));
        // The answer 0 also means not DHCP, so the error code is what marks the name as refused.
        // The last name has 18 characters, more than an interface name can hold.
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    EXPECT_FALSE(Appliance::Exists("/etc/x"));
}

TEST_F(NetTest, CardByPositionOrByConfiguredAddress)
{
    VethPair("eth0", "eth1");
    StaticConfig("eth0", "BOOTPROTO=static\nIPADDR=192.168.5.7\nNETMASK=255.255.254.0\n");
    StaticConfig("eth1", "BOOTPROTO=static\nIPADDR=10.0.0.2\nNETMASK=255.0.0.0\n");
    Ip({"link", "set", "eth1", "address", "00:11:32:00:00:02"});

    struct Case {
        const char *name = {};
        int index = {};
        const char *ip = {};
        int ret = {};
        const char *ifname = {};
    } cases[] = {
        {.name = "first", .index = 0, .ret = 1, .ifname = "eth0"},
        {.name = "second", .index = 1, .ret = 1, .ifname = "eth1"},
        {.name = "past the list", .index = 2, .ret = 0},
        {.name = "by address", .index = -1, .ip = "10.0.0.2", .ret = 1, .ifname = "eth1"},
        {.name = "unknown address", .index = -1, .ip = "10.0.0.3", .ret = 0},
        {.name = "address with an index past the list", .index = 5, .ip = "10.0.0.2", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VEXA_NET_INFO net;
        EXPECT_EQ(c.ret, VEXANetGetCard1(c.index, c.ip, &net));
        // The record is not initialised, so it is read only when a card was found.
        if (c.ret == 1) {
            EXPECT_STREQ(c.ifname, net.ifname);
            EXPECT_EQ(1, net.link);
            EXPECT_EQ(VEXA_NET_TYPE_STATIC, net.type);
        }
    }
    VEXA_NET_INFO net;
    ASSERT_EQ(1, VEXANetGetCard1(-1, "10.0.0.2", &net));
    const unsigned char mac[6] = {0x00, 0x11, 0x32, 0x00, 0x00, 0x02};
    EXPECT_EQ(0, memcmp(mac, net.mac, sizeof(mac)));
    EXPECT_STREQ("255.0.0.0", net.netmask);

    VLIBCErrorCodeSet(0);
    // Index 32 is refused as a bad argument, whereas 2 and 5, merely past the end of the list,
    // give 0.
    EXPECT_EQ(-1, VEXANetGetCard1(32, nullptr, &net));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXANetGetCard1(0, nullptr, nullptr));
}

TEST_F(NetTest, NoInterfaceIsLogged)
{
    VEXA_NET_INFO net;
    // No link was made, and the loopback interface does not count, so the list is empty.
    EXPECT_EQ(0, VEXANetGetCard1(0, nullptr, &net));
    // The message is checked in two pieces, leaving open what is logged between the brackets.
    EXPECT_TRUE(app.Logged("VEXANetGetCard1("));
    EXPECT_TRUE(app.Logged("): No interface."));
}

TEST_F(NetTest, ConfiguredAddressOfAListedInterface)
{
    VethPair("eth0", "eth1");
    // Lowering eth1 takes the carrier from eth0 as well, but eth0 itself stays up and so stays
    // listed.
    Ip({"link", "set", "eth1", "down"});
    // There is no netmask here, and the call still succeeds: it needs the address alone, unlike
    // the full IP configuration read.
    StaticConfig("eth0", "BOOTPROTO=static\nIPADDR=192.168.5.7\n");
    StaticConfig("eth1", "BOOTPROTO=static\nIPADDR=10.0.0.2\n");
    char ip[VEXA_NET_IP_SIZE] = "x";
    EXPECT_EQ(1, VEXAILnxGetIP("eth0", ip, sizeof(ip)));
    EXPECT_STREQ("192.168.5.7", ip);
    // The filler is put back so that the empty string below proves the call cleared the buffer.
    strcpy(ip, "x");
    EXPECT_EQ(0, VEXAILnxGetIP("eth1", ip, sizeof(ip))) << "a down interface is not in the list";
    EXPECT_STREQ("", ip);

    StaticConfig("eth0", "BOOTPROTO=dhcp\n");
    DhcpInfo("eth0", "IPADDR=10.9.9.9\n");
    EXPECT_EQ(1, VEXAILnxGetIP("eth0", ip, sizeof(ip)));
    EXPECT_STREQ("10.9.9.9", ip);

    // The lease now exists without an address, which is a failure and not the 0 given for an
    // interface outside the list.
    DhcpInfo("eth0", "NETMASK=255.0.0.0\n");
    app.ClearLog();
    EXPECT_EQ(-1, VEXAILnxGetIP("eth0", ip, sizeof(ip)));
    EXPECT_STREQ("", ip);
    EXPECT_TRUE(app.Logged("Failed to VLIBCFileGetKeyValue(IPADDR) vexaerr=[0x2000]"));
}

TEST_F(NetTest, ShortHostName)
{
    // The name is cut at the first dot. If nothing stands before it, as in .local, the result is 0
    // with an empty string, the same as for no name at all.
    struct Case {
        const char *hostname = {};
        int ret = {};
        const char *expect = {};
    } cases[] = {
        {.hostname = "nas-01.example.com", .ret = 1, .expect = "nas-01"},
        {.hostname = "nas", .ret = 1, .expect = "nas"},
        {.hostname = "", .ret = 0, .expect = ""},
        {.hostname = ".local", .ret = 0, .expect = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hostname);
        ASSERT_EQ(0, sethostname(c.hostname, strlen(c.hostname)));
        char name[VEXA_NET_HOSTNAME_SIZE] = "x";
        EXPECT_EQ(c.ret, VEXALnxGetHostname(name));
        EXPECT_STREQ(c.expect, name);
    }
    // The kernel's longest name, 64 characters, does not fit with its end.
    const std::string longest(64, 'n');
    ASSERT_EQ(0, sethostname(longest.c_str(), longest.size()));
    char name[VEXA_NET_HOSTNAME_SIZE];
    VLIBCErrorCodeSet(0);
    // A name that does not fit is refused as a whole; a shortened one could be mistaken for
    // another host.
    EXPECT_EQ(-1, VEXALnxGetHostname(name));
    EXPECT_EQ(VEXA_ERR_NET_HOSTNAME, VLIBCErrorCodeGet());
}

TEST_F(NetTest, CountersOfTheKernelSortedByName)
{
    // The ends are named in reverse, so creation order would not give the sorted rows expected
    // below.
    VethPair("eth1", "eth0");
    VEXA_NET_STAT *table = VLIBNetStatInit(VEXA_NET_MAX_IF);
    ASSERT_NE(nullptr, table);
    const int rows = VLIBNetStatGetAll(table, VEXA_NET_MAX_IF);
    // The counters include the loopback interface, which the interface list leaves out, hence 3
    // rows for one veth pair.
    ASSERT_EQ(3, rows);
    EXPECT_STREQ("eth0", table[0].name);
    EXPECT_STREQ("eth1", table[1].name);
    EXPECT_STREQ("lo", table[2].name);
    for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(1, table[i].valid);
    }
    // The limit passed in governs the number of rows, even though the table has room for more.
    EXPECT_EQ(2, VLIBNetStatGetAll(table, 2)) << "no more rows than asked";
    VLIBNetStatFree(table);

    app.ClearLog();
    VLIBCErrorCodeSet(0);
    // A table of zero rows is refused with a null pointer, so there is nothing to free afterwards.
    EXPECT_EQ(nullptr, VLIBNetStatInit(0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Invaild Argument (0 != nItem)=[0]"));
}

} // namespace
