// Pid files, a process's kernel status, kernel modules and the process
// table.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vlibc/error_state.h"
#include "vlibc/proc.h"

namespace {

using vexasim::Appliance;

class ProcInfoTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { VLIBCErrorCodeSet(0); }
};

// A child that waits to be killed.
class IdleChild {
public:
    IdleChild()
    {
        pid_ = fork();
        if (pid_ == 0) {
            for (;;) {
                // pause returns after a handled signal, hence the loop around it.
                pause();
            }
        }
    }
    ~IdleChild()
    {
        kill(pid_, SIGKILL);
        // Reaping removes the zombie, so the pid does not linger in the process table for later
        // tests.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and wait for the same pid a second time, when it may already belong to
    // another process.
    IdleChild(const IdleChild &) = delete;
    IdleChild &operator=(const IdleChild &) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

TEST_F(ProcInfoTest, PidFilesAreWrittenReadAndSignalled)
{
    ASSERT_EQ(0, VLIBCProcPidFileWrite("/var/run/self.pid"));
    EXPECT_EQ(std::to_string(getpid()) + "\n", Appliance::ReadFile("/var/run/self.pid"));
    EXPECT_EQ(getpid(), VLIBCProcPidFileRead("/var/run/self.pid"));
    EXPECT_EQ(1, VLIBCProcAliveByPidFile("/var/run/self.pid"));

    const pid_t child = fork();
    if (child == 0) {
        for (;;) {
            pause();
        }
    }
    Appliance::WriteFile("/var/run/child.pid", std::to_string(child) + "\n");
    EXPECT_EQ(0, VLIBCProcSignalByPidFile("/var/run/child.pid", SIGTERM));
    int status = 0;
    // The child has to be reaped before the checks below: a zombie still accepts signal 0 and
    // would count as present.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCProcSignalByPidFile("/var/run/child.pid", 0)) << "the process is gone";
    EXPECT_EQ(VLIBC_ERR_SIGNAL, VLIBCErrorCodeGet());
    EXPECT_EQ(0, VLIBCProcAliveByPidFile("/var/run/child.pid"));
    EXPECT_EQ(-1, VLIBCProcPidFileWrite("/no/such/folder/x.pid"));
    EXPECT_EQ(-1, VLIBCProcPidFileWrite(nullptr));
    EXPECT_EQ(-1, VLIBCProcPidFileRead(nullptr));
}

// Signal 0 shows what would have been signalled without signalling
// anything: "0" and "-1" name whole process groups and 1 is init.
TEST_F(ProcInfoTest, APidFileWithoutADaemonsPidSignalsNothing)
{
    struct Case {
        const char *content; // nullptr: no file
        int read;
    };
    // Only a missing file reads as -1; content that gives no usable pid reads as 0. 4294967295 is
    // 2^32-1, which would turn into -1 if cut down to a 32-bit int, so it must be refused by
    // range. "1" reads as 1 and yet may not be signalled.
    const Case cases[] = {
        {"0\n", 0},   {"1\n", 1}, {"-1\n", 0}, {"4294967295\n", 0}, {"99999999999\n", 0},
        {"abc\n", 0}, {"", 0},    {" \n", 0},  {nullptr, -1},
    };
    for (const Case &c : cases) {
        const std::string name = c.content ? c.content : "(no file)";
        // Removes the previous row's file, without which the nullptr row would read old content.
        unlink("/var/run/bad.pid");
        if (c.content) {
            Appliance::WriteFile("/var/run/bad.pid", c.content);
        }
        EXPECT_EQ(c.read, VLIBCProcPidFileRead("/var/run/bad.pid")) << name;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCProcSignalByPidFile("/var/run/bad.pid", 0)) << name;
        // Refused content gives the same code as a file that cannot be opened, so callers cannot
        // tell the two apart by it.
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet()) << name;
        EXPECT_EQ(0, VLIBCProcAliveByPidFile("/var/run/bad.pid")) << name;
    }
    // Leading blanks are skipped and whatever follows the first number is ignored.
    Appliance::WriteFile("/var/run/ok.pid", "  " + std::to_string(getpid()) + "\ntrailing");
    EXPECT_EQ(getpid(), VLIBCProcPidFileRead("/var/run/ok.pid"));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCProcSignalByPidFile(nullptr, 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The pid file is good here, so it is the negative signal number that is refused.
    EXPECT_EQ(-1, VLIBCProcSignalByPidFile("/var/run/ok.pid", -1));
}

TEST_F(ProcInfoTest, IsPidAlive)
{
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    // Until it is reaped, the ended child still holds its pid as a zombie.
    waitpid(gone, nullptr, 0);
    struct Case {
        pid_t pid;
        int alive, code;
    };
    // A process that is gone is an ordinary answer and leaves the code at 0, while a pid below 1
    // is a caller's mistake and sets it. INT_MIN is the edge where negating the pid would
    // overflow.
    const Case cases[] = {{getpid(), 1, 0},
                          {1, 1, 0},
                          {gone, 0, 0},
                          {0, 0, VLIBC_ERR_BAD_ARGUMENT},
                          {-1, 0, VLIBC_ERR_BAD_ARGUMENT},
                          {INT_MIN, 0, VLIBC_ERR_BAD_ARGUMENT}};
    for (const Case &c : cases) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.alive, VLIBCProcIsPidAlive(c.pid)) << c.pid;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.pid;
    }
}

TEST_F(ProcInfoTest, StatusOfARealProcess)
{
    VLIBC_PROC_INFO *info = nullptr;
    ASSERT_EQ(0, VLIBCProcGetByPid(getpid(), &info));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(getpid(), info->pid);
    EXPECT_EQ(getppid(), info->ppid);
    // The process is running while it reads its own status, so no other state can show.
    EXPECT_EQ('R', info->state);
    EXPECT_EQ(static_cast<int>(getuid()), info->uid);
    EXPECT_EQ(static_cast<int>(geteuid()), info->euid);
    EXPECT_EQ(static_cast<int>(getgid()), info->gid);
    EXPECT_EQ(static_cast<int>(getegid()), info->egid);
    // The kernel keeps at most 15 characters of a process name, so a longer program name has to be
    // cut before comparing.
    EXPECT_STREQ(std::string(program_invocation_short_name).substr(0, 15).c_str(), info->name);
    VLIBCProcInfoFree(info);
    // Freeing null is allowed, so callers need no check after a failed lookup.
    VLIBCProcInfoFree(nullptr);
}

TEST_F(ProcInfoTest, StatusLinesAreFoundByTheirLabels)
{
    struct Case {
        const char *name;
        const char *status;
        int rc, code;
        const char *logged; // nullptr: nothing logged
    };
    // The second layout adds Umask, Ngid and FDSize lines, so a reader that counted lines would
    // fail where one that goes by labels gets the same values. In the Uid and Gid rows the first
    // number is the real id and the second the effective one: "0 10 0 0" means uid 0 and euid 10.
    // A missing line fails silently, whereas one that does not parse is also logged.
    const Case cases[] = {
        {"appliance kernel",
         "Name:\tsmbd\nState:\tS (sleeping)\nTgid:\t40\nPid:\t40\nPPid:\t1\nTracerPid:\t0\n"
         "Uid:\t0\t10\t0\t0\nGid:\t2\t20\t2\t2\n",
         0, 0, nullptr},
        {"current kernel",
         "Name:\tsmbd\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t40\nNgid:\t0\nPid:\t40\n"
         "PPid:\t1\nTracerPid:\t0\nUid:\t0\t10\t0\t0\nGid:\t2\t20\t2\t2\nFDSize:\t64\n",
         0, 0, nullptr},
        {"no Gid line", "Name:\tsmbd\nState:\tS (sleeping)\nPPid:\t1\nUid:\t0\t10\t0\t0\n", -1, VLIBC_ERR_SIGNAL,
         nullptr},
        {"Uid does not read", "Name:\tsmbd\nState:\tS (sleeping)\nPPid:\t1\nUid:\tx\nGid:\t2\t20\t2\t2\n", -1,
         VLIBC_ERR_SIGNAL, "Fail to parse Uid from Uid:\tx[0x8100 proc_get_by_pid.cpp:"},
        {"empty", "", -1, VLIBC_ERR_SIGNAL, nullptr},
    };
    // A live process supplies a pid that exists, while SetProcFile decides what its status file
    // says.
    IdleChild child;
    const std::string path = "/proc/" + std::to_string(child.pid()) + "/status";
    for (const Case &c : cases) {
        app.SetProcFile(path, c.status);
        // Drops lines logged for the previous row, which would upset both the Logged and the
        // empty-log checks.
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        VLIBC_PROC_INFO *info = nullptr;
        EXPECT_EQ(c.rc, VLIBCProcGetByPid(child.pid(), &info)) << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        } else {
            EXPECT_TRUE(app.LogLines().empty()) << c.name;
        }
        if (c.rc == 0) {
            ASSERT_NE(nullptr, info);
            // The status text says 40, yet the child's own pid is expected: the field follows the
            // pid asked for and not the Pid line.
            EXPECT_EQ(child.pid(), info->pid) << c.name;
            EXPECT_STREQ("smbd", info->name) << c.name;
            EXPECT_EQ('S', info->state) << c.name;
            EXPECT_EQ(1, info->ppid) << c.name;
            EXPECT_EQ(0, info->uid) << c.name;
            EXPECT_EQ(10, info->euid) << c.name;
            EXPECT_EQ(2, info->gid) << c.name;
            EXPECT_EQ(20, info->egid) << c.name;
            VLIBCProcInfoFree(info);
        } else {
            // A failure leaves the pointer null, so there is nothing to free on this path.
            EXPECT_EQ(nullptr, info) << c.name;
        }
    }
    // A name of 20 letters, a to t, must come back as its first 15, a to o. The state here also
    // lacks the usual word in brackets.
    app.SetProcFile(path, "Name:\tabcdefghijklmnopqrst\nState:\tR\nPPid:\t1\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n");
    VLIBC_PROC_INFO *info = nullptr;
    ASSERT_EQ(0, VLIBCProcGetByPid(child.pid(), &info));
    EXPECT_STREQ("abcdefghijklmno", info->name);
    VLIBCProcInfoFree(info);
}

TEST_F(ProcInfoTest, StatusRefusesBadArguments)
{
    VLIBC_PROC_INFO *info = nullptr;
    EXPECT_EQ(-1, VLIBCProcGetByPid(0, &info));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The text is matched exactly as it is logged, spelling included.
    EXPECT_TRUE(app.Logged("Invaild Argument (0 < pid)=[0]"));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCProcGetByPid(getpid(), nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCProcGetByPid(gone, &info)) << "no such process";
    // A valid pid without a process is reported as a failed open, unlike pid 0, which is a bad
    // argument.
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, info);
}

TEST_F(ProcInfoTest, ModuleIsLoad)
{
    Appliance::MakeDirs("/sys/module/loop");
    Appliance::WriteFile("/sys/module/notadir", "");
    struct Case {
        const char *module;
        int rc, code;
    };
    // A module counts as loaded when its folder exists under /sys/module. An absent one is a plain
    // 0 without a code, but a regular file in the folder's place is an error.
    const Case cases[] = {
        {"loop", 1, 0}, {"vexabios", 0, 0}, {"notadir", -1, VLIBC_ERR_NOT_DIR}, {"", -1, VLIBC_ERR_BAD_ARGUMENT}};
    for (const Case &c : cases) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VLIBCProcModuleIsLoad(c.module)) << c.module;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.module;
    }
}

// Eight of these lines contain "smbd". 103 and 104 are greps for it, bare and quoted; 109 is a
// shell line that merely mentions such a grep with other arguments and must still count.
const char kListing[] = "  PID USER       COMMAND\n"
                        "  101 root       /usr/sbin/smbd -F\n"
                        "  102 root       /usr/sbin/smbd -F\n"
                        "  103 root       grep smbd\n"
                        "  104 root       grep 'smbd'\n"
                        "  105 root       /usr/sbin/nmbd -D\n"
                        "  106 root       smbd: client [10.0.0.2]\n"
                        "  107 root       /usr/sbin/smbd -F\n"
                        "  108 root       /usr/sbin/smbd -F\n"
                        "  109 root       /bin/sh -c sleep 1; grep -c smbd /tmp/x\n";

// A recording lister that prints the listing (and exits with the status).
void InstallListing(vexasim::Appliance &appliance, const char *listing, int status = 0)
{
    vexasim::FakeSpec ps;
    ps.responses = {{status, listing, ""}};
    appliance.InstallFake("/bin/ps", ps);
}

TEST_F(ProcInfoTest, PsCountsMatchingLinesAndKeepsTheFirstPids)
{
    InstallListing(app, kListing);
    struct Case {
        const char *pattern;
        int capacity, count;
        std::vector<int> pids;
    };
    // "smbd" matches eight lines, less the greps 103 and 104, which makes 6. Capacity limits only
    // the pids stored, so with 2 the count is still 6. "sm[b]d" matches the same eight, but
    // neither grep names that exact pattern, so none is dropped. Patterns are basic regular
    // expressions: a bare '|' is a literal character and finds nothing, while \( and \) form a
    // group.
    const Case cases[] = {
        // Only a grep for this very pattern is left out: 109 greps for
        // something else.
        {"smbd", 2, 6, {101, 102}},
        {"smbd", 10, 6, {101, 102, 106, 107, 108, 109}},
        {"smbd", 0, 6, {}},
        {"sm[b]d", 10, 8, {101, 102, 103, 104, 106, 107, 108, 109}},
        {"smbd -F$", 10, 4, {101, 102, 107, 108}},
        {"smbd|nmbd", 10, 0, {}},
        {"s\\(m\\)bd:", 10, 1, {106}},
        {"afpd", 10, 0, {}},
    };
    for (const Case &c : cases) {
        // One slot more than the stated capacity, all filled with -7, so that a write past the end
        // shows up even when the capacity is 0.
        std::vector<int> pids(static_cast<size_t>(c.capacity) + 1, -7);
        EXPECT_EQ(c.count, VLIBCPs(c.pattern, pids.data(), c.capacity)) << c.pattern;
        std::vector<int> stored(pids.begin(), pids.begin() + static_cast<long>(c.pids.size()));
        EXPECT_EQ(c.pids, stored) << c.pattern;
        // The index stays in range because no row expects more pids than its capacity and the
        // vector has one extra slot.
        EXPECT_EQ(-7, pids[c.pids.size()]) << c.pattern << ": nothing past the stored pids";
    }
    for (const vexasim::FakeCall &call : app.Calls("/bin/ps")) {
        EXPECT_EQ(std::vector<std::string>{"-Iwww"}, call.args);
    }
    EXPECT_EQ(1, VLIBCProcIsProcAlive("nmbd"));
    EXPECT_EQ(0, VLIBCProcIsProcAlive("afpd"));
    VLIBCErrorCodeSet(0);
    // Null also answers 0, so only the error code tells it from a process that is not running.
    EXPECT_EQ(0, VLIBCProcIsProcAlive(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ProcInfoTest, PsFailsWhenTheListingCannotBeHad)
{
    int pids[4];
    EXPECT_EQ(-1, VLIBCPs("smbd", pids, 4)) << "no lister";
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet());
    // Here the lister does run but exits with 1; that must count as a failure and not as a listing
    // without matches.
    InstallListing(app, "", 1);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCPs("smbd", pids, 4));
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet());
    // Unlike VLIBCPs, this call has no separate failure value: without a listing it answers 0, the
    // same as not found.
    EXPECT_EQ(0, VLIBCPsGrep("smbd"));
}

TEST_F(ProcInfoTest, PsGrepDecidesOnTheFirstMatchingLine)
{
    InstallListing(app, kListing);
    struct Case {
        const char *name;
        int found;
    };
    // "sm.d" finds nothing although it would match as a pattern, so the name is taken literally
    // here, unlike in VLIBCPs.
    const Case cases[] = {{"smbd", 1}, {"nmbd", 1}, {"sm.d", 0}, {"afpd", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.found, VLIBCPsGrep(c.name)) << c.name;
    }
    // Has to stop the test when there were no calls, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(app.Calls("/bin/ps").empty());
    EXPECT_EQ(std::vector<std::string>{"-I"}, app.Calls("/bin/ps").back().args);
}

TEST_F(ProcInfoTest, PsFindsALiveProcessThroughTheLister)
{
    Appliance::InstallProcessLister();
    // The process table is the whole machine's: an argument no other
    // process has.
    const std::string seconds = "37." + std::to_string(getpid());
    // The dot is escaped and the end anchored, so with pid 12 neither "37.123" nor "37x12" can
    // match.
    const std::string pattern = "sleep 37\\." + std::to_string(getpid()) + "$";
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", seconds.c_str(), static_cast<char *>(nullptr));
        // Reached only if the exec fails; without it the child would carry on as a second copy of
        // the test.
        _exit(127);
    }
    int pids[4] = {0};
    int count = 0;
    // Until the exec has happened the child still shows the test's own command line, so the
    // listing is retried up to 50 times, 20 ms apart, for about a second.
    for (int i = 0; i < 50 && count == 0; ++i) {
        count = VLIBCPs(pattern.c_str(), pids, 4);
        if (count == 0) {
            usleep(20000);
        }
    }
    EXPECT_EQ(1, count);
    EXPECT_EQ(child, pids[0]);
    EXPECT_EQ(1, VLIBCProcIsProcAlive(pattern.c_str()));
    kill(child, SIGKILL);
    // Reaped before the last look, so that the process has left the table and the answer can only
    // be 0.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(0, VLIBCProcIsProcAlive(pattern.c_str()));
}

} // namespace
