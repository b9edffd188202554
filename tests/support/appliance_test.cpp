// The simulated appliance isolates the tests from this machine.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "appliance_test.h"
#include "domain_tools.h"
#include "syslog_capture.h"
#include "vexasim.h"

namespace {

using vexasim::Appliance;

// Uses lstat, so a dangling symlink counts as present. The path is resolved against whatever root
// the process has at that moment: outside the life of an Appliance the answer is about this
// machine. Any failure of lstat reads as absent.
bool HostHas(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

TEST(ApplianceIsolation, FilesWrittenInsideStayInside)
{
    // The absence checked after the block proves isolation only if the file was absent beforehand,
    // so a machine that has it stops the test here.
    ASSERT_FALSE(HostHas("/etc/vexainfo.conf")) << "this machine must not have the appliance's file";
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    {
        // The block ends the appliance's life before the checks below, which must see this
        // machine's root again.
        Appliance app;
        Appliance::WriteFile("/etc/vexainfo.conf", "support_raid=\"yes\"\n");
        Appliance::WriteFile("/usr/vexa/etc/smb.conf", "[global]\n");
        EXPECT_EQ("support_raid=\"yes\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
        EXPECT_TRUE(Appliance::Exists("/usr/bin/xz")) << "this machine's programs stay reachable";
    }
    EXPECT_FALSE(HostHas("/etc/vexainfo.conf"));
    EXPECT_FALSE(HostHas("/usr/vexa"));
    char after[4096];
    ASSERT_NE(nullptr, getcwd(after, sizeof(after)));
    EXPECT_STREQ(here, after) << "leaving restores the working folder";
}

TEST(ApplianceIsolation, EachApplianceStartsFresh)
{
    {
        // The first appliance must be gone before the second is built. The same path is then
        // looked up in the second, so a file surviving from one root to the next would show.
        Appliance app;
        Appliance::WriteFile("/etc/vexainfo.conf", "a=1\n");
    }
    Appliance app;
    EXPECT_FALSE(Appliance::Exists("/etc/vexainfo.conf"));
}

using ApplianceTest = vexasim::ApplianceTest;

TEST_F(ApplianceTest, AFakeMountIsTheOneThatRuns)
{
    vexasim::FakeSpec spec;
    // A nonzero status and different texts on the two streams make a swapped or dropped channel
    // visible.
    spec.responses = {{3, "fake mount output\n", "fake mount error\n"}};
    app.InstallFake("/bin/mount", spec);
    ASSERT_TRUE(Appliance::Exists("/bin/mount"));

    // The shell strips the single quotes, so the fake receives "/dev/vexa boot2" as one argument.
    // The recorded arguments must keep that space and leave out the program's own path.
    const vexasim::RunResult r = app.Run({"/bin/sh", "-c", "/bin/mount -t ext2 '/dev/vexa boot2' /tmp/bootmnt"});
    EXPECT_EQ(3, r.status);
    EXPECT_EQ("fake mount output\n", r.out);
    EXPECT_EQ("fake mount error\n", r.err);

    const std::vector<vexasim::FakeCall> calls = app.Calls("/bin/mount");
    // Fatal on purpose: calls[0] below would be out of range if nothing had been recorded.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-t", "ext2", "/dev/vexa boot2", "/tmp/bootmnt"}), calls[0].args);
}

TEST_F(ApplianceTest, FakesAnswerInTurnAndRecordEnvironmentAndInput)
{
    vexasim::FakeSpec spec;
    // Two answers for three runs: the statuses come out as 1, 0, 0.
    spec.responses = {{1, "first\n", ""}, {0, "then\n", ""}};
    // NOT_SET is requested but absent from the child's environment. The record must leave it out,
    // not store it as an empty string, hence the count of 0 below.
    spec.recordEnv = {"PATH", "NOT_SET"};
    spec.recordStdin = true;
    app.InstallFake("/usr/bin/cksum", spec);

    // The tab and the newline inside one argument check that the call record does not split
    // arguments at such characters.
    const vexasim::RunResult a = app.Run({"/usr/bin/cksum", "-o", "3", "a\tb\nc"}, "secret\n");
    const vexasim::RunResult b = app.Run({"/usr/bin/cksum"});
    const vexasim::RunResult c = app.Run({"/usr/bin/cksum"});
    EXPECT_EQ(1, a.status);
    EXPECT_EQ("first\n", a.out);
    EXPECT_EQ(0, b.status);
    EXPECT_EQ("then\n", b.out);
    EXPECT_EQ("then\n", c.out) << "the last answer repeats";

    const std::vector<vexasim::FakeCall> calls = app.Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("/usr/bin/cksum", calls[0].path);
    EXPECT_EQ((std::vector<std::string>{"-o", "3", "a\tb\nc"}), calls[0].args);
    // at() throws when PATH was not recorded, which fails the test just as a wrong value would.
    EXPECT_EQ("/usr/sbin:/usr/bin:/sbin:/bin", calls[0].env.at("PATH"));
    EXPECT_EQ(0u, calls[0].env.count("NOT_SET"));
    EXPECT_EQ("secret\n", calls[0].stdinText);
    EXPECT_TRUE(calls[1].args.empty());
}

TEST_F(ApplianceTest, FakeRulesAnswerByTheArgumentsInOrder)
{
    vexasim::FakeSpec spec;
    // A rule matches when its words occur among the arguments in this order, with others allowed
    // between: "ads -s x join" matches {"ads", "join"}, while "join ads" does not and falls to the
    // second rule. The first matching rule wins, since "ads -s x join" would satisfy both.
    spec.rules = {{.words = {"ads", "join"}, .response = {2, "no dc\n", ""}},
                  {.words = {"join"}, .response = {0, "joined\n", ""}}};
    // These serve the calls that no rule matches, and a call answered by a rule does not use up a
    // turn: "ads info" gets 5, "rpc join" goes to a rule, then "joint" gets 6. That last case also
    // shows that words are compared whole, not by prefix.
    spec.responses = {{5, "first\n", ""}, {6, "second\n", ""}};
    app.InstallFake("/usr/vexa/bin/net", spec);

    struct Case {
        std::vector<std::string> argv;
        int status;
        const char *out;
    } cases[] = {
        {.argv = {"/usr/vexa/bin/net", "ads", "-s", "x", "join"}, .status = 2, .out = "no dc\n"},
        {.argv = {"/usr/vexa/bin/net", "join", "ads"}, .status = 0, .out = "joined\n"},
        {.argv = {"/usr/vexa/bin/net", "ads", "info"}, .status = 5, .out = "first\n"},
        {.argv = {"/usr/vexa/bin/net", "rpc", "join"}, .status = 0, .out = "joined\n"},
        {.argv = {"/usr/vexa/bin/net", "joint"}, .status = 6, .out = "second\n"},
    };
    // The cases share one fake, so their order matters: swapping the "ads info" and "joint" cases
    // would swap the answers 5 and 6.
    for (const Case &c : cases) {
        const vexasim::RunResult r = app.Run(c.argv);
        EXPECT_EQ(c.status, r.status) << c.argv[1];
        EXPECT_EQ(c.out, r.out) << c.argv[1];
    }
    // Calls answered by a rule are recorded like the others, so all five appear.
    EXPECT_EQ(5u, app.Calls("/usr/vexa/bin/net").size());
}

TEST_F(ApplianceTest, DomainToolsFailATestThatPutsASecretOnACommandLine)
{
    // The guard is built and destroyed inside the statement, so a failure raised at either end of
    // its life still lands in the macro, which wants exactly one nonfatal failure containing this
    // text.
    EXPECT_NONFATAL_FAILURE(
        {
            vexasim::DomainTools tools(app, {"s3cret"});
            app.Run({vexasim::kNetTool, "ads", "join", "-U", "admin%s3cret"});
        },
        "got the secret on its command line");
    // A different secret from the block above, whose recorded command line would otherwise trip
    // this guard as well.
    EXPECT_NONFATAL_FAILURE(
        {
            vexasim::DomainTools tools(app, {"0th3r"});
            app.Run({vexasim::kKinitTool, "admin@EXAMPLE.COM"}, "", 120, {"PASSWD_FD=0th3r"});
        },
        "got the secret in PASSWD_FD");
    // Each guard sees every start so far: this one's secret is new.
    vexasim::DomainTools tools(app, {"th1rd"});
    app.Run({vexasim::kKinitTool, "admin@EXAMPLE.COM"}, "th1rd\n");
    const std::vector<vexasim::FakeCall> calls = app.Calls(vexasim::kKinitTool);
    ASSERT_FALSE(calls.empty());
    // kinit already ran once in the block above, so the last call, not the first, is the one just
    // made.
    EXPECT_EQ("th1rd\n", calls.back().stdinText) << "standard input is the channel, and it is recorded";
}

TEST_F(ApplianceTest, KernelFilesUnderFixtureControl)
{
    const std::string mounts = "/dev/md0 / ext4 rw,relatime 0 0\n/dev/vg1/volume_1 /volume1 ext4 ro 0 0\n";
    app.SetProcFile("/proc/mounts", mounts);
    app.SetProcFile("/proc/meminfo", "MemTotal:        1024 kB\n");
    app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "1\n");

    EXPECT_EQ(mounts, Appliance::ReadFile("/proc/mounts"));
    // Reading through a child checks that the fixture is more than a view of the test process.
    EXPECT_EQ(mounts, app.Run({"/bin/cat", "/proc/mounts"}).out) << "children see the fixture too";
    EXPECT_EQ("MemTotal:        1024 kB\n", Appliance::ReadFile("/proc/meminfo"));
    EXPECT_EQ("1\n", Appliance::ReadFile("/proc/sys/kernel/vexa_dyn_module"));

    // What stays real: the process's own entries and the other switches.
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/proc/self/status").find("Pid:"));
    // This is a neighbour of the vexa_dyn_module fixture: replacing one entry of the folder must
    // leave the others readable.
    EXPECT_EQ("vexa-sim\n", Appliance::ReadFile("/proc/sys/kernel/hostname"));

    // Setting the same path again replaces the text, and the shorter text must come back without a
    // tail of the longer one.
    app.SetProcFile("/proc/mounts", "none / tmpfs rw 0 0\n");
    EXPECT_EQ("none / tmpfs rw 0 0\n", Appliance::ReadFile("/proc/mounts"));
    app.RemoveProcFile("/proc/sys/kernel/vexa_dyn_module");
    EXPECT_FALSE(Appliance::Exists("/proc/sys/kernel/vexa_dyn_module"));
}

TEST_F(ApplianceTest, SystemLogIsCapturedFromTheProcessAndItsChildren)
{
    syslog(LOG_ERR, "%s:%d in-process line", "x.cpp", 1);
    // Checking the status keeps a logger that failed to run apart from a line that was lost on its
    // way.
    EXPECT_EQ(0, app.Run({"/usr/bin/logger", "line from a child"}).status);

    EXPECT_TRUE(app.Logged("x.cpp:1 in-process line"));
    EXPECT_TRUE(app.Logged("line from a child"));
    // The counter-check: without it, a Logged that answered true to everything would pass.
    EXPECT_FALSE(app.Logged("never sent"));

    app.ClearLog();
    EXPECT_FALSE(app.Logged("in-process line"));
}

TEST_F(ApplianceTest, OwnHostNameAndNetwork)
{
    utsname u;
    // uname runs in the test process itself, so the name must hold there and not just in the
    // children.
    ASSERT_EQ(0, uname(&u));
    EXPECT_STREQ("vexa-sim", u.nodename);
    // Two header lines, then only the namespace's own loopback.
    std::istringstream dev(Appliance::ReadFile("/proc/net/dev"));
    std::vector<std::string> interfaces;
    int n = 0;
    for (std::string line; std::getline(dev, line); ++n) {
        // n counts lines from 0, so 0 and 1 are the headers and the first interface is at n = 2.
        // The name is the text before the colon and may carry leading blanks, which is why the
        // check below searches for "lo" instead of comparing.
        if (n >= 2) {
            interfaces.push_back(line.substr(0, line.find(':')));
        }
    }
    ASSERT_EQ(1u, interfaces.size());
    EXPECT_NE(std::string::npos, interfaces[0].find("lo"));
}

TEST(SyslogDatagram, Parsing)
{
    // The priority stays the undivided number from the angle brackets: 11 is facility 1 times 8
    // plus severity 3. The ident ends at the first colon after the time, so "hello: world" stays
    // whole, and a final newline is dropped. Text without a header gives -1 and an empty ident.
    struct Case {
        const char *datagram;
        int priority;
        const char *ident;
        const char *message;
    } cases[] = {
        {"<11>Dec 15 07:30:00 updater: main.cpp:1 Start\n", 11, "updater", "main.cpp:1 Start"},
        {"<13>Dec  5 07:30:00 root: hello: world", 13, "root", "hello: world"},
        {"plain", -1, "", "plain"},
    };
    for (const Case &c : cases) {
        const vexasim::LogLine line = vexasim::ParseSyslogDatagram(c.datagram);
        EXPECT_EQ(c.priority, line.priority) << c.datagram;
        EXPECT_EQ(c.ident, line.ident) << c.datagram;
        EXPECT_EQ(c.message, line.message) << c.datagram;
    }
}

} // namespace
