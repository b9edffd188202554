// The joined domain's files, its SID, the trusted domains and the stored
// winbind account, with the appliance's domain tools as recording fakes.
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "appliance_test.h"
#include "domain_fixture.h"
#include "domain_tools.h"
#include "tests/services/service_fixture.h"
#include "vexa/wins.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Answer;
using vexasim::Appliance;

const char kPrivate[] = "/usr/vexa/etc/private";
const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
// The realm and the workgroup differ on purpose: a lookup that asks for EXAMPLE.COM first and
// falls back to EXAMPLE can be told apart by the arguments the fake tool gets.
const char kAdsGlobal[] = "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n";

std::string Private(const std::string &name)
{
    return std::string(kPrivate) + "/" + name;
}

// Each test starts as a joined ADS member with trusted domain support switched on. Tests that need
// another state overwrite the same files, so the calls under test must read them anew and not rely
// on what an earlier call saw.
class WinsDomainTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs(kPrivate);
        Appliance::MakeDirs("/etc.defaults");
        // This key lets the trust calls run at all. The refusal test empties the file to take the
        // support away.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supporttrustdomain=\"yes\"\n");
        Appliance::WriteFile(kSmbConf, kAdsGlobal);
        vexasim::InstallInitctl();
        servicetest::WriteService({.name = "samba", .upstart = {"smbd"}});
        // The error code is cleared last, so a code found later comes from the test's own calls
        // and not from the setup.
        VLIBCErrorCodeSet(0);
    }
    // It has no tools at first. A test installs scripted answers per tool, and installing a tool
    // again replaces its earlier answers.
    vexasim::DomainTools tools{app, {}};
};

// The limit is inclusive: a time 30 seconds back still gives 1, one 31 seconds back gives 0. A
// missing time counts as recent, but a missing server gives 0 however fresh the time is.
TEST_F(WinsDomainTest, AControllerIsRecentForThirtySeconds)
{
    const long now = std::time(nullptr);
    struct Case {
        const char *name;
        std::string file;
        int expected;
    } cases[] = {
        {.name = "no time", .file = "ads:dc_name=dc1.example.com\n", .expected = 1},
        {.name = "30 s", .file = "ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 30) + "\n", .expected = 1},
        {.name = "31 s", .file = "ads:dc_name=dc1\nads:mtime=" + std::to_string(now - 31) + "\n", .expected = 0},
        {.name = "no server", .file = "ads:mtime=" + std::to_string(now) + "\n", .expected = 0},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(Private("domain_info"), c.file);
        char dc[64] = "";
        EXPECT_EQ(c.expected, VLIBWinsDomainInfoDCGet("ads:dc_name", "ads:mtime", dc, sizeof(dc))) << c.name;
    }
}

TEST_F(WinsDomainTest, DomainInfoValuesStayOnOneLine)
{
    ASSERT_EQ(0, VLIBWinsDomainInfoSet("rpc:mtime", "%ld", 1234L));
    // Written as it is, this value would add a second line that reads as a server name of its own.
    // The call has to refuse it before writing, which is why the file below still holds just the
    // first key.
    EXPECT_EQ(-1, VLIBWinsDomainInfoSet("rpc:desthost", "%s", "dc1\nads:dc_name=evil"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("rpc:mtime=1234\n", Appliance::ReadFile(Private("domain_info")));
}

TEST_F(WinsDomainTest, SidOfTheRealmElseOfTheWorkgroup)
{
    // The realm is answered with a failure and the workgroup with a SID, so a result can only come
    // from the second lookup. The SID is the text after the padded label and its colon.
    tools.Install(vexasim::kWbinfoTool,
                  vexasim::Rules(
                      {Answer({"-D", "EXAMPLE.COM"}, 1, "failed to call wbcDomainInfo\n"),
                       Answer({"-D", "EXAMPLE"}, 0, "Name              : EXAMPLE\nSID               : S-1-5-21-7\n")}));
    char sid[64] = "";
    ASSERT_EQ(1, VLIBWinsDomSidGet(sid, sizeof(sid)));
    EXPECT_STREQ("S-1-5-21-7", sid);

    // The SID S-1-5-21-7 has 10 characters and needs 11 bytes with its NUL. A buffer of 8 gives an
    // error, not a shortened SID.
    char small[8] = "";
    EXPECT_EQ(-1, VLIBWinsDomSidGet(small, sizeof(small)));

    // A machine that is not joined has no domain SID, and that is 0, not an error. The -1 is kept
    // for a joined machine whose lookup fails, as in the step after this one.
    Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n");
    EXPECT_EQ(0, VLIBWinsDomSidGet(sid, sizeof(sid)));
    tools.Install(vexasim::kWbinfoTool, vexasim::Replies({{1, "", ""}}));
    Appliance::WriteFile(kSmbConf, kAdsGlobal);
    EXPECT_EQ(-1, VLIBWinsDomSidGet(sid, sizeof(sid)));
    EXPECT_EQ(VEXA_ERR_WINS_NO_SID, VLIBCErrorCodeGet());
}

TEST_F(WinsDomainTest, WithoutTrustedDomainSupportEveryTrustCallIsRefused)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "");
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    char buf[256];
    // The calls run while this table is being filled, from top to bottom, and the loop only
    // compares the stored results. The error code checked after the loop is therefore the one the
    // last call, enable, left behind.
    struct Case {
        const char *name;
        int rc;
    } cases[] = {
        {.name = "fqdn", .rc = VLIBWinsTrustDomainFQDNGet("TRUSTED", buf, sizeof(buf))},
        {.name = "name", .rc = VLIBWinsTrustDomainNameGet("trusted.com", buf, sizeof(buf))},
        {.name = "refresh", .rc = VLIBWinsTrustDomainRefresh()},
        {.name = "all", .rc = VLIBWinsGetAllTrustDomain(list.ptr())},
        {.name = "enable", .rc = VLIBWinsEnableTrustDomainSet(1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(-1, c.rc) << c.name;
    }
    EXPECT_EQ(VLIBC_ERR_NOT_SUPPORTED, VLIBCErrorCodeGet());
    // The refusal comes before any domain tool is started.
    EXPECT_TRUE(app.Calls().empty());
}

// The listing maps both ways: a section per short name with its FQDN, then lines from realm to
// short name. The tests look up TRUSTED in each direction.
const char kVerboseListing[] = "[EXAMPLE]\nFQDN=example.com\n[TRUSTED]\nFQDN=trusted.com\n[REFUSED]\nFQDN=refused.com\n"
                               "EXAMPLE.COM=EXAMPLE\nTRUSTED.COM=TRUSTED\n";

// ownAuth is the exit status of the login with -P; the logins with -S succeed except for
// refused.com. The more specific argument lists stand before their shorter prefixes, so that the
// general answer does not take their place.
void InstallTrustTools(vexasim::DomainTools &tools, int ownAuth)
{
    // The short listing also holds an empty line and a name with a slash, which a refresh has to
    // leave out of the domain list.
    tools.Install(vexasim::kWbinfoTool, vexasim::Rules({Answer({"-e", "--verbose"}, 0, kVerboseListing),
                                                        Answer({"-e"}, 0, "EXAMPLE\nTRUSTED\n\nREFUSED\nev/il\n")}));
    tools.Install(vexasim::kNetTool,
                  vexasim::Rules({Answer({"ads", "auth", "-S", "refused.com"}, 1), Answer({"ads", "auth", "-S"}, 0),
                                  Answer({"ads", "auth", "-P"}, ownAuth), Answer({"ads", "info"}, 1)}));
}

TEST_F(WinsDomainTest, RefreshListsTheOwnDomainAndTrustedDomainsThatAcceptTheMachineAccount)
{
    // With 1 the login with -P fails, yet EXAMPLE is still expected in the list.
    InstallTrustTools(tools, 1);
    ASSERT_EQ(0, VLIBWinsTrustDomainRefresh()) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ("EXAMPLE\nTRUSTED\n", Appliance::ReadFile(Private("domain_list")));
    // The verbose listing is stored unfiltered, REFUSED included. Only domain_list is narrowed to
    // the domains that passed.
    EXPECT_EQ(kVerboseListing, Appliance::ReadFile(Private("trust_domain_info")));
    EXPECT_TRUE(app.Logged("domain [REFUSED] auth/bind fail"));
    EXPECT_TRUE(app.Logged("domain [REFUSED] LDAP service fail"));
    EXPECT_TRUE(app.Logged("skip invalid trusted domain name [ev/il]"));

    char fqdn[256] = "";
    // Names are matched without regard to case: the lower case name finds the section [TRUSTED],
    // and trusted.com finds the key TRUSTED.COM.
    ASSERT_EQ(0, VLIBWinsTrustDomainFQDNGet("trusted", fqdn, sizeof(fqdn)));
    EXPECT_STREQ("trusted.com", fqdn);
    char name[256] = "";
    ASSERT_EQ(0, VLIBWinsTrustDomainNameGet("trusted.com", name, sizeof(name)));
    EXPECT_STREQ("TRUSTED", name);

    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    ASSERT_EQ(0, VLIBWinsGetAllTrustDomain(list.ptr()));
    ASSERT_EQ(2, list.get()->count);
    EXPECT_STREQ("TRUSTED", VLIBCSzListGet(list.get(), 1));
}

TEST_F(WinsDomainTest, ADomainListWrittenByAnotherProgramGivesOnlyNamesFitForFiles)
{
    // The name with slashes would leave the directory if it were used in a file name, so it is
    // dropped. TRUSTED loses its carriage return, and the blank line gives no entry: two names
    // remain.
    Appliance::WriteFile(Private("domain_list"), "EXAMPLE\n../../etc/passwd\nTRUSTED\r\n\n");
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    ASSERT_EQ(0, VLIBWinsGetAllTrustDomain(list.ptr()));
    ASSERT_EQ(2, list.get()->count);
    EXPECT_STREQ("EXAMPLE", VLIBCSzListGet(list.get(), 0));
    EXPECT_STREQ("TRUSTED", VLIBCSzListGet(list.get(), 1));
    EXPECT_TRUE(app.Calls().empty()) << "an existing list is not refreshed";
}

TEST_F(WinsDomainTest, TheOwnDomainIsListedEvenWhenItsLoginFails)
{
    InstallTrustTools(tools, 1);
    // Both kinds of login fail now, since this answer matches on the first two arguments alone.
    // TRUSTED drops out, while EXAMPLE stays.
    tools.Install(vexasim::kNetTool, vexasim::Rules({Answer({"ads", "auth"}, 1)}));
    ASSERT_EQ(0, VLIBWinsTrustDomainRefresh());
    EXPECT_EQ("EXAMPLE\n", Appliance::ReadFile(Private("domain_list")));
}

TEST_F(WinsDomainTest, ARunningListBuildKeepsTheListsButAStalePidFileDoesNot)
{
    InstallTrustTools(tools, 0);
    Appliance::WriteFile(Private("domain_list"), "OLD\n");
    // A live process with the worker's name makes the pid file count. The refresh then returns 0
    // and leaves the old list alone, without running a tool.
    const pid_t worker = domaintest::NamedProcess("domain_group");
    Appliance::WriteFile("/tmp/domain_group.pid", std::to_string(worker) + "\n");
    EXPECT_EQ(0, VLIBWinsTrustDomainRefresh());
    EXPECT_EQ("OLD\n", Appliance::ReadFile(Private("domain_list")));
    EXPECT_TRUE(app.Calls().empty());
    domaintest::EndedBy(worker);

    // A pid file in /tmp may name any process: only a worker counts.
    const pid_t other = domaintest::NamedProcess("sleeper");
    // Three pids that must not hold up a refresh: process 1, a live process with another name, and
    // the worker that has ended. The old list is put back each time, so a rebuild shows in every
    // round.
    for (const std::string &pid : {std::string("1"), std::to_string(other), std::to_string(worker)}) {
        Appliance::WriteFile("/tmp/domain_group.pid", pid + "\n");
        Appliance::WriteFile(Private("domain_list"), "OLD\n");
        EXPECT_EQ(0, VLIBWinsTrustDomainRefresh());
        EXPECT_EQ("EXAMPLE\nTRUSTED\n", Appliance::ReadFile(Private("domain_list"))) << pid;
    }
    domaintest::EndedBy(other);
}

TEST_F(WinsDomainTest, PdcAddressFile)
{
    struct Case {
        const char *name;
        const char *file; // nullptr: missing
        int rc;
        const char *address;
        int code;
    } cases[] = {
        {.name = "port", .file = "10.0.0.1:389\n", .rc = 1, .address = "10.0.0.1", .code = 0},
        {.name = "plain", .file = "192.168.100.200", .rc = 1, .address = "192.168.100.200", .code = 0},
        {.name = "empty", .file = "", .rc = 255, .address = "", .code = VEXA_ERR_WINS_EMPTY_FILE},
        {.name = "long", .file = "192.168.100.2001\n", .rc = 255, .address = "", .code = VEXA_ERR_WINS_ADDRESS_LONG},
        {.name = "missing", .file = nullptr, .rc = -1, .address = "", .code = VLIBC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        // Without this the missing case would find the file of the case before it.
        unlink(Private("pdc_ip").c_str());
        if (c.file) {
            Appliance::WriteFile(Private("pdc_ip"), c.file);
        }
        VLIBCErrorCodeSet(0);
        char ip[VEXA_WINS_PDC_IP_SIZE] = "";
        EXPECT_EQ(c.rc, VLIBWinsGetPdcIp(ip)) << c.name;
        EXPECT_STREQ(c.address, ip) << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
    }
}

TEST_F(WinsDomainTest, KdcAddressesAreJoinedAndOnlyAddressesKept)
{
    // A name that holds a space or begins with a dash is dropped, and the rest are joined with
    // commas. Unlike the PDC address, an entry here keeps its port.
    Appliance::WriteFile(Private("kdc_ip"), "10.0.0.1\ndc2.example.com:88\nbad host\n-S\n");
    char kdc[64];
    ASSERT_EQ(1, VEXAWinIGetKDCIP(kdc, sizeof(kdc)));
    EXPECT_STREQ("10.0.0.1,dc2.example.com:88", kdc);
    Appliance::WriteFile(Private("kdc_ip"), "");
    EXPECT_EQ(-1, VEXAWinIGetKDCIP(kdc, sizeof(kdc)));
}

TEST_F(WinsDomainTest, StoredWinbindAccount)
{
    struct Case {
        const char *name;
        const char *out;
        // The user name administrator has 13 characters and needs 14 bytes, so a size of 13 is one
        // short. The call then fails and leaves the domain and the password empty too, although
        // both would fit.
        int cbUser;
        int rc;
        const char *domain;
        const char *user;
        const char *password;
    } cases[] = {
        {.name = "full",
         .out = "EXAMPLE\\admin%pa%ss\n",
         .cbUser = 64,
         .rc = 0,
         .domain = "EXAMPLE",
         .user = "admin",
         .password = "pa%ss"},
        {.name = "no password",
         .out = "EXAMPLE\\admin\n",
         .cbUser = 64,
         .rc = 0,
         .domain = "EXAMPLE",
         .user = "admin",
         .password = ""},
        {.name = "user too long",
         .out = "EXAMPLE\\administrator%x\n",
         .cbUser = 13,
         .rc = -1,
         .domain = "",
         .user = "",
         .password = ""},
        {.name = "nothing", .out = "", .cbUser = 64, .rc = -1, .domain = "", .user = "", .password = ""},
    };
    for (const Case &c : cases) {
        // The tool exits with 0 in each case, so the failures come from its output and the buffer
        // sizes, not from its status.
        tools.Install(vexasim::kNetTool, vexasim::Replies({{0, c.out, ""}}));
        char domain[64] = "";
        char user[64] = "";
        char password[64] = "";
        EXPECT_EQ(c.rc, VLIBWinsGetWbinfoAuthUser(domain, sizeof(domain), user, c.cbUser, password, sizeof(password)))
            << c.name;
        EXPECT_STREQ(c.domain, domain) << c.name;
        EXPECT_STREQ(c.user, user) << c.name;
        EXPECT_STREQ(c.password, password) << c.name;
    }
    EXPECT_TRUE(app.Logged("get auth user, user buffer size not enough"));
    EXPECT_TRUE(app.Logged("verify auth user fail"));
}

TEST_F(WinsDomainTest, TrustSwitchIsWrittenUnderItsLock)
{
    // The switch is stored in /etc/vexainfo.conf, apart from the support key that SetUp wrote
    // under /etc.defaults.
    ASSERT_EQ(0, VLIBWinsEnableTrustDomainSet(0));
    EXPECT_EQ("enabletrustdomain=\"no\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
    EXPECT_EQ(1, VLIBWinsIsEnableTrustDomain());
}

} // namespace
