// DNS settings in the appliance: the static list, the mode, and the refresh
// of "/etc/resolv.conf" from the static list, the PPPoE file or the DHCP
// client's file, replaced through a new file so that it is never missing.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "net_fakes.h"
#include "vexa/dns.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

constexpr const char *kResolv = "/etc/resolv.conf";
// A staging file: a refresh in static mode takes it into the resolver file and removes it, so its
// absence means that there is nothing new to take.
constexpr const char *kStatic = "/etc/resolv.conf.static";
constexpr const char *kPppoe = "/etc/ppp/resolv.conf.pppoe";
constexpr const char *kDhcp = "/etc/dhcpc/resolv.conf";
constexpr const char *kSettings = "/etc/vexainfo.conf";
constexpr const char *kRelay = "/usr/vexa/etc/rc.d/S13vexarelayd.sh";

// Each test starts with one known server, settings without a DNS mode, and no running processes.
// The refusal tests compare against exactly these texts, so a change here must be made there too.
class DnsTest : public vexasim::ApplianceTest {
protected:
    DnsTest()
    {
        Appliance::MakeDirs("/etc/ppp");
        Appliance::MakeDirs("/etc/dhcpc");
        Appliance::MakeDirs("/usr/vexa/etc/rc.d");
        Appliance::WriteFile(kSettings, "hostname=\"nas\"\n");
        Appliance::WriteFile(kResolv, "nameserver\t192.168.1.1\n");
        // The daemon scripts the refresh tells of new servers.
        app.InstallFake(kRelay);
        app.InstallFake("/usr/vexa/etc/rc.d/S09DDNS.sh");
        nettest::InstallProcesses(app, {});
    }

    static vlibc::OwnedList List(std::initializer_list<const char *> servers)
    {
        // The owner frees the list when it goes out of scope; the tests lend it to the library
        // through get(). No servers give a list without entries, which one of the refusal cases
        // uses.
        vlibc::OwnedList list(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
        for (const char *server : servers) {
            VLIBCSzListPush(list.ptr(), server);
        }
        return list;
    }

    size_t RelayReloads() const { return app.Calls(kRelay).size(); }
};

TEST_F(DnsTest, StaticListBecomesTheResolverFile)
{
    const vlibc::OwnedList list = List({"8.8.8.8", "2001:db8::1"});
    ASSERT_EQ(0, VLIBNetDNSListSet(list.get()));
    // One line per server in list order, with a tab after the keyword.
    EXPECT_EQ("nameserver\t8.8.8.8\nnameserver\t2001:db8::1\n", Appliance::ReadFile(kResolv));
    // The mode is added to the settings, and the line that was there stays as it was.
    EXPECT_EQ("hostname=\"nas\"\ndns_mode=\"static\"\n", Appliance::ReadFile(kSettings));
    EXPECT_FALSE(Appliance::Exists(kStatic));
    EXPECT_FALSE(Appliance::Exists("/etc/resolv.conf.update"));
    struct stat st;
    ASSERT_EQ(0, stat(kResolv, &st));
    // The mask drops the file type and keeps the permission bits with set-id and sticky, so the
    // mode must be 0644 exactly: readable for all users, whose programs look up names through this
    // file.
    EXPECT_EQ(0644u, st.st_mode & 07777);
    // The network services were told to take the new servers.
    ASSERT_EQ(1u, RelayReloads());
    EXPECT_EQ(std::vector<std::string>{"hup"}, app.Calls(kRelay).back().args);

    // Later refreshes in static mode find no staging file and leave it.
    Appliance::WriteFile(kResolv, "nameserver\t10.1.1.1\n");
    EXPECT_EQ(0, VLIBNetDNSUpdate());
    EXPECT_EQ("nameserver\t10.1.1.1\n", Appliance::ReadFile(kResolv));

    // A single address goes the same way as a list, and replaces the earlier servers rather than
    // adding to them.
    ASSERT_EQ(0, VLIBNetDNSSet("9.9.9.9"));
    EXPECT_EQ("nameserver\t9.9.9.9\n", Appliance::ReadFile(kResolv));
}

TEST_F(DnsTest, ListsWithAnythingButAddressesAreRefused)
{
    struct Case {
        const char *name = {};
        vlibc::OwnedList list{};
    } cases[] = {
        {.name = "host name", .list = List({"8.8.8.8", "dns.example.com"})},
        {.name = "empty entry", .list = List({""})},
        {.name = "line break", .list = List({"8.8.8.8\nsearch evil"})},
        {.name = "empty list", .list = List({})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, or the code left by the case before would satisfy the check below.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBNetDNSListSet(c.list.get()));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ("nameserver\t192.168.1.1\n", Appliance::ReadFile(kResolv));
        EXPECT_EQ("hostname=\"nas\"\n", Appliance::ReadFile(kSettings));
        EXPECT_FALSE(Appliance::Exists(kStatic));
    }
    EXPECT_EQ(-1, VLIBNetDNSSet("dns.example.com"));
    EXPECT_EQ(-1, VLIBNetDNSSet(""));
    EXPECT_EQ(-1, VLIBNetDNSModeSet(nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szMode)=[0]"));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBNetDNSModeSet("manual"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // Checked again after the refused modes, which must not have written a dns_mode line. The zero
    // reloads below cover every refusal in this test.
    EXPECT_EQ("hostname=\"nas\"\n", Appliance::ReadFile(kSettings));
    EXPECT_EQ(0u, RelayReloads());
}

// The PPPoE file counts only while adsl-connect runs: the second case has the same settings and
// files as the first, and without that process falls back to DHCP. A DHCP file whose dhcpcd is
// gone is stale; it is deleted and the resolver file stays.
TEST_F(DnsTest, AutoModeTakesPppoeThenDhcp)
{
    struct Case {
        const char *name = {};
        const char *pppoeEnable = {};
        std::initializer_list<const char *> processes = {};
        bool pppoeFile = {};
        bool dhcpFile = {};
        std::string resolv = {};
        bool dhcpFileAfter = {};
    } cases[] = {
        {.name = "connected PPPoE wins over DHCP",
         .pppoeEnable = "yes",
         .processes = {"/sbin/dhcpcd eth0", "/bin/sh /usr/sbin/adsl-connect"},
         .pppoeFile = true,
         .dhcpFile = true,
         .resolv = "nameserver 172.16.0.1\n",
         .dhcpFileAfter = true},
        {.name = "PPPoE down: the DHCP client's file",
         .pppoeEnable = "yes",
         .processes = {"/sbin/dhcpcd eth0"},
         .pppoeFile = true,
         .dhcpFile = true,
         .resolv = "nameserver 10.0.0.53\n",
         .dhcpFileAfter = true},
        {.name = "DHCP file without its client is deleted",
         .pppoeEnable = "no",
         .processes = {},
         .pppoeFile = false,
         .dhcpFile = true,
         .resolv = "nameserver\t192.168.1.1\n",
         .dhcpFileAfter = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes these files, so all of them are set up anew. The two unlink calls may
        // find nothing, which does no harm.
        Appliance::WriteFile(kResolv, "nameserver\t192.168.1.1\n");
        Appliance::WriteFile(kSettings, std::string("dns_mode=\"auto\"\npppoe_enable=\"") + c.pppoeEnable + "\"\n");
        nettest::InstallProcesses(app, c.processes);
        unlink(kPppoe);
        unlink(kDhcp);
        if (c.pppoeFile) {
            Appliance::WriteFile(kPppoe, "nameserver 172.16.0.1\n");
        }
        if (c.dhcpFile) {
            Appliance::WriteFile(kDhcp, "nameserver 10.0.0.53\n");
        }
        EXPECT_EQ(0, VLIBNetDNSUpdate());
        // The sources use a space after "nameserver" and the starting file a tab, so the text also
        // shows that the chosen file was taken over unchanged, not written anew from its
        // addresses.
        EXPECT_EQ(c.resolv, Appliance::ReadFile(kResolv));
        EXPECT_EQ(c.dhcpFileAfter, Appliance::Exists(kDhcp));
    }
}

// The DHCP file holds the same text as the resolver file. ddnsd is listed as running, and there is
// no heartbeat pid file, so an attempt to hang up the daemon would leave "failed to hup" in the
// log.
TEST_F(DnsTest, SameServersTellNobody)
{
    Appliance::WriteFile(kSettings, "dns_mode=\"auto\"\n");
    Appliance::WriteFile(kDhcp, "nameserver\t192.168.1.1\n");
    nettest::InstallProcesses(app, {"/sbin/dhcpcd eth0", "/usr/vexa/sbin/ddnsd"});
    EXPECT_EQ(0, VLIBNetDNSUpdate());
    EXPECT_EQ(0u, RelayReloads());
    EXPECT_TRUE(app.Calls("/usr/vexa/etc/rc.d/S09DDNS.sh").empty());
    EXPECT_FALSE(app.Logged("failed to hup"));
}

// Resolvers of other processes read the file at any moment: it is replaced
// by a rename over it, never moved away first nor written in place.
TEST_F(DnsTest, ResolverFileIsNeverMissing)
{
    Appliance::WriteFile(kSettings, "dns_mode=\"static\"\n");
    Appliance::WriteFile(kStatic, "nameserver\t1.1.1.1\n");
    ASSERT_EQ(0, link(kResolv, "/etc/held"));
    // Non-blocking, so that the read loop below ends with -1 when the queue is empty instead of
    // waiting for more events.
    const vlibc::UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    // The folder is watched, not the file, because moves and deletions are told there by entry
    // name. The watch comes after all the preparation, so the queue holds only what the refresh
    // does.
    ASSERT_GE(inotify_add_watch(watch.get(), "/etc", IN_MOVED_FROM | IN_DELETE | IN_MOVED_TO | IN_CREATE), 0);

    ASSERT_EQ(0, VLIBNetDNSUpdate());

    std::vector<std::string> gone;
    bool replaced = false;
    // The buffer is read through inotify_event pointers and needs their alignment. One read can
    // return several events.
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(watch.get(), buf, sizeof(buf))) > 0;) {
        for (char *p = buf; p < buf + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // The kernel pads the name with null bytes and counts them in len, so the text ends by
            // itself. With a len of 0 there is no name to read.
            const std::string name = event->len ? event->name : "";
            // Either event means a moment without a resolver file. A rename over the file raises
            // only IN_MOVED_TO for this name.
            if (name == "resolv.conf" && (event->mask & (IN_MOVED_FROM | IN_DELETE))) {
                gone.push_back(name);
            }
            if (name == "resolv.conf" && (event->mask & IN_MOVED_TO)) {
                replaced = true;
            }
            // No event at all may carry this fixed name: the new file has to be prepared under
            // another one.
            if (name == "resolv.conf.update") {
                gone.push_back(name);
            }
            // Events vary in size; len already includes the padding, so this lands on the next
            // header.
            p += sizeof(inotify_event) + event->len;
        }
    }
    EXPECT_TRUE(gone.empty());
    EXPECT_TRUE(replaced);
    EXPECT_EQ("nameserver\t1.1.1.1\n", Appliance::ReadFile(kResolv));
    EXPECT_EQ("nameserver\t192.168.1.1\n", Appliance::ReadFile("/etc/held"));
}

TEST_F(DnsTest, FailedReplacementKeepsTheOldFileAndDropsTheList)
{
    // A folder with something in it takes the file's place: a file cannot be renamed over it, and
    // it cannot be removed as an empty folder could. This makes the replacement fail without
    // touching permissions.
    unlink(kResolv);
    Appliance::MakeDirs(kResolv);
    Appliance::WriteFile(std::string(kResolv) + "/keep", "x");
    Appliance::WriteFile(kSettings, "dns_mode=\"static\"\n");
    Appliance::WriteFile(kStatic, "nameserver\t1.1.1.1\n");
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBNetDNSUpdate());
    EXPECT_EQ(VEXA_ERR_DNS_COPY, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("copy /etc/resolv.conf form /etc/resolv.conf.static failed"));
    EXPECT_EQ("x", Appliance::ReadFile(std::string(kResolv) + "/keep"));
    // The staged list is dropped even on failure, so a later refresh does not take it up again.
    EXPECT_FALSE(Appliance::Exists(kStatic));
    EXPECT_EQ(0u, RelayReloads());
}

} // namespace
