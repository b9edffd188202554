// The shared runner of outside programs: argument vectors, the judged
// status, captured output, standard input and the time limit.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace {

using vexasim::Appliance;

class ToolRunTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::InstallScript("/usr/vexa/bin/say", "printf '%s\\n' \"$@\"\nexit \"${EXIT:-0}\"\n");
        Appliance::InstallScript("/usr/vexa/bin/status", "exit \"$1\"\n");
        Appliance::InstallScript("/usr/vexa/bin/killed", "kill -9 $$\n");
        Appliance::InstallScript("/usr/vexa/bin/echo_in", "cat\n");
        Appliance::InstallScript("/usr/vexa/bin/both", "echo out\necho err >&2\n");
        Appliance::InstallScript("/usr/vexa/bin/env_of", "echo \"$NAME\"\n");
        // The shell starts a grandchild that would outlive a limit which
        // signals only the shell.
        Appliance::InstallScript("/usr/vexa/bin/slow", "/bin/sleep 37 &\necho $! > /tmp/grandchild.pid\nwait\n");
    }
};

TEST_F(ToolRunTest, TheStatusIsTheExitStatusOrMinusOne)
{
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {.name = "exit 0", .argv = {"/usr/vexa/bin/status", "0"}, .status = 0},
        {.name = "exit 3", .argv = {"/usr/vexa/bin/status", "3"}, .status = 3},
        {.name = "killed by a signal", .argv = {"/usr/vexa/bin/killed"}, .status = -1},
        {.name = "no such program", .argv = {"/usr/vexa/bin/missing"}, .status = 255},
        {.name = "empty vector", .argv = {}, .status = -1},
    };
    for (const Case &c : cases) {
        vlibc::ToolResult res;
        EXPECT_EQ(vlibc::RunTool(c.argv, {}, &res), c.status) << c.name;
        EXPECT_EQ(res.status, c.status) << c.name;
    }
}

TEST_F(ToolRunTest, AnArgumentWithShellTextStaysOneArgument)
{
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult res;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/say", "a b;touch /tmp/ran", "$(touch /tmp/ran)"}, how, &res), 0);
    EXPECT_EQ(res.output, "a b;touch /tmp/ran\n$(touch /tmp/ran)\n");
    EXPECT_NE(access("/tmp/ran", F_OK), 0);
}

TEST_F(ToolRunTest, OutputComesWholeOrLineByLine)
{
    std::vector<std::string> lines;
    vlibc::ToolRun how;
    how.onLine = [&](std::string_view line) { lines.emplace_back(line); };
    vlibc::ToolResult res;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/say", "one", "", "three"}, how, &res), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "", "three"}));
    EXPECT_TRUE(res.output.empty());

    vlibc::ToolRun errToo;
    errToo.captureStderr = true;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/both"}, errToo, &res), 0);
    EXPECT_EQ(res.output, "out\nerr\n");

    vlibc::ToolRun outOnly;
    outOnly.capture = true;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/both"}, outOnly, &res), 0);
    EXPECT_EQ(res.output, "out\n");
}

TEST_F(ToolRunTest, InputReachesTheToolAndNeverItsArguments)
{
    vlibc::ToolRun how;
    how.capture = true;
    how.hasInput = true;
    how.input = "s3cret\n";
    vlibc::ToolResult res;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/echo_in"}, how, &res), 0);
    EXPECT_EQ(res.output, "s3cret\n");
}

TEST_F(ToolRunTest, OutputGoesToAScratchFileWhenAsked)
{
    vlibc::ScratchFile out("/tmp/tool.XXXXXX");
    ASSERT_TRUE(out.Ok());
    vlibc::ToolRun how;
    how.outFd = out.Fd();
    how.errToOutFd = true;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/both"}, how), 0);
    EXPECT_EQ(Appliance::ReadFile(out.Path()), "out\nerr\n");
}

TEST_F(ToolRunTest, TheEnvironmentIsReplacedWhenGiven)
{
    vlibc::ToolRun how;
    how.capture = true;
    how.env = {"NAME=value", "PATH=/bin:/usr/bin"};
    vlibc::ToolResult res;
    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/env_of"}, how, &res), 0);
    EXPECT_EQ(res.output, "value\n");
}

TEST_F(ToolRunTest, TheLimitEndsTheToolAndWhatItStarted)
{
    vlibc::ToolRun how;
    how.timeoutSec = 1;
    vlibc::ToolResult res;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vlibc::RunTool({"/usr/vexa/bin/slow"}, how, &res), -1);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(res.timedOut);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);
    const int grandchild = std::stoi(Appliance::ReadFile("/tmp/grandchild.pid"));
    // The grandchild was in the tool's group: it is gone (or a zombie of
    // nobody of ours, reaped by the appliance's init).
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = kill(grandchild, 0) != 0 ||
               Appliance::ReadFile("/proc/" + std::to_string(grandchild) + "/stat").find(" Z ") != std::string::npos;
        if (!gone) {
            usleep(10000);
        }
    }
    EXPECT_TRUE(gone);
}

TEST_F(ToolRunTest, AToolThatEndsInTimeIsNotTimedOut)
{
    vlibc::ToolRun how;
    how.timeoutSec = 5;
    how.capture = true;
    vlibc::ToolResult res;
    EXPECT_EQ(vlibc::RunTool({"/usr/vexa/bin/say", "done"}, how, &res), 0);
    EXPECT_FALSE(res.timedOut);
    EXPECT_EQ(res.output, "done\n");
}

} // namespace
