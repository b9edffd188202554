// Reachability and name resolution in the appliance's own network (only
// "lo"): real listening and refusing ports, the resolver on the
// appliance's "/etc/hosts", and the NetBIOS fallback through a recording
// fake of "/usr/vexa/bin/nmblookup".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "net_fakes.h"
#include "vexa/netprobe.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

constexpr const char *kNmblookup = "/usr/vexa/bin/nmblookup";

// A TCP port on 127.0.0.1: listening, or bound and closed again (refused).
class Port {
public:
    // The port in the address is left at 0, which makes the kernel pick a free one; getsockname
    // then tells which. No fixed number can therefore collide with another program.
    explicit Port(bool listening) : sock_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(in);
        if (bind(sock_.get(), reinterpret_cast<sockaddr *>(&in), sizeof(in)) != 0 ||
            getsockname(sock_.get(), reinterpret_cast<sockaddr *>(&in), &len) != 0) {
            // Leaves port_ at 0 on failure, which is why tests can assert that Number() is not 0.
            return;
        }
        port_ = ntohs(in.sin_port);
        if (listening) {
            // The kernel completes connections into this queue by itself, so clients connect
            // although nothing here calls accept.
            listen(sock_.get(), 8);
        } else {
            // Closing frees the port but its number stays known. With no listener on it, a
            // connection is refused at once instead of running into the timeout.
            sock_.reset();
        }
    }
    int Number() const { return port_; }

private:
    // Owns the socket for the life of the Port, so a listening Port has to outlive the calls that
    // are to reach it.
    vlibc::UniqueFd sock_;
    int port_ = 0;
};

class NetprobeTest : public vexasim::ApplianceTest {
protected:
    NetprobeTest()
    {
        // The resolver knows only the hosts file: names that are not in it
        // are unknown at once.
        Appliance::WriteFile("/etc/nsswitch.conf", "hosts: files\n");
        Appliance::WriteFile("/etc/host.conf", "multi on\n");
        // nas.lan has one address and dual has one of each family; fileserver is missing on
        // purpose, so that it must go through the NetBIOS tool.
        Appliance::WriteFile("/etc/hosts", "127.0.0.1 localhost nas.lan\n"
                                           "127.0.0.1 dual\n"
                                           "::1 dual\n");
        Appliance::MakeDirs("/usr/vexa/bin");
        NetbiosAnswers("querying fileserver on 127.255.255.255\n"
                       "127.0.0.1 fileserver<00>\n");
    }

    void NetbiosAnswers(const std::string &out) { app.InstallFake(kNmblookup, nettest::Answer(0, out)); }
    // Holds the calls made so far in the test, so checks compare the count before and after a
    // step.
    std::vector<vexasim::FakeCall> Lookups() const { return app.Calls(kNmblookup); }
};

TEST_F(NetprobeTest, ListeningPortIsReachableRefusedOneIsNot)
{
    const Port open(true);
    const Port closed(false);
    ASSERT_NE(0, open.Number());
    ASSERT_NE(0, closed.Number());
    EXPECT_EQ(1, VLIBNetIsConnected("127.0.0.1", open.Number(), 2));
    EXPECT_EQ(1, VLIBNetIsConnected("nas.lan", open.Number(), 2));
    EXPECT_EQ(0, VLIBNetIsConnected("127.0.0.1", closed.Number(), 2));
    EXPECT_EQ(0, VLIBNetIsConnected(nullptr, open.Number(), 2));
    EXPECT_TRUE(app.Logged("bad parameter, szHost is NULL"));
}

// The hosts file does not know the name, so the address has to come from the tool. The count rises
// to 2 after the second call, which shows that the first answer is not kept for later.
TEST_F(NetprobeTest, UnknownNameIsReachedThroughNetbios)
{
    const Port open(true);
    const Port closed(false);
    EXPECT_EQ(1, VLIBNetIsConnected("fileserver", open.Number(), 2));
    ASSERT_EQ(1u, Lookups().size());
    EXPECT_EQ(std::vector<std::string>{"fileserver"}, Lookups()[0].args);
    // A refused port is tried on every answer and stays unreachable.
    EXPECT_EQ(0, VLIBNetIsConnected("fileserver", closed.Number(), 2));
    EXPECT_EQ(2u, Lookups().size());
}

// The name is the tool's one argument: no shell sees it, and a name that
// would read as an option is not passed at all.
TEST_F(NetprobeTest, HostNameReachesTheToolAsOneArgument)
{
    // A null array with 0 slots and the last argument at 1 asks for a count alone. It is 0 because
    // the fake's answer names fileserver and not this host.
    EXPECT_EQ(0, VLIBNetHostAddrGet("x;touch${IFS}/tmp/pwned", nullptr, 0, 1));
    ASSERT_EQ(1u, Lookups().size());
    EXPECT_EQ(std::vector<std::string>{"x;touch${IFS}/tmp/pwned"}, Lookups()[0].args);
    EXPECT_FALSE(Appliance::Exists("/tmp/pwned"));
    EXPECT_EQ(0, VLIBNetHostAddrGet("-R", nullptr, 0, 1));
    // The count is still 1, so the name with a leading dash was dropped before the tool was
    // started.
    EXPECT_EQ(1u, Lookups().size());
}

TEST_F(NetprobeTest, AddressesOfAName)
{
    VEXA_NET_ADDR addr[4];
    ASSERT_EQ(1, VLIBNetHostAddrGetByPort("nas.lan", 445, addr, 4, 0));
    EXPECT_STREQ("127.0.0.1", addr[0].text);
    EXPECT_EQ(AF_INET, addr[0].family);
    // The slot after the last address found must read as an empty text, which lets a caller find
    // the end of the list.
    EXPECT_STREQ("", addr[1].text);

    // Two addresses, one slot: the walk stops, or counts on with the flag.
    ASSERT_EQ(2, VLIBNetHostAddrGet("dual", addr, 4, 0));
    // Compared as a set, since the order in which the resolver returns the two families is not
    // fixed by this test.
    const std::set<std::string> both{addr[0].text, addr[1].text};
    EXPECT_EQ((std::set<std::string>{"127.0.0.1", "::1"}), both);
    const std::string first = addr[0].text;
    EXPECT_EQ(1, VLIBNetHostAddrGet("dual", addr, 1, 0));
    EXPECT_EQ(first, addr[0].text);
    EXPECT_EQ(2, VLIBNetHostAddrGet("dual", addr, 1, 1));
    EXPECT_EQ(first, addr[0].text);
    // Names that the resolver knows must not start the tool at all.
    EXPECT_TRUE(Lookups().empty());
}

TEST_F(NetprobeTest, NetbiosAnswersOnlyForSingleLabelNames)
{
    NetbiosAnswers("querying fileserver on 127.255.255.255\n"
                   "10.0.0.7 fileserver<00>\n"
                   "garbage fileserver<00>\n"
                   "10.0.0.8 otherhost<00>\n"
                   "10.0.0.9 fileserver<20>\n");
    VEXA_NET_ADDR addr[4];
    ASSERT_EQ(2, VLIBNetHostAddrGet("fileserver", addr, 4, 0));
    EXPECT_STREQ("10.0.0.7", addr[0].text);
    EXPECT_EQ(AF_INET, addr[0].family);
    EXPECT_STREQ("10.0.0.9", addr[1].text);
    EXPECT_EQ(1, VLIBNetHostAddrGet("fileserver", addr, 1, 0));
    EXPECT_EQ(2, VLIBNetHostAddrGet("fileserver", addr, 1, 1));
    // The count is taken first because the calls above have already started the tool. A name with
    // a dot or a colon must leave it unchanged.
    const size_t lookups = Lookups().size();
    EXPECT_EQ(0, VLIBNetHostAddrGet("fileserver.corp", addr, 4, 1));
    EXPECT_EQ(0, VLIBNetHostAddrGet("fileserver:445", addr, 4, 1));
    EXPECT_EQ(lookups, Lookups().size());
}

TEST_F(NetprobeTest, SocketConnectedOnlyWhenReportedWithoutError)
{
    const Port open(true);
    const vlibc::UniqueFd sock(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(open.Number()));
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, connect(sock.get(), reinterpret_cast<sockaddr *>(&in), sizeof(in)));
    fd_set reported;
    FD_ZERO(&reported);
    fd_set none;
    FD_ZERO(&none);
    // The socket is connected and still the result is 0: being in one of the sets is required as
    // well. The sets are filled by hand, as select would fill them, so no waiting is involved.
    EXPECT_EQ(0, IsSocketConnected(sock.get(), &none, &none));
    FD_SET(sock.get(), &reported);
    EXPECT_EQ(1, IsSocketConnected(sock.get(), &none, &reported));
    // Either set is enough, and the last one may be null.
    EXPECT_EQ(1, IsSocketConnected(sock.get(), &reported, nullptr));
}

} // namespace
