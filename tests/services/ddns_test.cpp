// DDNS in the appliance: the section names as a chain of short nodes, and
// the daemon's control script and hang-up through its pid files.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "net_fakes.h"
#include "vexa/ddns.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

constexpr const char *kScript = "/usr/vexa/etc/rc.d/S09DDNS.sh";

// Copies the names into strings of their own, so the result stays valid after the list is freed. A
// null head gives an empty vector.
std::vector<std::string> Names(const VEXA_DDNS_SECTION *node)
{
    std::vector<std::string> names;
    for (; node; node = node->next) {
        names.emplace_back(node->name);
    }
    return names;
}

// A child that waits for SIGHUP and exits with 0 when it got one.
class HupWaiter {
public:
    // SIGHUP is blocked before the fork, so the child is born with it blocked. A hang-up that
    // arrives before the child reaches sigtimedwait then stays pending instead of killing it.
    HupWaiter()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        sigprocmask(SIG_BLOCK, &set, &old_);
        pid_ = fork();
        if (pid_ == 0) {
            int sig = 0;
            struct timespec limit {
                .tv_sec = 10, .tv_nsec = 0
            };
            siginfo_t info;
            // Returns the signal's number, or -1 once the 10 seconds are over, so a missing
            // hang-up ends the child with 1 instead of leaving it waiting.
            sig = sigtimedwait(&set, &info, &limit);
            // _exit skips the exit handlers and stdio buffers the child inherited from the test
            // program; a plain exit would run and flush them a second time.
            _exit(sig == SIGHUP ? 0 : 1);
        }
        // Only the parent gets here. It takes back its old mask, so that SIGHUP is not left
        // blocked for the rest of the test program.
        sigprocmask(SIG_SETMASK, &old_, nullptr);
    }
    ~HupWaiter()
    {
        // Without the test for a positive pid, a failed fork (-1) would make kill signal every
        // process it may reach. A child that was reaped already must not be signalled either, as
        // its pid may belong to another process by then.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // Blocks until the child ends, which takes up to its 10 seconds when no signal comes. It reaps
    // the child, so it gives a meaningful answer only once; reaped_ then keeps the destructor away
    // from the pid.
    bool GotHup()
    {
        int status = 0;
        reaped_ = waitpid(pid_, &status, 0) == pid_;
        return reaped_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    sigset_t old_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

class DdnsTest : public vexasim::ApplianceTest {
protected:
    DdnsTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc/rc.d");
        Appliance::MakeDirs("/usr/vexa/sbin");
        app.InstallFake(kScript);
    }
};

// The file order is a, b, c, the long name, 100%s%n, and the list is expected the other way round.
// The 20 letters end at "o", the 15th. "[b]" has no keys and still counts, and "100%s%n" must come
// back as plain text, not be taken as a format.
TEST_F(DdnsTest, SectionsComeInReverseOrderCutTo15Characters)
{
    Appliance::WriteFile("/etc/ddns.conf", "[a]\nprovider=x\n[b]\n[c]\nuser=u\n"
                                           "[abcdefghijklmnopqrst]\n[100%s%n]\n");
    VEXA_DDNS_SECTION *list = nullptr;
    ASSERT_EQ(5, VEXADDNSEnumSection("/etc/ddns.conf", &list));
    EXPECT_EQ((std::vector<std::string>{"100%s%n", "abcdefghijklmno", "c", "b", "a"}), Names(list));
    // The caller owns the nodes and gives them back through the library's own free function.
    VEXADDNSSectionFree(list);
}

TEST_F(DdnsTest, NoSectionsLeaveTheListAndErrorsAreReported)
{
    // A preset address that is not null tells "left alone" from "set to null". As the list then
    // points at a local object, it must not be freed here.
    VEXA_DDNS_SECTION sentinel{};
    VEXA_DDNS_SECTION *list = &sentinel;
    Appliance::WriteFile("/etc/ddns.conf", "# nothing yet\n");
    EXPECT_EQ(0, VEXADDNSEnumSection("/etc/ddns.conf", &list));
    EXPECT_EQ(&sentinel, list);

    // A file that cannot be found gives -1, while a file without sections gives 0; callers can
    // tell the two apart.
    EXPECT_EQ(-1, VEXADDNSEnumSection("/etc/missing.conf", &list));
    EXPECT_EQ(&sentinel, list);
    EXPECT_TRUE(app.Logged("VEXADDNSEnumSection(ddns_enum_section.cpp:"));
    EXPECT_TRUE(app.Logged("Failed to enum /etc/ddns.conf"));

    // Clearing the code first proves that the one read afterwards was set by this call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXADDNSEnumSection(nullptr, &list));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(DdnsTest, ScriptActionsAndTheirResults)
{
    // The flag running puts ddnsd in the process list, status is the exit code the fake script
    // gives, and result is what the action must return. A null word means that the script must not
    // run at all.
    struct Case {
        const char *name = {};
        int action = {};
        bool running = {};
        int status = {};
        int result = {};
        const char *word = {}; // the script's argument, when it runs
    } cases[] = {
        {.name = "restart",
         .action = VEXA_DDNS_DAEMON_RESTART,
         .running = false,
         .status = 0,
         .result = 1,
         .word = "restart"},
        {.name = "restart, other code",
         .action = VEXA_DDNS_DAEMON_RESTART_ALSO,
         .running = true,
         .status = 0,
         .result = 1,
         .word = "restart"},
        {.name = "restart fails",
         .action = VEXA_DDNS_DAEMON_RESTART,
         .running = true,
         .status = 1,
         .result = -1,
         .word = "restart"},
        {.name = "stop while running",
         .action = VEXA_DDNS_DAEMON_STOP,
         .running = true,
         .status = 0,
         .result = 1,
         .word = "stop"},
        {.name = "stop while not running", .action = VEXA_DDNS_DAEMON_STOP, .running = false, .status = 0, .result = 0},
        {.name = "hang-up while not running",
         .action = VEXA_DDNS_DAEMON_HUP,
         .running = false,
         .status = 0,
         .result = 0},
        {.name = "action 0", .action = 0, .running = true, .status = 1, .result = 1},
        {.name = "action 5", .action = 5, .running = true, .status = 1, .result = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running) {
            nettest::InstallProcesses(app, {"/usr/vexa/sbin/ddnsd"});
        } else {
            nettest::InstallProcesses(app, {});
        }
        app.InstallFake(kScript, nettest::Answer(c.status));
        // Counted afresh for each case, so that only the growth of the call log matters: "stop
        // while running" must add one call with "stop", "action 5" none.
        const size_t before = app.Calls(kScript).size();
        EXPECT_EQ(c.result, VLIBServiceDDNSDaemonAction(c.action));
        const std::vector<vexasim::FakeCall> calls = app.Calls(kScript);
        if (c.word) {
            ASSERT_EQ(before + 1, calls.size());
            EXPECT_EQ(std::vector<std::string>{c.word}, calls.back().args);
        } else {
            EXPECT_EQ(before, calls.size());
        }
    }
    // "restart fails" is the one case that expects -1. Its script exits with 1, which the message
    // repeats as the return value.
    EXPECT_TRUE(app.Logged("Failed to do action 2 on DDNS daemon, return value=1"));
}

TEST_F(DdnsTest, HangUpReachesTheHeartbeatAndTheDaemon)
{
    nettest::InstallProcesses(app, {"/usr/vexa/sbin/ddnsd"});
    // Both children must exist before the pid files are written, since the files carry their pids.
    HupWaiter heartbeat;
    HupWaiter daemon;
    Appliance::WriteFile("/var/run/heartbeatd.pid", std::to_string(heartbeat.Pid()) + "\n");
    Appliance::WriteFile("/var/run/ddnsd.pid", std::to_string(daemon.Pid()) + "\n");
    EXPECT_EQ(1, VLIBServiceDDNSDaemonAction(VEXA_DDNS_DAEMON_HUP));
    EXPECT_TRUE(heartbeat.GotHup());
    EXPECT_TRUE(daemon.GotHup());
    EXPECT_TRUE(app.Calls(kScript).empty());
}

TEST_F(DdnsTest, HangUpWithoutThePidFileFails)
{
    nettest::InstallProcesses(app, {"/usr/vexa/sbin/ddnsd"});
    // The daemon counts as running here, so the missing pid file is a failure (-1) and not the 0
    // that a hang-up gives when the daemon is down.
    EXPECT_EQ(-1, VLIBServiceDDNSDaemonAction(VEXA_DDNS_DAEMON_HUP));
    EXPECT_TRUE(app.Logged("failed to hup /var/run/heartbeatd.pid"));
    EXPECT_TRUE(app.Logged("Failed to do action 4 on DDNS daemon"));
}

} // namespace
