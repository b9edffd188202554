// Forking with the set-up flags, and detaching.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"

namespace {

using vexasim::Appliance;

class ProcForkTest : public vexasim::ApplianceTest {
protected:
    // Starting each test from code 0 means a code read later was set by that test.
    void SetUp() override { VLIBCErrorCodeSet(0); }
    // Runs even when an ASSERT has cut the test short, so a lock taken in a loop round is not left
    // to the next test.
    void TearDown() override { VLIBCFileUnlockAll(); }
};

// Puts the test process's environment back as it was.
class EnvironmentGuard {
public:
    EnvironmentGuard()
    {
        for (char **e = environ; e && *e; ++e) {
            saved_.emplace_back(*e);
        }
    }
    ~EnvironmentGuard()
    {
        // Clearing first removes variables the test added; setting the saved ones alone would
        // leave VEXA_OTHER behind.
        clearenv();
        for (const std::string &entry : saved_) {
            // Splits at the first '=' only, so a value may hold more of them: "A=b=c" gives the
            // name "A" and the value "b=c".
            const size_t eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
    }

private:
    std::vector<std::string> saved_;
};

// Children forked from this test process share it with the log thread, so
// they keep to calls that take no lock a thread may have held at the fork:
// no heap, only the stack.
bool LinkIs(const char *path, const char *prefix)
{
    char buf[PATH_MAX];
    // readlink adds no terminator, so one byte is held back for the one stored at buf[n].
    const ssize_t n = readlink(path, buf, sizeof(buf) - 1);
    // A descriptor that is not open has no link here, so the scan in ReportAndExit can try every
    // number and simply gets false for the unused ones.
    if (n < 0) {
        return false;
    }
    buf[n] = '\0';
    return std::strncmp(buf, prefix, std::strlen(prefix)) == 0;
}

// What a forked child finds itself with, written where the test reads it.
// Runs in the child and never returns.
[[noreturn]] void ReportAndExit(int spareFd)
{
    int envCount = 0;
    for (char **e = environ; e && *e; ++e) {
        ++envCount;
    }
    char cwd[PATH_MAX] = "";
    (void)!getcwd(cwd, sizeof(cwd));
    bool lockOpen = false;
    // Starts past the standard streams and looks at what each descriptor points to, since the
    // child does not know the number of an inherited lock descriptor.
    for (int fd = 3; fd < 256; ++fd) {
        char path[64];
        std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
        lockOpen = lockOpen || LinkIs(path, "/tmp/lock/");
    }
    char report[PATH_MAX + 512];
    // The fields keep a fixed order, with parent last, because the tests compare whole runs of
    // this text. F_GETFD fails on a closed descriptor, which gives spare=0, and getsid(0) equals
    // the own pid only in a session leader.
    std::snprintf(report, sizeof(report), "env=%d path=%d stdio=%d spare=%d lock=%d leader=%d cwd=%s parent=%d\n",
                  envCount, std::getenv("PATH") != nullptr,
                  LinkIs("/proc/self/fd/0", "/dev/null") && LinkIs("/proc/self/fd/2", "/dev/null"),
                  fcntl(spareFd, F_GETFD) != -1, lockOpen, getsid(0) == getpid(), cwd, getppid());
    const int out = open("/tmp/report.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!write(out, report, std::strlen(report));
    close(out);
    // The rename makes the finished report appear in one step; written in place, it could be read
    // half done by AwaitReport.
    rename("/tmp/report.tmp", "/tmp/report");
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the test
    // process, which would otherwise run or print twice.
    _exit(0);
}

// Polls for up to 300 x 10 ms, about three seconds, because a detached grandchild cannot be waited
// for. A timeout gives an empty string. Callers unlink the old report before forking, or it would
// be taken for the new one.
std::string AwaitReport()
{
    for (int i = 0; i < 300 && !Appliance::Exists("/tmp/report"); ++i) {
        usleep(10000);
    }
    return Appliance::Exists("/tmp/report") ? Appliance::ReadFile("/tmp/report") : "";
}

TEST_F(ProcForkTest, EachFlagSetsUpTheChild)
{
    struct Case {
        int flags;
        const char *expected; // the report without its parent field
    };
    // The last two rows combine flags: 0x3B is 0x20+0x10+0x08+0x02+0x01, so the environment
    // shrinks to PATH, the lock is gone and the spare stays open because 0x04 is not set. 0x33
    // lacks 0x08 as well and keeps both variables. 0x04 alone closes the lock descriptor along
    // with the spare.
    const Case cases[] = {
        {0x00, "env=2 path=1 stdio=0 spare=1 lock=1 leader=0 cwd=/tmp"},
        {0x01, "env=2 path=1 stdio=1 spare=1 lock=1 leader=0 cwd=/tmp"},
        {0x02, "env=2 path=1 stdio=0 spare=1 lock=0 leader=0 cwd=/tmp"},
        {0x04, "env=2 path=1 stdio=0 spare=0 lock=0 leader=0 cwd=/tmp"},
        {0x08, "env=1 path=1 stdio=0 spare=1 lock=1 leader=0 cwd=/tmp"},
        {0x10, "env=2 path=1 stdio=0 spare=1 lock=1 leader=0 cwd=/"},
        {0x20, "env=2 path=1 stdio=0 spare=1 lock=1 leader=1 cwd=/tmp"},
        {0x3B, "env=1 path=1 stdio=1 spare=1 lock=0 leader=1 cwd=/"},
        {0x33, "env=2 path=1 stdio=1 spare=1 lock=0 leader=1 cwd=/"},
    };
    // The lock descriptors are close-on-exec, so only a child that does not
    // exec shows whether the flags forget them.
    EnvironmentGuard environment;
    // Leaves exactly two variables, which is what env=2 counts; PATH is the one that survives
    // 0x08.
    clearenv();
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("VEXA_OTHER", "1", 1);
    ASSERT_EQ(0, chdir("/tmp"));
    const int spare = open("/dev/zero", O_RDONLY);
    // A spare among the standard streams would be caught up in the /dev/null redirection and spoil
    // the spare field.
    ASSERT_GT(spare, 2);
    for (const Case &c : cases) {
        // Taken anew in each round so that every child inherits an open lock descriptor.
        ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
        unlink("/tmp/report");
        const int pid = VLIBCProcForkEx(c.flags);
        if (pid == 0) {
            // The child must end here; going on, it would run the remaining cases as a second test
            // process.
            ReportAndExit(spare);
        }
        ASSERT_GT(pid, 1) << c.flags;
        int status = 0;
        ASSERT_TRUE(vlibctest::WaitForChild(pid, &status)) << c.flags;
        const std::string report = AwaitReport();
        EXPECT_EQ(std::string(c.expected) + " parent=" + std::to_string(getpid()) + "\n", report)
            << "flags " << c.flags;
        EXPECT_EQ(0, VLIBCFileUnlock(0x800));
        EXPECT_TRUE(vlibctest::OtherProcessCanTake("/tmp/lock/lock_vexainfo", LOCK_EX))
            << "flags " << c.flags << ": the child's forgetting released nothing of ours early, nor kept it";
    }
    close(spare);
    ASSERT_EQ(0, chdir("/"));
}

TEST_F(ProcForkTest, ADoubleForkDetachesAndMakesTheGrandchildTheSessionLeader)
{
    unlink("/tmp/report");
    const int rc = VLIBCProcForkEx(VLIBC_FORK_DOUBLE | VLIBC_FORK_SETSID | VLIBC_FORK_CHDIR_ROOT);
    if (rc == 0) {
        ReportAndExit(0);
    }
    EXPECT_EQ(1, rc);
    const std::string report = AwaitReport();
    // The space after "cwd=/" matters: without it "cwd=/tmp" would match too.
    EXPECT_NE(std::string::npos, report.find("leader=1 cwd=/ ")) << report;
    // The closing newline keeps pid 12 from matching inside "parent=123".
    EXPECT_EQ(std::string::npos, report.find(" parent=" + std::to_string(getpid()) + "\n"))
        << "the grandchild is not ours: " << report;
}

// Runs in the detached grandchild in place of its wait: the length of the
// wait, in microseconds, where the test reads it (the stack alone, as in
// ReportAndExit).
void ReportPause(std::chrono::microseconds pause)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(pause.count()));
    // Appending exposes a second wait: two pauses of 1 would read "11" and fail the comparison.
    const int out = open("/tmp/pause", O_WRONLY | O_CREAT | O_APPEND, 0644);
    (void)!write(out, text, std::strlen(text));
    close(out);
}

TEST_F(ProcForkTest, TheDetachedGrandchildWaitsThroughTheOnePause)
{
    struct Case {
        const char *name;
        std::function<int()> detach;
        const char *waited; // microseconds, as the hook saw them
    };
    const Case cases[] = {
        {.name = "double fork", .detach = [] { return VLIBCProcForkEx(VLIBC_FORK_DOUBLE); }, .waited = "1"},
        {.name = "no-wait child", .detach = [] { return VLIBCProcForkNoWaitChild(); }, .waited = "1000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/report");
        unlink("/tmp/pause");
        // Set before the fork so that the grandchild inherits it; the parent puts the old hook
        // back, while the grandchild exits with its copy.
        const vlibc::PauseHook saved = vlibc::PauseHookSet(&ReportPause);
        const int rc = c.detach();
        if (rc == 0) {
            ReportAndExit(0);
        }
        vlibc::PauseHookSet(saved);
        EXPECT_EQ(1, rc);
        // The pause comes before the detaching call returns 0, and so before the report. Once the
        // report exists, /tmp/pause is complete.
        ASSERT_NE("", AwaitReport());
        EXPECT_EQ(c.waited, Appliance::Exists("/tmp/pause") ? Appliance::ReadFile("/tmp/pause") : "none");
    }
}

TEST_F(ProcForkTest, ProcForkPutsTheChildsStreamsOnDevNull)
{
    unlink("/tmp/report");
    const int pid = VLIBCProcFork();
    if (pid == 0) {
        ReportAndExit(0);
    }
    ASSERT_GT(pid, 1);
    int status = 0;
    ASSERT_TRUE(vlibctest::WaitForChild(pid, &status));
    EXPECT_NE(std::string::npos, AwaitReport().find(" stdio=1 "));
}

TEST_F(ProcForkTest, DetachingWaitsForItsOwnChildOnly)
{
    // A child of the caller that has already ended, not yet waited for.
    const pid_t sibling = fork();
    if (sibling == 0) {
        _exit(7);
    }
    // Gives the sibling time to end, so that a wait for any child would pick it up at once.
    usleep(100000);

    unlink("/tmp/report");
    const int rc = VLIBCProcForkNoWaitChild();
    if (rc == 0) {
        ReportAndExit(0);
    }
    EXPECT_EQ(1, rc);
    int status = 0;
    ASSERT_TRUE(vlibctest::WaitForChild(sibling, &status)) << "the caller's other child was reaped";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);

    const std::string report = AwaitReport();
    EXPECT_NE(std::string::npos, report.find(" stdio=1 ")) << report;
    EXPECT_EQ(std::string::npos, report.find(" parent=" + std::to_string(getpid()) + "\n")) << report;
}

} // namespace
