// Init jobs against the appliance's initctl fake and sysv scripts: the
// status line, starting and stopping with the wait for a job already on
// its way, the override files, reloads by the tool and by signal, and the
// names and kinds that are refused.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "service_fixture.h"
#include "services/servicectl/servicectl_int.h"
#include "vexa/servicectl.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
using Lines = std::vector<std::string>;

// The wait's clock in the tests: each second passes at once, counted, and
// may run a step of the test.
int g_seconds = 0;
// Null lets the seconds pass with no side effect. A plain function pointer takes only lambdas
// without captures, so a hook reaches its test's data through globals or the fake's own state.
void (*g_onSecond)(int second) = nullptr;
// Takes the place of a real pause in the wait. The count goes up before the hook runs, so the
// first call hands over 1, and a hook that acts on 3 acts during the third second.
void CountSecond()
{
    ++g_seconds;
    if (g_onSecond) {
        g_onSecond(g_seconds);
    }
}

// The clock of the wait is a global of the service code, so each test swaps in the counting one
// and puts the former one back. A test that runs the wait more than once has to reset g_seconds
// itself.
class ServicectlTest : public vexasim::ApplianceTest {
protected:
    // realClock_ is initialized before this body runs, so it has already saved the former clock
    // when ServicectlWait is overwritten here.
    ServicectlTest()
    {
        vexasim::InstallInitctl();
        g_seconds = 0;
        g_onSecond = nullptr;
        services::internal::ServicectlWait = {CountSecond, kTries};
    }
    // Drops the hook as well as the clock, so that a step of one test cannot run during the wait
    // of a later one.
    ~ServicectlTest() override
    {
        g_onSecond = nullptr;
        services::internal::ServicectlWait = realClock_;
    }

    // Each try asks the tool, so the tests give up after a few.
    static constexpr int kTries = 5;
    // Must keep its initializer: an assignment at the end of the constructor body would save the
    // counting clock and lose the real one.
    const services::internal::ServicectlWaitClock realClock_ = services::internal::ServicectlWait;
};

// Runs the status call through the fake tool and compares the yes-or-no query with it: only a goal
// of start together with a state of running counts as running.
TEST_F(ServicectlTest, StatusOfAnUpstartJob)
{
    // The failing cases leave goal and jobState at zero, since these two are compared only where
    // ret is 0.
    struct Case {
        const char *name = {};
        const char *state = {}; // nullptr: an unknown job
        int ret = {};
        int goal = {};
        int jobState = {};
    } cases[] = {
        {.name = "running",
         .state = "start/running",
         .goal = VEXA_SERVICECTL_GOAL_START,
         .jobState = VEXA_SERVICECTL_STATE_RUNNING},
        {.name = "waiting",
         .state = "stop/waiting",
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .jobState = VEXA_SERVICECTL_STATE_WAITING},
        {.name = "starting",
         .state = "start/starting",
         .goal = VEXA_SERVICECTL_GOAL_START,
         .jobState = VEXA_SERVICECTL_STATE_STARTING},
        {.name = "unknown state", .state = "start/foo", .ret = -1},
        {.name = "unknown job", .state = nullptr, .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the unknown job would still have the "start/foo" record of the case before
        // it, and the call would fail for the wrong reason.
        unlink("/.vexasim/initjobs/jobs/web");
        if (c.state) {
            vexasim::SetUpstartJob("web", c.state);
        }
        // A marker rather than a result, so that a call which answers 0 without filling in both
        // outputs fails the comparison.
        int goal = -7;
        int state = -7;
        EXPECT_EQ(c.ret, VLIBServicectlStatus("web", &goal, &state));
        if (c.ret == 0) {
            EXPECT_EQ(c.goal, goal);
            EXPECT_EQ(c.jobState, state);
        } else {
            // An unknown job and an unknown state word end in the same code: in both, the tool's
            // answer is no status line that can be parsed.
            EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
        }
        // "start/starting" has the right goal and still does not count as running. In the failing
        // cases c.ret is -1, which makes the expected side false.
        EXPECT_EQ(c.ret == 0 && c.goal == VEXA_SERVICECTL_GOAL_START && c.jobState == VEXA_SERVICECTL_STATE_RUNNING,
                  VLIBServicectlIsJobRunning("web", VEXA_SERVICECTL_UPSTART) == 1);
    }
}

// One job is taken through start, stop and restart, each step beginning in the state the last one
// left. Start ends without an override file and stop ends with one, so the choice outlives the
// running job.
TEST_F(ServicectlTest, StartAndStopSwitchTheJobAndItsOverrideFile)
{
    vexasim::SetUpstartJob("web");
    Appliance::WriteFile("/etc/init/web.override", "manual\n");
    ASSERT_EQ(0, VLIBServicectlStart("web", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ("start/running", vexasim::UpstartJobState("web"));
    EXPECT_FALSE(Appliance::Exists("/etc/init/web.override"));
    // The status comes first because it decides whether a start command is needed at all. Nothing
    // is asked after a start that succeeded.
    EXPECT_EQ((Lines{"initctl status web", "initctl start web"}), vexasim::InitJobCalls());

    vexasim::ClearInitJobCalls();
    ASSERT_EQ(0, VLIBServicectlStop("web", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ("stop/waiting", vexasim::UpstartJobState("web"));
    // "manual" is Upstart's word for a job that does not start on its own events, so the stopped
    // job also stays down at the next boot.
    EXPECT_EQ("manual\n", Appliance::ReadFile("/etc/init/web.override"));
    struct stat st;
    ASSERT_EQ(0, stat("/etc/init/web.override", &st));
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // these would show up too.
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ((Lines{"initctl status web", "initctl stop web"}), vexasim::InitJobCalls());

    vexasim::ClearInitJobCalls();
    ASSERT_EQ(0, VLIBServicectlRestart("web", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ("start/running", vexasim::UpstartJobState("web"));
    EXPECT_FALSE(Appliance::Exists("/etc/init/web.override"));
    // Restart is a stop followed by a start, and each half asks for the status itself. The stop
    // half finds "stop/waiting" and sends no command; the start half finds the same state and does
    // send one.
    EXPECT_EQ((Lines{"initctl status web", "initctl status web", "initctl start web"}), vexasim::InitJobCalls())
        << "a stopped job needs no stop before its start";
    EXPECT_EQ(0, g_seconds);
}

// Separates two kinds of failure: a command that the tool ran and reported as failed, and a job
// whose status could not be read in the first place.
TEST_F(ServicectlTest, FailedCommandsOfTheInitTool)
{
    vexasim::SetUpstartJob("web");
    vexasim::FailUpstartJob("web");
    Appliance::WriteFile("/etc/init/web.override", "manual\n");
    EXPECT_EQ(-1, VLIBServicectlStart("web", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ(VEXA_ERR_SERVICECTL_JOB_FAILED, VLIBCErrorCodeGet());
    EXPECT_TRUE(Appliance::Exists("/etc/init/web.override")) << "a job that did not start stays disabled";

    // The job has to be running here: a stop of a waiting job succeeds without a command, so the
    // failure set up for it would never be met.
    vexasim::SetUpstartJob("db", "start/running");
    vexasim::FailUpstartJob("db");
    EXPECT_EQ(-1, VLIBServicectlJobStop("db"));
    EXPECT_EQ(VEXA_ERR_SERVICECTL_JOB_FAILED, VLIBCErrorCodeGet());
    // Fails at the status query, before a start is tried, which is why the code is the one for a
    // bad format and not the one for a failed job.
    EXPECT_EQ(-1, VLIBServicectlStart("nosuch", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
}

// Covers a job whose goal is already the wanted one but whose state is not there yet. It is polled
// once a second until it arrives or the tries run out.
TEST_F(ServicectlTest, AJobAlreadyOnItsWayIsWaitedFor)
{
    // Stays in "starting": given up after the whole wait, without asking
    // the tool to start it a second time.
    vexasim::SetUpstartJob("web", "start/starting");
    EXPECT_EQ(-1, VLIBServicectlJobStart("web"));
    // One second passes per try, so giving up costs exactly kTries seconds.
    EXPECT_EQ(kTries, g_seconds);
    // Pins what was asked, not how often: a single "initctl start web" in the list would fail the
    // test.
    for (const std::string &call : vexasim::InitJobCalls()) {
        EXPECT_EQ("initctl status web", call);
    }

    // Gets there after three seconds.
    g_seconds = 0;
    // Seconds 1 and 2 leave the job in "starting". The third writes "start/running", the next
    // query sees it, and the wait ends below the limit of 5. The count has to start at 0 again,
    // because after the 5 of the first wait it would never be 3.
    g_onSecond = [](int second) {
        if (second == 3) {
            vexasim::SetUpstartJob("web", "start/running");
        }
    };
    EXPECT_EQ(0, VLIBServicectlJobStart("web"));
    EXPECT_EQ(3, g_seconds);

    // The mirror image for a stop.
    g_seconds = 0;
    // Without a hook nothing moves the job on, so the stop has to run into its limit.
    g_onSecond = nullptr;
    vexasim::SetUpstartJob("db", "stop/stopping");
    EXPECT_EQ(-1, VLIBServicectlJobStop("db"));
    EXPECT_EQ(kTries, g_seconds);
    g_seconds = 0;
    vexasim::SetUpstartJob("db", "stop/waiting");
    // A job that is already down counts as stopped at once, with no second spent.
    EXPECT_EQ(0, VLIBServicectlJobStop("db"));
    EXPECT_EQ(0, g_seconds);
}

// Disabling and enabling work on the override file alone; no job is set up here.
TEST_F(ServicectlTest, OverrideFiles)
{
    // An override file already there is kept, whatever it holds.
    Appliance::WriteFile("/etc/init/web.override", "start on runlevel [2345]\n");
    EXPECT_EQ(0, VLIBServicectlJobDisable("web"));
    EXPECT_EQ("start on runlevel [2345]\n", Appliance::ReadFile("/etc/init/web.override"));
    // Enabling removes the file even though its content did not come from a disable call.
    EXPECT_EQ(0, VLIBServicectlJobEnable("web"));
    EXPECT_FALSE(Appliance::Exists("/etc/init/web.override"));
    EXPECT_EQ(0, VLIBServicectlJobEnable("web")) << "nothing to remove";

    // Only a regular file is removed.
    Appliance::MakeDirs("/etc/init/odd.override");
    // A folder in the file's place is treated like a missing file: the call answers 0 and leaves
    // it alone.
    EXPECT_EQ(0, VLIBServicectlJobEnable("odd"));
    EXPECT_TRUE(Appliance::Exists("/etc/init/odd.override"));

    // Without the folder no override can be written.
    ASSERT_EQ(0, rename("/etc/init", "/etc/init.moved"));
    EXPECT_EQ(-1, VLIBServicectlJobDisable("web"));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

// For these two jobs a reload is a signal to the process named in the pid file, although they are
// addressed as upstart jobs.
TEST_F(ServicectlTest, ReloadBySignalNeverAsksTheTool)
{
    // SIGUSR2 is the graceful reload of php-fpm and SIGUSR1 the graceful restart of httpd;
    // swapped, they would ask for something else.
    struct Case {
        const char *job = {};
        const char *pidFile = {};
        int signal = {};
    } cases[] = {
        {.job = "php-fpm", .pidFile = "/run/php-fpm/php-fpm.pid", .signal = SIGUSR2},
        {.job = "httpd-user", .pidFile = "/run/httpd/httpd-user.pid", .signal = SIGUSR1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.job);
        vexasim::SetUpstartJob(c.job, "start/running");
        const pid_t pid = servicetest::SignalCatcher(c.pidFile);
        EXPECT_EQ(0, VLIBServicectlReload(c.job, VEXA_SERVICECTL_UPSTART));
        EXPECT_EQ(c.signal, servicetest::CaughtSignal(pid));
    }
    // Looked at after both jobs, so not even a status query was sent for either of them.
    EXPECT_EQ(Lines{}, vexasim::InitJobCalls());
    unlink("/run/php-fpm/php-fpm.pid");
    // The fake still has the job as running, so the failure comes from the missing pid file alone.
    EXPECT_EQ(-1, VLIBServicectlReload("php-fpm", VEXA_SERVICECTL_UPSTART));
}

// Other jobs are reloaded by the tool, and only after a status query has shown them running.
TEST_F(ServicectlTest, ReloadThroughTheTool)
{
    vexasim::SetUpstartJob("web", "start/running");
    EXPECT_EQ(0, VLIBServicectlReload("web", VEXA_SERVICECTL_UPSTART));
    EXPECT_EQ((Lines{"initctl status web", "initctl reload web"}), vexasim::InitJobCalls());

    // The text of the answer decides: "Not running" is taken as success, while another complaint
    // about the same running job is a failure.
    vexasim::SetReloadAnswer("web", "initctl: Not running\n");
    EXPECT_EQ(0, VLIBServicectlJobReload("web")) << "a job without its main process yet";
    vexasim::SetReloadAnswer("web", "initctl: Unknown instance:\n");
    EXPECT_EQ(-1, VLIBServicectlJobReload("web"));
    EXPECT_EQ(VEXA_ERR_SERVICECTL_JOB_FAILED, VLIBCErrorCodeGet());

    // A stopped job is refused on its status alone. The list is cleared first so that it holds
    // just this one query, which shows that no reload was sent.
    vexasim::SetUpstartJob("db", "stop/waiting");
    vexasim::ClearInitJobCalls();
    EXPECT_EQ(-1, VLIBServicectlJobReload("db"));
    EXPECT_EQ(VEXA_ERR_SERVICECTL_NOT_RUNNING, VLIBCErrorCodeGet());
    EXPECT_EQ((Lines{"initctl status db"}), vexasim::InitJobCalls());
}

// Follows one script through its whole life, then looks at a script that fails and one that is not
// there.
TEST_F(ServicectlTest, SysvScripts)
{
    vexasim::InstallSysvScript("cups");
    EXPECT_EQ(0, VLIBServicectlIsJobRunning("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(0, VLIBServicectlStart("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(1, VLIBServicectlIsJobRunning("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(0, VLIBServicectlReload("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(0, VLIBServicectlRestart("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(0, VLIBServicectlStop("cups", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(0, VLIBServicectlIsJobRunning("cups", VEXA_SERVICECTL_SYSV));
    // One call is one run of the script. Unlike an upstart job, there is no status query before a
    // start, and restart is handed over as a single action instead of a stop and a start.
    EXPECT_EQ((Lines{"sysv cups status", "sysv cups start", "sysv cups status", "sysv cups reload", "sysv cups restart",
                     "sysv cups stop", "sysv cups status"}),
              vexasim::InitJobCalls());
    EXPECT_FALSE(Appliance::Exists("/etc/init/cups.override")) << "no override file for a sysv script";

    vexasim::InstallSysvScript("broken", false, true);
    // The four operations share one signature, so a single loop holds them to the same error code.
    for (int (*op)(const char *, int) :
         {VLIBServicectlStart, VLIBServicectlStop, VLIBServicectlRestart, VLIBServicectlReload}) {
        // Cleared each time, or the code left by the operation before would satisfy the check
        // below.
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(-1, op("broken", VEXA_SERVICECTL_SYSV));
        EXPECT_EQ(VEXA_ERR_SERVICECTL_JOB_FAILED, VLIBCErrorCodeGet());
    }
    // A script that does not exist is reported like one that ran and failed.
    EXPECT_EQ(-1, VLIBServicectlStart("missing", VEXA_SERVICECTL_SYSV));
    EXPECT_EQ(VEXA_ERR_SERVICECTL_JOB_FAILED, VLIBCErrorCodeGet());
}

TEST_F(ServicectlTest, BadKindsAndNamesAreFailures)
{
    // The job exists, so the refusals below can only come from the kind or the name.
    vexasim::SetUpstartJob("web");
    for (int (*op)(const char *, int) :
         {VLIBServicectlStart, VLIBServicectlStop, VLIBServicectlRestart, VLIBServicectlReload}) {
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(-1, op("web", 2));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(-1, op(nullptr, VEXA_SERVICECTL_UPSTART));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    // The query has no failure value of its own: a bad kind reads as "not running", and only the
    // error code tells the two apart.
    EXPECT_EQ(0, VLIBServicectlIsJobRunning("web", 2));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    // Names read from service files never build a path outside their
    // folder nor reach the tool as an option.
    vexasim::InstallSysvScript("evil");
    // "../x/job" leads from "/etc/init" into this folder. It has to exist, or a stray override
    // file could not be written anyway and the last check would prove nothing.
    Appliance::MakeDirs("/etc/x");
    for (const char *name : {"../x/job", "../../usr/vexa/etc/rc.sysv/evil", "--help", ".."}) {
        SCOPED_TRACE(name);
        for (int kind : {VEXA_SERVICECTL_UPSTART, VEXA_SERVICECTL_SYSV}) {
            EXPECT_EQ(-1, VLIBServicectlStop(name, kind));
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        }
        // Called directly because the refused stop never gets as far as the override file; the
        // file functions have to check the name themselves.
        EXPECT_EQ(-1, VLIBServicectlJobDisable(name));
    }
    // Covers both kinds at once, since runs of the tool and of the scripts land in the same list.
    EXPECT_EQ(Lines{}, vexasim::InitJobCalls());
    EXPECT_FALSE(Appliance::Exists("/etc/x/job.override"));
}

} // namespace
