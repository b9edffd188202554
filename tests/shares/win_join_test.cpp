// The Windows domain join and leave as a whole: the files it rewrites and
// puts back, the services it pauses, the joined flag, with the domain
// tools as recording fakes and the init jobs of the service engine.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "domain_fixture.h"
#include "domain_tools.h"
#include "tests/services/service_fixture.h"
#include "tests/shares/testparm.h"
#include "vexa/join.h"
#include "vlibc/file.h"
#include "vlibc/section.h"

namespace {

using domaintest::Request;
using domaintest::State;
using sharetest::MakeSambaFolders;
using sharetest::TestparmSection;
using vexasim::Answer;
using vexasim::Appliance;

// Runs whole joins and leaves on a simulated appliance and looks at what they leave behind: the
// Samba settings, the name service order, the joined flag, stopped jobs and the recorded state
// texts. The fixture starts from a machine that is already joined, with its services running and
// the domain tools faked, and a test then changes the settings or a tool's answer before it sends
// its request. The Samba tool is faked in two layers, a script that notes the lock and a recorder
// behind it. Failed requests are judged by comparing files with their earlier content, successful
// ones by the values now stored.
const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
// The failure tests compare the file with this text byte for byte, so a restored file may not
// differ even in spacing. The [share] section is there to show that a rewrite of [global] leaves
// other sections alone.
const char kJoinedConf[] = "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n"
                           "\tpassword server=10.0.0.1\n\tnetbios name=NAS\n[share]\n\tpath=/volume1/share\n";
// The backslash and the double quote would come out changed if the password went through a shell
// or a quoting step on its way to the tool.
const char kPassword[] = "Adm1n\\pw\"";
const char kNetRecorder[] = "/.vexasim/bin/net-recorder";
const char kLockSeen[] = "/.vexasim/lock_win.seen";
const char kDcTest[] = "/usr/vexa/bin/vexadctest";

class WinJoinTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc/private");
        Appliance::MakeDirs("/etc.defaults");
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supporttrustdomain=\"yes\"\n");
        // All three lines name winbind, so a leave has something to remove from each.
        Appliance::WriteFile("/etc/nsswitch.conf",
                             "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n");
        Appliance::WriteFile(kSmbConf, kJoinedConf);
        vexasim::InstallInitctl();
        servicetest::WriteService({.name = "samba", .upstart = {"smbd"}});
        servicetest::WriteService({.name = "nmbd", .upstart = {"nmbd"}});
        servicetest::WriteService({.name = "winbindd", .upstart = {"winbindd"}});
        // The jobs are marked as running, so that a test which expects no stop begins with
        // services that could be stopped.
        for (const char *job : {"smbd", "nmbd", "winbindd"}) {
            vexasim::SetUpstartJob(job, "start/running");
        }
        app.InstallFake(kDcTest);
        app.InstallFake("/usr/vexa/bin/vexasyncdctime");
        InstallNet(vexasim::FakeSpec{});
        tools.Install(vexasim::kWbinfoTool,
                      vexasim::Rules({Answer({"-D"}, 0, "SID : S-1-5-21-1\n"), Answer({"-e"}, 0, "EXAMPLE\n")}));
        // Comes last, so that init calls made while the services are set up are not taken for
        // calls of the join.
        vexasim::ClearInitJobCalls();
    }
    // The Samba tool notes whether lock_win is held while it runs.
    void InstallNet(vexasim::FakeSpec spec)
    {
        // The recorder has a path of its own because the script below takes the place of the tool.
        // Its arguments and input are therefore looked up under this path.
        tools.Install(kNetRecorder, std::move(spec));
        // With -n, flock gives up at once when the lock is taken, so each run adds one line,
        // "held" or "free". The lock is tried just for the length of "true" and is not kept while
        // the recorder runs. The exec passes arguments and standard input on unchanged.
        Appliance::InstallScript(vexasim::kNetTool,
                                 std::string("if flock -n -x /tmp/lock/lock_win true; then echo free; "
                                             "else echo held; fi >> ") +
                                     kLockSeen + "\nexec " + kNetRecorder + " \"$@\"\n");
    }
    vexasim::DomainTools tools{app, {kPassword}};
};

// Any failure to read the value gives "<absent>", so that a removed key can be compared as text
// like a stored one.
std::string Global(const char *key)
{
    char value[256];
    return VLIBCFileGetSectionValue(kSmbConf, "global", key, value, sizeof(value)) == 0 ? value : "<absent>";
}

// Matches the whole recorded call, such as "initctl stop smbd"; a call with further arguments
// would not count.
bool Stopped(const std::string &job)
{
    const std::vector<std::string> calls = vexasim::InitJobCalls();
    return std::find(calls.begin(), calls.end(), "initctl stop " + job) != calls.end();
}

TEST_F(WinJoinTest, ALeaveKeepingServicesWritesAWorkgroupAndPausesNothing)
{
    // The name is given in lower case and must be stored in upper case, as WORKGROUP.
    Request leave(VEXA_WIN_JOIN_WORKGROUP, 1, "workgroup", "", "");
    ASSERT_EQ(0, VEXAWinJoin1(&leave.req)) << State("winstate_error");
    EXPECT_EQ("user", Global("security"));
    // The realm is not removed but set to "*", while the password server below goes altogether and
    // the NetBIOS name stays.
    EXPECT_EQ("*", Global("realm"));
    EXPECT_EQ("WORKGROUP", Global("workgroup"));
    EXPECT_EQ("<absent>", Global("password server"));
    EXPECT_EQ("NAS", Global("netbios name"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kSmbConf).find("[share]\n\tpath=/volume1/share\n"));
    char joined[16] = "";
    // This reader gives a positive result for a key it finds, unlike the section reader used
    // above, where 0 means success.
    ASSERT_GT(VLIBCFileGetKeyValue("/etc/vexainfo.conf", "domainjoined", joined, sizeof(joined), 0), 0);
    EXPECT_STREQ("no", joined);
    EXPECT_FALSE(Stopped("smbd"));
    EXPECT_FALSE(Stopped("nmbd"));
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/nsswitch.conf").find("winbind"));
    EXPECT_EQ("success", State("VEXAWinJoin1"));
}

// An old [global] value with a CR inside, which Samba reads as part of its
// line, is carried over as it stands by a leave and by the join after it:
// each succeeds, and testparm, Samba's own reader, reads the value back
// beside the new workgroup.
TEST_F(WinJoinTest, ACarriageReturnInAnOldGlobalValueIsCarriedOverByALeaveAndAJoin)
{
    MakeSambaFolders();
    // Reads the file anew at each call, so it must be called again after each rewrite.
    const auto globals = [this] { return TestparmSection(app, kSmbConf, "global"); };
    // The server string has two CRs. The one between "vexa" and "nas" is part of the value; the
    // one before the newline belongs to the line end and does not appear in what is read back.
    Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n"
                                   "\tserver string=vexa\rnas\r\n\tnetbios name=NAS\n[share]\n\tpath=/volume1/share\n");
    // Establishes that testparm sees the value before anything is rewritten; otherwise the later
    // searches could fail for a reason of their own. Its listing puts spaces around the equals
    // sign, which the file does not have.
    ASSERT_NE(std::string::npos, globals().find("\tserver string = vexa\rnas\n"));

    Request leave(VEXA_WIN_JOIN_WORKGROUP, 1, "office", "", "");
    ASSERT_EQ(0, VEXAWinJoin1(&leave.req)) << State("winstate_error");
    EXPECT_EQ("user", Global("security"));
    EXPECT_EQ("OFFICE", Global("workgroup"));
    EXPECT_EQ("vexa\rnas", Global("server string"));
    std::string listed = globals();
    EXPECT_NE(std::string::npos, listed.find("\tserver string = vexa\rnas\n")) << listed;
    EXPECT_NE(std::string::npos, listed.find("\tworkgroup = OFFICE\n")) << listed;

    // Works on the file the leave has just written, so the odd value passes through two rewrites
    // in a row.
    Request join(VEXA_WIN_JOIN_DOMAIN, 1, "EXAMPLE", "admin", kPassword, "10.0.0.1");
    ASSERT_EQ(0, VEXAWinJoin1(&join.req)) << State("winstate_error");
    EXPECT_EQ("domain", Global("security"));
    EXPECT_EQ("EXAMPLE", Global("workgroup"));
    EXPECT_EQ("vexa\rnas", Global("server string"));
    listed = globals();
    EXPECT_NE(std::string::npos, listed.find("\tserver string = vexa\rnas\n")) << listed;
    EXPECT_NE(std::string::npos, listed.find("\tworkgroup = EXAMPLE\n")) << listed;
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kSmbConf).find("[share]\n\tpath=/volume1/share\n"));
}

TEST_F(WinJoinTest, AWorkgroupNameSmbConfCannotHoldChangesNothing)
{
    // A newline is the worst of these, since it would end the workgroup line and start another
    // setting. The loop works on one file throughout, so each refusal must leave it untouched for
    // the next name.
    for (const char *name : {"WORK*GROUP", "A:B", "WORK\nGROUP"}) {
        Request leave(VEXA_WIN_JOIN_WORKGROUP, 1, name, "", "");
        EXPECT_EQ(-1, VEXAWinJoin1(&leave.req)) << name;
        EXPECT_EQ("Invalid workgroup name.", State("VEXAWinJoin1")) << name;
        EXPECT_EQ(kJoinedConf, Appliance::ReadFile(kSmbConf)) << name;
    }
}

TEST_F(WinJoinTest, ADoubleFailureLeavesTheFilesAsTheyWereAndStartsTheControllerTestOnce)
{
    Appliance::WriteFile("/usr/vexa/etc/private/domain_user", "kept\n");
    // Makes the join command itself exit with 1. No workgroup answer is set up for the controller
    // either, which gives the two failures: the lookup is kept as the first problem, the join as
    // the state of its own step.
    InstallNet(vexasim::Rules({Answer({"join"}, 1, "Failed to join domain\n")}));
    Request join(VEXA_WIN_JOIN_DOMAIN, 0, "example.com", "EXAMPLE\\admin", kPassword, "10.0.0.1");
    EXPECT_EQ(-1, VEXAWinJoin1(&join.req));
    EXPECT_EQ(kJoinedConf, Appliance::ReadFile(kSmbConf));
    EXPECT_EQ("kept\n", Appliance::ReadFile("/usr/vexa/etc/private/domain_user"))
        << "a file the join did not back up is not removed";
    EXPECT_EQ("join domain fail", State("WINICheckAndJoinDomain"));
    EXPECT_EQ("Can't get domain workgroup.", State("winstate_error")) << "the first problem is kept";
    // The controller test may be recorded only after the join has returned, so this waits for it,
    // at most 100 times 50 ms or 5 seconds, and stops at the first call seen.
    for (int i = 0; i < 100 && app.Calls(kDcTest).empty(); ++i) {
        usleep(50000);
    }
    const std::vector<vexasim::FakeCall> tests = app.Calls(kDcTest);
    // An ASSERT, because the next line reads the first call. The domain given as "example.com"
    // reaches the test in upper case, after an empty first argument.
    ASSERT_EQ(1u, tests.size());
    EXPECT_EQ((std::vector<std::string>{"", "EXAMPLE.COM"}), tests[0].args);
    EXPECT_FALSE(Stopped("smbd"));
    const std::string seen = Appliance::ReadFile(kLockSeen);
    // Needed beside the search below, which would also succeed if the tool had never run and
    // nothing had been noted.
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(std::string::npos, seen.find("free")) << "lock_win is held throughout";
}

TEST_F(WinJoinTest, AJoinFailedAfterTheRewritePutsBackEveryFileAsItWas)
{
    struct Case {
        const char *name;
        const char *workgroup; // the file before the join; nullptr: none
    } cases[] = {
        {.name = "a workgroup file of before", .workgroup = "Workgroup: OLD\n"},
        {.name = "no workgroup file before", .workgroup = nullptr},
    };
    // The controller recorded by the domain tools does not answer on 445.
    Appliance::WriteFile("/usr/vexa/etc/private/domain_info", "ads:dc_name=127.0.0.1\n");
    // This answer names the workgroup EXAMPLE for the controller, so the join gets past the lookup
    // that fails in the test before and reaches the rewrite.
    tools.Install(vexasim::kNmblookupTool,
                  vexasim::Rules({Answer({"-A", "10.0.0.1"}, 0, "\tEXAMPLE        #1c$ - #GROUP$ B\n")}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first row leaves its workgroup file restored; it has to go before the second row can
        // start without one.
        unlink("/usr/vexa/etc/private/workgroup");
        if (c.workgroup) {
            Appliance::WriteFile("/usr/vexa/etc/private/workgroup", c.workgroup);
        }
        // The log message checked below must come from this row and not from the one before.
        app.ClearLog();
        Request join(VEXA_WIN_JOIN_DOMAIN, 0, "example.com", "admin@EXAMPLE.COM", kPassword, "10.0.0.1");
        EXPECT_EQ(-1, VEXAWinJoin1(&join.req));
        EXPECT_EQ("445/tcp is unreachable for DC. Please check the network and firewall settings.",
                  State("VEXAWinJoin1"));
        // The attempt did write the file that names the domain.
        EXPECT_TRUE(app.Logged("get domain workgroup:EXAMPLE"));
        EXPECT_EQ(kJoinedConf, Appliance::ReadFile(kSmbConf));
        // A missing file reads as "<absent>" on both sides. In the second row the join must
        // therefore delete the file it created, and an empty one would not do.
        EXPECT_EQ(c.workgroup ? c.workgroup : "<absent>", Appliance::Exists("/usr/vexa/etc/private/workgroup")
                                                              ? Appliance::ReadFile("/usr/vexa/etc/private/workgroup")
                                                              : "<absent>");
        const std::vector<vexasim::FakeCall> kinit = app.Calls(vexasim::kKinitTool);
        ASSERT_FALSE(kinit.empty());
        // The account already carries its realm and is handed to kinit as it was given.
        EXPECT_EQ(std::vector<std::string>{"admin@EXAMPLE.COM"}, kinit[0].args);
        EXPECT_TRUE(app.Calls(kDcTest).empty()) << "no RPC join and no controller test after an unreachable controller";
    }
}

TEST_F(WinJoinTest, AJoinWritesTheDomainAndStoresTheWinbindAccount)
{
    // An earlier join's group list build is stopped; a pid file in /tmp
    // that names any other process signals nothing.
    const pid_t worker = domaintest::NamedProcess("domain_group");
    const pid_t other = domaintest::NamedProcess("sleeper");
    Appliance::WriteFile("/tmp/domain_group.pid", std::to_string(worker) + "\n");
    Appliance::WriteFile("/tmp/domain_user.pid", std::to_string(other) + "\n");
    Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n\tnetbios name=NAS\n");
    Request join(VEXA_WIN_JOIN_DOMAIN, 1, "EXAMPLE", "admin", kPassword, "10.0.0.1");
    ASSERT_EQ(0, VEXAWinJoin1(&join.req)) << State("winstate_error");
    EXPECT_EQ("domain", Global("security")) << "a NetBIOS name without a realm joins over RPC";
    EXPECT_EQ("EXAMPLE", Global("workgroup"));
    EXPECT_EQ("10.0.0.1", Global("password server"));
    char joined[16] = "";
    ASSERT_GT(VLIBCFileGetKeyValue("/etc/vexainfo.conf", "domainjoined", joined, sizeof(joined), 0), 0);
    EXPECT_STREQ("yes", joined);
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/nsswitch.conf").find("passwd: files winbind"));
    // The comparisons in the loop run just when a matching call turns up; the flag makes a join
    // that never stores the account fail too. The loop selects by the first argument because the
    // recorder also notes other commands.
    bool stored = false;
    for (const vexasim::FakeCall &call : app.Calls(kNetRecorder)) {
        if (!call.args.empty() && call.args[0] == "setauthuser") {
            stored = true;
            EXPECT_EQ((std::vector<std::string>{"setauthuser", "-U", "admin"}), call.args);
            // The password arrives on standard input, ended by one newline, and the exact argument
            // list above shows that it is not passed there.
            EXPECT_EQ(std::string(kPassword) + "\n", call.stdinText);
        }
    }
    EXPECT_TRUE(stored);
    EXPECT_EQ("success", State("VEXAWinJoin1"));
    EXPECT_EQ(SIGTERM, domaintest::EndedBy(worker));
    EXPECT_EQ(0, domaintest::EndedBy(other));
}

} // namespace
