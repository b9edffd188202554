// The shared runner of outside programs: argument vectors, the judged
// status, captured output, standard input and the time limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "appliance_test.h"
#include "helper_processes.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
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
        // Ends only once the file named by its argument is there.
        Appliance::InstallScript("/usr/vexa/bin/awaits", "until [ -e \"$1\" ]; do /bin/sleep 0.01; done\n");
        // The shell starts a grandchild that would outlive a limit which
        // signals only the shell.
        Appliance::InstallScript("/usr/vexa/bin/slow", "echo $$ > /tmp/tool.pid\n/bin/sleep 37 &\n"
                                                       "echo $! > /tmp/grandchild.pid\nwait\n");
        // Where the tool's standard streams lead, then what it read on its
        // standard input, and its own argument vector.
        Appliance::InstallScript("/usr/vexa/bin/streams", "s=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                                          "echo \"$s\" > /tmp/streams\n"
                                                          "cat > /tmp/streams.in\n"
                                                          "tr '\\0' ' ' < /proc/$$/cmdline > /tmp/streams.argv\n"
                                                          "echo out\n");
        Appliance::InstallScript("/usr/vexa/bin/holds", vlibctest::kHoldsScript);
        // The tool's dispositions, as the program it execs sees them.
        Appliance::InstallScript("/usr/vexa/bin/signals",
                                 "cat > /dev/null\nexec /bin/grep -E '^Sig(Blk|Ign|Cgt):' /proc/self/status\n");
    }
    void TearDown() override
    {
        VLIBCFileUnlockAll();
        signal(SIGCHLD, SIG_DFL);
    }
};

// Runs fn in a process of its own whose listed standard streams are
// closed, so that this test program's streams stay as they are: whether fn
// returned true there.
bool InCallerWithClosed(std::initializer_list<int> closed, const std::function<bool()> &fn)
{
    const pid_t caller = fork();
    if (caller == 0) {
        for (const int fd : closed) {
            close(fd);
        }
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    return caller > 0 && vlibctest::WaitForChild(caller, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A caller may run with some of its standard streams closed (a daemon, a
// program started by one); the pipes of a run then land on those numbers.
// The tool must still find "/dev/null" on the streams it is not given, its
// input on standard input and its output taken from standard output.
TEST_F(ToolRunTest, TheToolGetsItsStreamsWhateverTheCallerClosed)
{
    struct Case {
        const char *name;
        std::initializer_list<int> closed;
        bool input, capture;
        const char *streams; // where the tool's three streams lead, pipes as "pipe"
    };
    const Case cases[] = {
        {.name = "nothing given, input closed",
         .closed = {0},
         .input = false,
         .capture = false,
         .streams = "/dev/null /dev/null /dev/null"},
        {.name = "nothing given, all closed",
         .closed = {0, 1, 2},
         .input = false,
         .capture = false,
         .streams = "/dev/null /dev/null /dev/null"},
        {.name = "secret on input, input closed",
         .closed = {0},
         .input = true,
         .capture = false,
         .streams = "pipe /dev/null /dev/null"},
        {.name = "output taken, output closed",
         .closed = {1},
         .input = false,
         .capture = true,
         .streams = "/dev/null pipe /dev/null"},
        {.name = "output taken, input and output closed",
         .closed = {0, 1},
         .input = false,
         .capture = true,
         .streams = "/dev/null pipe /dev/null"},
        {.name = "both, all closed",
         .closed = {0, 1, 2},
         .input = true,
         .capture = true,
         .streams = "pipe pipe /dev/null"},
    };
    for (const Case &c : cases) {
        for (const char *file : {"/tmp/streams", "/tmp/streams.in"}) {
            unlink(file);
        }
        const bool ran = InCallerWithClosed(c.closed, [&] {
            vlibc::ToolRun how;
            how.hasInput = c.input;
            how.input = "s3cret\n";
            how.capture = c.capture;
            vlibc::ToolResult res;
            return vlibc::RunTool({"/usr/vexa/bin/streams"}, how, &res) == 0 &&
                   res.output == (c.capture ? "out\n" : "");
        });
        EXPECT_TRUE(ran) << c.name << ": status or output";
        std::string streams = Appliance::ReadFile("/tmp/streams");
        for (size_t at; (at = streams.find("pipe:[")) != std::string::npos;) {
            streams.replace(at, streams.find(']', at) + 1 - at, "pipe");
        }
        for (char &ch : streams) {
            ch = ch == '\n' ? ' ' : ch;
        }
        EXPECT_EQ(std::string(c.streams) + " ", streams) << c.name;
        EXPECT_EQ(c.input ? "s3cret\n" : "", Appliance::ReadFile("/tmp/streams.in")) << c.name;
    }
}

// What this process has open reaches no tool: the named lock files it holds
// and its close-on-exec descriptors never, and with VLIBC_FORK_CLOSE_FDS no
// other descriptor either (without it a descriptor left inheritable is
// inherited, as it is by any program started).
TEST_F(ToolRunTest, TheToolGetsNoDescriptorOfOursItShouldNot)
{
    const vlibctest::DescriptorsOfOurs ours;
    ASSERT_TRUE(ours.ok);
    const std::string &lock = ours.lock, &priv = ours.closeOnExec, &inh = ours.inheritable;

    struct Case {
        const char *name;
        int flags;
        bool input;
        std::string holds;
    };
    const Case cases[] = {
        {.name = "default flags", .flags = VLIBC_EXEC_FLAGS, .input = false, .holds = inh + " "},
        {.name = "default flags, input given", .flags = VLIBC_EXEC_FLAGS, .input = true, .holds = inh + " "},
        {.name = "descriptors closed", .flags = VLIBC_EXEC_FLAGS | VLIBC_FORK_CLOSE_FDS, .input = true, .holds = ""},
    };
    for (const Case &c : cases) {
        vlibc::ToolRun how;
        how.forkFlags = c.flags;
        how.hasInput = c.input;
        how.capture = true;
        ASSERT_EQ(0, vlibc::RunTool({"/usr/vexa/bin/holds", lock, priv, inh}, how)) << c.name;
        EXPECT_EQ(c.holds, Appliance::ReadFile("/tmp/holds")) << c.name << " (" << ours.Names() << ")";
    }
}

// The tool starts with the dispositions a program gets from a fork and an
// exec: what we catch is back at the default, what we ignore stays
// ignored, except SIGCHLD (ignored, a wait would see no status); SIGPIPE,
// which we block while we write its input, is neither ignored nor blocked.
TEST_F(ToolRunTest, TheToolStartsWithTheDispositionsOfAForkAndExec)
{
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    sigaction(SIGUSR1, &caught, nullptr);
    signal(SIGUSR2, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    // Whatever an earlier test left: the caller's own SIGPIPE is the default.
    const sighandler_t pipeBefore = signal(SIGPIPE, SIG_DFL);
    vlibc::ToolRun how;
    how.capture = true;
    how.hasInput = true;
    how.input = "input\n";
    vlibc::ToolResult res;
    const int rc = vlibc::RunTool({"/usr/vexa/bin/signals"}, how, &res);
    signal(SIGUSR1, SIG_DFL);
    signal(SIGUSR2, SIG_DFL);
    signal(SIGPIPE, pipeBefore);
    ASSERT_EQ(0, rc);
    unsigned long long blocked = 0, ignored = 0, caughtMask = 0;
    ASSERT_EQ(
        3, std::sscanf(res.output.c_str(), "SigBlk: %llx SigIgn: %llx SigCgt: %llx", &blocked, &ignored, &caughtMask))
        << res.output;
    const auto bit = [](int sig) { return 1ULL << (sig - 1); };
    EXPECT_TRUE(ignored & bit(SIGUSR2)) << res.output;
    EXPECT_FALSE(ignored & bit(SIGCHLD)) << res.output;
    EXPECT_FALSE(ignored & bit(SIGPIPE)) << res.output;
    EXPECT_FALSE(blocked & bit(SIGPIPE)) << res.output;
    EXPECT_FALSE(caughtMask & bit(SIGUSR1)) << res.output;
}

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
        {.name = "a path through a file", .argv = {"/usr/vexa/bin/status/0"}, .status = 255},
        {.name = "a file that is no program", .argv = {"/usr/vexa/bin/plain"}, .status = 255},
        {.name = "empty vector", .argv = {}, .status = -1},
    };
    Appliance::WriteFile("/usr/vexa/bin/plain", "#!/bin/sh\nexit 0\n", 0644);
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

    ASSERT_EQ(vlibc::RunTool({"/usr/vexa/bin/streams", "plain"}, how, &res), 0);
    EXPECT_EQ(Appliance::ReadFile("/tmp/streams.in"), "s3cret\n");
    EXPECT_EQ(Appliance::ReadFile("/tmp/streams.argv").find("s3cret"), std::string::npos)
        << Appliance::ReadFile("/tmp/streams.argv");
    EXPECT_NE(Appliance::ReadFile("/tmp/streams.argv").find("plain"), std::string::npos);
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

// Whatever the set-up flags, the tool's own session or not: at the limit the
// tool and the program it started are both stopped.
TEST_F(ToolRunTest, TheLimitEndsTheToolAndWhatItStarted)
{
    struct Case {
        const char *name;
        int flags;
    } cases[] = {
        {.name = "VLIBCExec's set, a session of its own", .flags = VLIBC_EXEC_FLAGS},
        {.name = "VLIBCExec's set without a session", .flags = VLIBC_EXEC_FLAGS & ~VLIBC_FORK_SETSID},
        {.name = "streams on /dev/null, descriptors closed", .flags = VLIBC_FORK_NULL_STDIO | VLIBC_FORK_CLOSE_FDS},
        {.name = "no set-up at all", .flags = 0},
    };
    for (const Case &c : cases) {
        unlink("/tmp/grandchild.pid");
        vlibc::ToolRun how;
        how.forkFlags = c.flags;
        how.timeoutSec = 1;
        vlibc::ToolResult res;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(vlibc::RunTool({"/usr/vexa/bin/slow"}, how, &res), -1) << c.name;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(res.timedOut) << c.name;
        EXPECT_GE(took, 0.9) << c.name;
        EXPECT_LT(took, 5.0) << c.name;
        const std::string pidText = Appliance::ReadFile("/tmp/grandchild.pid");
        ASSERT_FALSE(pidText.empty()) << c.name;
        const int grandchild = std::stoi(pidText);
        // Gone, or a zombie of nobody of ours, reaped by the appliance's init.
        bool gone = false;
        for (int i = 0; i < 100 && !gone; ++i) {
            gone =
                kill(grandchild, 0) != 0 ||
                Appliance::ReadFile("/proc/" + std::to_string(grandchild) + "/stat").find(" Z ") != std::string::npos;
            if (!gone) {
                usleep(10000);
            }
        }
        EXPECT_TRUE(gone) << c.name;
        if (!gone) {
            kill(grandchild, SIGKILL);
        }
    }
}

// A tool that writes as it reads gets all of its input while its output is
// taken: with or without a limit, whole or line by line, the run ends as
// soon as the tool does, with every byte it wrote. Run in a process of its
// own, which is stopped when it takes too long: a run that waits for the
// tool for ever fails the test instead of hanging it.
TEST_F(ToolRunTest, AToolThatEchoesItsInputGivesItAllBackPromptly)
{
    std::string input;
    for (int i = 0; input.size() < (1u << 20); ++i) {
        input += "line " + std::to_string(i) + "\n";
    }
    struct Case {
        const char *name;
        unsigned timeoutSec;
        bool byLine;
    } cases[] = {
        {.name = "no limit, whole", .timeoutSec = 0, .byLine = false},
        {.name = "a limit, whole", .timeoutSec = 30, .byLine = false},
        {.name = "no limit, line by line", .timeoutSec = 0, .byLine = true},
        {.name = "a limit, line by line", .timeoutSec = 30, .byLine = true},
    };
    for (const Case &c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const bool ran = InCallerWithClosed({}, [&] {
            std::string lines;
            vlibc::ToolRun how;
            how.hasInput = true;
            how.input = input;
            how.timeoutSec = c.timeoutSec;
            how.capture = true;
            if (c.byLine) {
                how.onLine = [&](std::string_view line) { lines.append(line).append("\n"); };
            }
            vlibc::ToolResult res;
            return vlibc::RunTool({"/bin/cat"}, how, &res) == 0 && !res.timedOut &&
                   (c.byLine ? lines : res.output) == input;
        });
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(ran) << c.name;
        EXPECT_LT(took, 5.0) << c.name;
    }
}

// A tool that closes its input before it has all of it ends the writing
// with an error, not this process: the caller's own handling of SIGPIPE is
// the same after the run, the signal the writes raised never reaches it,
// and one the caller had pending, blocked, is still pending.
TEST_F(ToolRunTest, AToolThatClosesItsInputLeavesTheCallersSigpipeAlone)
{
    Appliance::InstallScript("/usr/vexa/bin/deaf", "exec 0<&-\n/bin/sleep 0.2\necho done\n");
    const std::string input(1u << 20, 'x');
    struct Case {
        const char *name;
        bool pendingBefore; // blocked by the caller, with one pending
    } cases[] = {
        {.name = "a handler of the caller's", .pendingBefore = false},
        {.name = "blocked by the caller, one pending", .pendingBefore = true},
    };
    for (const Case &c : cases) {
        const bool ran = InCallerWithClosed({}, [&] {
            static volatile sig_atomic_t caught = 0;
            struct sigaction handler {};
            handler.sa_handler = [](int) { caught = caught + 1; };
            sigaction(SIGPIPE, &handler, nullptr);
            sigset_t pipeSet, maskBefore;
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            if (c.pendingBefore) {
                sigprocmask(SIG_BLOCK, &pipeSet, nullptr);
                raise(SIGPIPE);
            }
            sigprocmask(SIG_BLOCK, nullptr, &maskBefore);

            vlibc::ToolRun how;
            how.hasInput = true;
            how.input = input;
            how.capture = true;
            vlibc::ToolResult res;
            const bool done = vlibc::RunTool({"/usr/vexa/bin/deaf"}, how, &res) == 0 && res.output == "done\n";

            struct sigaction after {};
            sigaction(SIGPIPE, nullptr, &after);
            sigset_t maskAfter, pending;
            sigprocmask(SIG_BLOCK, nullptr, &maskAfter);
            sigpending(&pending);
            const bool sameMask = sigismember(&maskAfter, SIGPIPE) == sigismember(&maskBefore, SIGPIPE);
            const bool stillPending = sigismember(&pending, SIGPIPE) == 1;
            return done && caught == 0 && after.sa_handler == handler.sa_handler && sameMask &&
                   stillPending == c.pendingBefore;
        });
        EXPECT_TRUE(ran) << c.name;
    }
}

// The caller's work is done while a started tool runs, not after it was
// waited for: a tool that waits for what that work makes ends, in time, and
// its status comes from the wait; so does a tool that ends at once, or could
// not start.
TEST_F(ToolRunTest, TheCallersWorkIsDoneWhileTheStartedToolRuns)
{
    struct Case {
        const char *name;
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {.name = "a tool that waits for the work", .argv = {"/usr/vexa/bin/awaits", "/tmp/made"}, .status = 0},
        {.name = "a tool that ends at once", .argv = {"/usr/vexa/bin/status", "3"}, .status = 3},
        {.name = "no such program", .argv = {"/usr/vexa/bin/missing"}, .status = 255},
    };
    for (const Case &c : cases) {
        unlink("/tmp/made");
        vlibc::ToolRun how;
        how.timeoutSec = 5;
        vlibc::StartedTool tool(c.argv, how);
        Appliance::WriteFile("/tmp/made", "");
        vlibc::ToolResult res;
        EXPECT_EQ(tool.Wait(&res), c.status) << c.name;
        EXPECT_FALSE(res.timedOut) << c.name;
        EXPECT_EQ(tool.Wait(), -1) << c.name << ": waited for once";
    }
}

// Whether the process is gone: ours reaped at once; one not ours ended
// within a second, reaped or a zombie left to the appliance's init.
bool Gone(int pid, bool ours)
{
    if (ours) {
        return kill(pid, 0) != 0 && errno == ESRCH;
    }
    for (int i = 0; i < 100; ++i) {
        if (kill(pid, 0) != 0 ||
            Appliance::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(" Z ") != std::string::npos) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

// The caller's work while a tool runs may throw: before the exception
// leaves the scope that started the tool, the tool is stopped, with what it
// started, and reaped, not left running to its limit or beyond.
TEST_F(ToolRunTest, WorkThatThrowsWhileTheToolRunsLeavesNoToolRunning)
{
    unlink("/tmp/tool.pid");
    unlink("/tmp/grandchild.pid");
    vlibc::ToolRun how;
    how.timeoutSec = 1;
    const auto start = std::chrono::steady_clock::now();
    bool caught = false;
    try {
        vlibc::StartedTool tool({"/usr/vexa/bin/slow"}, how);
        while (!Appliance::Exists("/tmp/grandchild.pid")) {
            usleep(10000);
        }
        throw std::runtime_error("the caller's work failed");
    } catch (const std::runtime_error &) {
        caught = true;
        const int tool = std::stoi(Appliance::ReadFile("/tmp/tool.pid"));
        const int grandchild = std::stoi(Appliance::ReadFile("/tmp/grandchild.pid"));
        for (const auto &[pid, ours, what] : {std::tuple{tool, true, "the tool, reaped before the exception left"},
                                              std::tuple{grandchild, false, "what the tool started"}}) {
            const bool gone = Gone(pid, ours);
            EXPECT_TRUE(gone) << what;
            if (!gone) {
                kill(pid, SIGKILL);
            }
        }
    }
    EXPECT_TRUE(caught);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0)
        << "stopped at once, not at its limit";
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
