// The port conflict check: candidate ports against the router's forwarding
// rules, the firewall services, the system's own ports and the sockets open
// in the appliance's own network namespace, with the ports of skipped
// services left out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/port.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

constexpr const char *kSettings = "/etc/vexainfo.conf";
constexpr const char *kRuleFile = "/etc/portforward/rule.conf";
constexpr const char *kVHostHttp = "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user";
constexpr const char *kVHostHttps = "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user";

// A socket bound to 127.0.0.1:port (listening, for TCP) in the appliance's
// network namespace.
vlibc::UniqueFd Bind(int type, int port)
{
    // The caller has to keep the returned owner: the port is free again as soon as the descriptor
    // closes. SOCK_CLOEXEC keeps a program started meanwhile from holding it open.
    vlibc::UniqueFd fd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
    EXPECT_TRUE(fd) << strerror(errno);
    const int on = 1;
    setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(fd.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr))) << port << ": " << strerror(errno);
    if (type == SOCK_STREAM) {
        EXPECT_EQ(0, listen(fd.get(), 4));
    }
    return fd;
}

// The conflict entries as "N" and "N:M", sorted (their order carries no
// meaning).
std::vector<std::string> Entries(const VEXA_SERVICE_CONF_PORT *list)
{
    std::vector<std::string> out;
    for (const VEXA_SERVICE_CONF_PORT *p = list; p; p = p->next) {
        out.push_back(p->is_range ? std::to_string(p->begin) + ":" + std::to_string(p->end) : std::to_string(p->begin));
    }
    // The sort compares texts, not numbers, so "5000" stands before "80". Expected lists have to
    // be written in that order.
    std::sort(out.begin(), out.end());
    return out;
}

class PortConflictTest : public vexasim::ApplianceTest {
protected:
    // The link to this machine's /usr/local/etc is removed, so its own definition files cannot
    // turn up as conflicts. The folders are made up front since the rows write files into them.
    PortConflictTest()
    {
        unlink("/usr/local/etc");
        Appliance::MakeDirs("/etc/portforward");
        Appliance::MakeDirs("/etc/httpd/sites-enabled-user");
        Appliance::MakeDirs("/usr/vexa/etc/services.d");
    }

    struct Result {
        int ret = -2;
        int error = 0;
        std::vector<std::string> entries;
    };
    static Result Check(const char *skip, const char *ports, const char *protocols, int mask)
    {
        // The check trims and lower-cases the protocol text in place, so it gets a writable copy
        // and the table's literals stay as they are.
        char proto[64];
        snprintf(proto, sizeof(proto), "%s", protocols);
        VEXA_SERVICE_CONF_PORT *conflicts = nullptr;
        VLIBCErrorCodeSet(0);
        Result r;
        r.ret = VLIBServiceIsPortConflict(skip, ports, proto, mask, &conflicts);
        // The error code is taken at once, since the calls after it could overwrite it, and the
        // entries become strings before their list is freed.
        r.error = VLIBCErrorCodeGet();
        r.entries = Entries(conflicts);
        VLIBServiceConfPortFree(conflicts);
        return r;
    }
};

constexpr int kForward = VEXA_PORT_CONFLICT_FORWARD;
constexpr int kServices = VEXA_PORT_CONFLICT_SERVICES;
constexpr int kBuiltin = VEXA_PORT_CONFLICT_BUILTIN;
constexpr int kInUse = VEXA_PORT_CONFLICT_IN_USE;

TEST_F(PortConflictTest, CandidatesAgainstEveryClaim)
{
    // The return value is 1 for a conflict, 0 for none and -1 for an error. With two checks in the
    // mask, an error in the second keeps what the first found: the rule's port 21 stays listed
    // although admin_port="x" fails the call.
    struct Case {
        const char *name = {};
        // Fixtures.
        const char *settings = "";
        // Null leaves the rule file absent. Both sides of a rule count as claimed: s_port=21 meets
        // the range 20:22, and r_port=20-25 meets 21. That second rule is for udp while the
        // candidate is tcp, so a rule can clash across protocols.
        const char *rules = nullptr;
        // Services are matched by protocol, unlike the rules: 8050:9000/tcp does not clash with
        // 8000:8100 asked for udp. Ranges written backwards count as usual: 9000:8050 against
        // 8100:8000 gives 8050:8100.
        const char *definitions = nullptr; // a file of services.d
        // A Listen line claims its port even with no socket open, as for skip "mysvc" on 8080. For
        // the web server itself, skipped as "http", the same port is free although a socket
        // listens there.
        const char *vhostHttp = nullptr;
        // The sockets are open while the check runs. 5003 falls inside 5000:5010 and conflicts;
        // 5011 lies one past the end and does not.
        std::vector<int> tcp = {}; // ports with a listening socket
        std::vector<int> udp = {};
        // The call.
        const char *skip = "";
        // Candidates are separated by blanks or commas, so " 80 443,5000 " is three ports, and a
        // range may be given either way round. Port 412 gives 1 with no entry listed, under the
        // forwarding check as well as the sockets check.
        const char *ports = {};
        const char *protocols = "tcp";
        int mask = {};
        // The answer.
        int ret = {};
        // The entries are the part where candidate and claim overlap, not the claim itself:
        // 8000:8100 against 8050:9000 gives 8050:8100. Neighbours are merged by the check of the
        // system's ports, so 5000 and 5001 become 5000:5001 and rule ports 21 and 22 become 21:22,
        // while the services check alone leaves 22 and 23 apart. Conflicts with open sockets give
        // 1 and no entries.
        std::vector<std::string> entries = {};
        int error = 0;
    } cases[] = {
        // The port the system keeps for itself.
        {.name = "412 with the sockets check", .ports = "412", .mask = kInUse, .ret = 1},
        {.name = "412 among others", .ports = "411,412", .mask = kForward, .ret = 1},

        // The system's own ports.
        {.name = "admin port",
         .settings = "admin_port=\"5000\"\n",
         .ports = "5000",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"5000"}},
        {.name = "admin port of a skipped dms",
         .settings = "admin_port=\"5000\"\n",
         .skip = "dms",
         .ports = "5000",
         .mask = kBuiltin,
         .ret = 0},
        {.name = "admin port inside a candidate range",
         .settings = "admin_port=\"5000\"\nsecure_admin_port=\"5001\"\n",
         .ports = "4990:5010",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"5000:5001"}},
        {.name = "admin port inside a candidate range the wrong way round",
         .settings = "admin_port=\"5000\"\n",
         .ports = "5010:4990",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"5000"}},
        {.name = "blanks and commas alike",
         .settings = "admin_port=\"5000\"\n",
         .ports = " 80 443,5000 ",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"5000"}},
        {.name = "FTP passive range of the defaults",
         .settings = "ftplowport=\"0\"\nftphighport=\"0\"\n",
         .ports = "55540",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"55540"}},
        {.name = "FTP of a skipped ftp",
         .settings = "ftpport=\"21\"\nftplowport=\"0\"\nftphighport=\"0\"\n",
         .skip = "ftp",
         .ports = "21,55540",
         .mask = kBuiltin,
         .ret = 0},
        {.name = "extra web port",
         .settings = "httpport=\"8080\"\n",
         .skip = "other",
         .ports = "8080",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"8080"}},
        {.name = "extra web port of a skipped web server",
         .settings = "httpport=\"8080\"\n",
         .skip = "other http_extra",
         .ports = "8080",
         .mask = kBuiltin,
         .ret = 0},
        {.name = "syslog port",
         .settings = "syslogport=\"514\"\n",
         .ports = "514",
         .protocols = "udp",
         .mask = kBuiltin,
         .ret = 1,
         .entries = {"514"}},
        {.name = "a setting that is no port",
         .settings = "admin_port=\"abc\"\n",
         .ports = "5000",
         .mask = kBuiltin,
         .ret = -1},

        // The router's forwarding rules.
        {.name = "rule's outside port in a candidate range",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21\nr_port=2121\n",
         .ports = "20:22",
         .mask = kForward,
         .ret = 1,
         .entries = {"21"}},
        {.name = "candidate in a rule's inside range",
         .rules = "[rule_1]\nprotocol name=udp\ns_port=9000\nr_port=20-25\n",
         .ports = "21",
         .mask = kForward,
         .ret = 1,
         .entries = {"21"}},
        {.name = "the rule of a skipped service",
         .rules = "[rule_1]\nservice_id=mysvc\nprotocol name=tcp\ns_port=21\nr_port=21\n",
         .skip = "mysvc",
         .ports = "21",
         .mask = kForward,
         .ret = 0},
        {.name = "a rule without its inside port",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21\n",
         .ports = "80",
         .mask = kForward,
         .ret = -1},
        // A range the router tool wrote the wrong way round is read with
        // its ends in order.
        {.name = "candidate in a rule range the wrong way round",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=9000\nr_port=25-20\n",
         .ports = "21",
         .mask = kForward,
         .ret = 1,
         .entries = {"21"}},
        {.name = "candidate outside a rule range the wrong way round",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=25-20\nr_port=1\n",
         .ports = "80",
         .mask = kForward,
         .ret = 0},
        {.name = "a candidate range the wrong way round",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21\nr_port=2121\n",
         .ports = "22:20",
         .mask = kForward,
         .ret = 1,
         .entries = {"21"}},
        {.name = "a rule with an empty port entry",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21,,22\nr_port=1\n",
         .ports = "80",
         .mask = kForward,
         .ret = -1,
         .error = VLIBC_ERR_BAD_ARGUMENT},

        // The firewall services.
        {.name = "a services.d range",
         .definitions = "[webapp]\ntitle=t\ndesc=d\ndst.ports=8050:9000/tcp\n",
         .ports = "8000:8100",
         .mask = kServices,
         .ret = 1,
         .entries = {"8050:8100"}},
        {.name = "a services.d range of another protocol",
         .definitions = "[webapp]\ntitle=t\ndesc=d\ndst.ports=8050:9000/tcp\n",
         .ports = "8000:8100",
         .protocols = "udp",
         .mask = kServices,
         .ret = 0},
        {.name = "a services.d range the wrong way round",
         .definitions = "[webapp]\ntitle=t\ndesc=d\ndst.ports=9000:8050/tcp\n",
         .ports = "8100:8000",
         .mask = kServices,
         .ret = 1,
         .entries = {"8050:8100"}},
        {.name = "the service being written",
         .definitions = "[webapp]\ntitle=t\ndesc=d\ndst.ports=8050:9000/tcp\n",
         .skip = "webapp",
         .ports = "8000:8100",
         .mask = kServices,
         .ret = 0},
        {.name = "built-in services",
         .ports = "22:23",
         .protocols = " TCP ",
         .mask = kServices,
         .ret = 1,
         .entries = {"22", "23"}},

        // Sockets open now.
        {.name = "a listening socket", .tcp = {5000}, .ports = "5000", .mask = kInUse, .ret = 1},
        {.name = "a listening socket inside a range", .tcp = {5003}, .ports = "5000:5010", .mask = kInUse, .ret = 1},
        {.name = "nothing listens", .tcp = {5011}, .ports = "5000:5010", .mask = kInUse, .ret = 0},
        {.name = "a listening socket inside a range the wrong way round",
         .tcp = {5003},
         .ports = "5010:5000",
         .mask = kInUse,
         .ret = 1},
        {.name = "a datagram socket", .udp = {6000}, .ports = "6000", .protocols = "udp", .mask = kInUse, .ret = 1},
        {.name = "a datagram socket, asked for TCP", .udp = {6000}, .ports = "6000", .mask = kInUse, .ret = 0},
        {.name = "the web server's own virtual host",
         .vhostHttp = "Listen 8080\n",
         .tcp = {8080},
         .skip = "http",
         .ports = "8080",
         .mask = kInUse,
         .ret = 0},
        {.name = "another service on a virtual host's port",
         .vhostHttp = "Listen 8080\n",
         .skip = "mysvc",
         .ports = "8080",
         .mask = kInUse,
         .ret = 1},
        {.name = "the socket of the skipped service itself",
         .definitions = "[mysvc]\ntitle=t\ndesc=d\ndst.ports=7000/tcp\n",
         .tcp = {7000},
         .skip = "mysvc",
         .ports = "7000",
         .mask = kInUse,
         .ret = 0},
        {.name = "port 0", .ports = "0", .mask = kInUse, .ret = -1, .error = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "a bound on virtual hosts out of range",
         .settings = "maxvhost=\"200\"\n",
         .ports = "80",
         .mask = kInUse,
         .ret = -1,
         .error = VLIBC_ERR_BAD_ARGUMENT},

        // Several checks: the system's ports merge the entries found before.
        {.name = "entries of two checks",
         .settings = "admin_port=\"5000\"\n",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21\nr_port=22\n",
         .ports = "21:22,5000",
         .mask = kForward | kBuiltin,
         .ret = 1,
         .entries = {"21:22", "5000"}},
        {.name = "entries found before an error stay",
         .settings = "admin_port=\"x\"\n",
         .rules = "[rule_1]\nprotocol name=tcp\ns_port=21\nr_port=9\n",
         .ports = "21",
         .mask = kForward | kBuiltin,
         .ret = -1,
         .entries = {"21"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each row, empty by default, so a setting of the row before cannot carry
        // over. The other files are unlinked instead, as their absence is a state of its own.
        Appliance::WriteFile(kSettings, c.settings);
        unlink(kRuleFile);
        if (c.rules) {
            Appliance::WriteFile(kRuleFile, c.rules);
        }
        unlink("/usr/vexa/etc/services.d/test.sc");
        if (c.definitions) {
            Appliance::WriteFile("/usr/vexa/etc/services.d/test.sc", c.definitions);
        }
        unlink(kVHostHttp);
        if (c.vhostHttp) {
            Appliance::WriteFile(kVHostHttp, c.vhostHttp);
        }
        // Lives until the end of the row, past the check, then closes its sockets so the ports are
        // free for the next row.
        std::vector<vlibc::UniqueFd> sockets;
        for (int port : c.tcp) {
            sockets.push_back(Bind(SOCK_STREAM, port));
        }
        for (int port : c.udp) {
            sockets.push_back(Bind(SOCK_DGRAM, port));
        }
        const Result r = Check(c.skip, c.ports, c.protocols, c.mask);
        EXPECT_EQ(c.ret, r.ret);
        // Compared even when an error is expected, so a refused row must come back with an empty
        // list unless it names entries.
        EXPECT_EQ(c.entries, r.entries);
        if (c.error) {
            EXPECT_EQ(c.error, r.error);
        }
    }
}

TEST_F(PortConflictTest, RefusedInputs)
{
    struct Case {
        const char *name = {};
        // The defaults make a good call, so a row spoils one argument and the refusal can be laid
        // to that one. 32 is a mask bit outside the four checks, and " , " holds separators but no
        // protocol.
        const char *ports = "80";
        const char *protocols = "tcp";
        int mask = kForward;
    } cases[] = {
        {.name = "no check", .mask = 0},
        {.name = "an unknown check", .mask = 32},
        {.name = "an unknown protocol", .protocols = "tcp,sctp"},
        {.name = "no protocol", .protocols = " , "},
        {.name = "a range with a port too large", .ports = "9000:65536"},
        {.name = "no number", .ports = "http"},
        {.name = "above 65535", .ports = "65536"},
        {.name = "a range without an end", .ports = "80:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Check("", c.ports, c.protocols, c.mask);
        EXPECT_EQ(-1, r.ret);
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, r.error);
    }
    VEXA_SERVICE_CONF_PORT *conflicts = nullptr;
    char protocols[] = "tcp";
    // Skipping nothing is written as "", which the rows above use; a null pointer is refused. The
    // protocol text is an array because the check may write to it.
    EXPECT_EQ(-1, VLIBServiceIsPortConflict(nullptr, "80", protocols, kForward, &conflicts));
    EXPECT_EQ(-1, VLIBServiceIsPortConflict("", "80", protocols, kForward, nullptr));
    EXPECT_TRUE(app.Logged("Invalid Argument!!"));

    // The protocol text is left trimmed and lower-cased.
    char mixed[] = "  UDP,Tcp ";
    // The 0 also shows that a missing rule file means no rules and is not an error: nothing in
    // this test writes one.
    EXPECT_EQ(0, VLIBServiceIsPortConflict("", "80", mixed, kForward, &conflicts));
    EXPECT_STREQ("udp,tcp", mixed);
}

TEST_F(PortConflictTest, PortsInUse)
{
    // 5001 and 5003 lie in the range asked for below, 6000 lies outside it, and 5002 is UDP. The
    // owners stay in scope so the ports stay taken until the test ends.
    vlibc::UniqueFd a = Bind(SOCK_STREAM, 5001);
    vlibc::UniqueFd b = Bind(SOCK_STREAM, 5003);
    vlibc::UniqueFd c = Bind(SOCK_STREAM, 6000);
    vlibc::UniqueFd d = Bind(SOCK_DGRAM, 5002);
    // A connected pair adds sockets on 5001 and on a port of its own.
    vlibc::UniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(5001);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect returns without an accept because the kernel completes the handshake into the
    // listening socket's queue. Port 5001 now has a listening and a connected socket and must
    // still be reported once.
    ASSERT_EQ(0, connect(client.get(), reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));

    int ports[8] = {};
    // count goes in as the room in the array and comes out as the number of ports found, so a
    // later call needs it set anew.
    int count = 8;
    ASSERT_EQ(0, VLIBNetGetPortUsedInRange(ports, &count, 5000, 5005, VEXA_PORT_USED_TCP));
    std::vector<int> found(ports, ports + count);
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<int>{5001, 5003}), found);

    count = 8;
    ASSERT_EQ(0, VLIBNetGetPortUsedInRange(ports, &count, 5000, 5005, 2));
    EXPECT_EQ(1, count);
    EXPECT_EQ(5002, ports[0]);

    // No more than the array holds.
    count = 1;
    // At least three TCP ports are open in 5000 to 7000 and the array is said to hold one; a full
    // array ends the listing and is not an error.
    ASSERT_EQ(0, VLIBNetGetPortUsedInRange(ports, &count, 5000, 7000, VEXA_PORT_USED_TCP));
    EXPECT_EQ(1, count);

    count = -1;
    EXPECT_EQ(-1, VLIBNetGetPortUsedInRange(ports, &count, 5000, 7000, VEXA_PORT_USED_TCP));
    EXPECT_EQ(-1, VLIBNetGetPortUsedInRange(nullptr, &count, 5000, 7000, VEXA_PORT_USED_TCP));
}

} // namespace
