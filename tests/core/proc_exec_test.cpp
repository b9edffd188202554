// Starting programs and waiting for them: the exec functions, the timed exec
// and the fork flags.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "helper_processes.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"

namespace {

using vexasim::Appliance;

// Runs small shell scripts through each way of starting a program and reads back, from files under
// /tmp, what the scripts saw. Wrappers with one shared signature let tables put the same case
// through several functions. A test that would upset its own process, by closing a stream or
// taking in orphans, forks a caller first and gets the verdict as an exit status. A time-out
// returns 0 like a good run and differs only in the recorded error code, so tests clear that code
// before a call and look at both afterwards.
class ProcExecTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        VLIBCErrorCodeSet(0);
        Appliance::InstallScript("/usr/vexa/bin/exit3", "exit 3\n");
        Appliance::InstallScript("/usr/vexa/bin/exit0", "exit 0\n");
        Appliance::InstallScript("/usr/vexa/bin/killed", "kill -9 $$\n");
        // exec turns the shell into the sleep, so the pid in the file is that of the sleeping
        // process and no shell is left waiting for it.
        Appliance::InstallScript("/usr/vexa/bin/sleeper", "echo $$ > /tmp/sleeper.pid\nexec sleep \"$1\"\n");
        // Writes the argument count and then one line for each argument, so an empty argument
        // shows as a blank line.
        Appliance::InstallScript("/usr/vexa/bin/args", "printf '%s\\n' \"$#\" \"$@\" > /tmp/args\n");
        // The child's own view of itself, from its /proc entry.
        Appliance::InstallScript("/usr/vexa/bin/probe", "cat /proc/$$/environ > /tmp/probe.env\n"
                                                        "readlink /proc/$$/cwd > /tmp/probe.cwd\n"
                                                        "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                                        "echo \"$fds\" > /tmp/probe.fds\n"
                                                        "read -r stat < /proc/$$/stat\n"
                                                        "set -- $stat\n"
                                                        "echo \"$1 $6\" > /tmp/probe.sid\n");
        Appliance::InstallScript("/usr/vexa/bin/holds", vlibctest::kHoldsScript);
    }
    void TearDown() override
    {
        // Locks and the SIGCHLD action belong to the whole process and would otherwise carry over
        // into the next test.
        VLIBCFileUnlockAll();
        signal(SIGCHLD, SIG_DFL);
    }
};

double SecondsOf(const std::function<void()> &fn)
{
    // The steady clock doesn't jump when the system time is set.
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int ExecOf(const char *prog)
{
    return VLIBCExec(prog, nullptr, nullptr, nullptr, nullptr);
}

int ExecvOf(const char *prog)
{
    char *argv[] = {const_cast<char *>(prog), nullptr};
    // The 1 makes the call wait for the program and return its exit code; with 0 it returns once
    // the program is started.
    return VLIBCExecv(prog, argv, 1);
}

int TimedOf(const char *prog)
{
    // The cast gives the variable argument list a terminator of pointer size; a plain NULL may be
    // passed as an int.
    return VLIBCProcTimedExecWithEnv(5, prog, static_cast<char *>(nullptr));
}

struct ExecFn {
    const char *name;
    int (*run)(const char *);
};

const ExecFn kExecFns[] = {{"VLIBCExec", ExecOf}, {"VLIBCExecv", ExecvOf}, {"timed exec", TimedOf}};

TEST_F(ProcExecTest, ExitStatusesAndFailures)
{
    struct Case {
        const char *prog;
        int exec, execv, timed; // results of VLIBCExec, VLIBCExecv, the timed exec
        int execCode;           // error code after VLIBCExec and the timed exec
    };
    // A missing program gives 255 and no error code from VLIBCExec and the timed exec, but -1 from
    // VLIBCExecv. Death by a signal is -1 from all three, and only the first two record
    // VLIBC_ERR_EXEC.
    const Case cases[] = {
        {"/usr/vexa/bin/exit0", 0, 0, 0, 0},
        {"/usr/vexa/bin/exit3", 3, 3, 3, 0},
        {"/usr/vexa/bin/missing", 255, -1, 255, 0},
        {"/usr/vexa/bin/killed", -1, -1, -1, VLIBC_ERR_EXEC},
    };
    for (const Case &c : cases) {
        for (const ExecFn &fn : kExecFns) {
            VLIBCErrorCodeSet(0);
            // The function pointer itself tells which column of the table applies.
            const int want = fn.run == ExecOf ? c.exec : fn.run == ExecvOf ? c.execv : c.timed;
            EXPECT_EQ(want, fn.run(c.prog)) << fn.name << " " << c.prog;
            if (fn.run != ExecvOf) {
                EXPECT_EQ(c.execCode, VLIBCErrorCodeGet()) << fn.name << " " << c.prog;
            } else {
                EXPECT_EQ(0, VLIBCErrorCodeGet()) << "VLIBCExecv sets no code: " << c.prog;
            }
        }
    }
}

TEST_F(ProcExecTest, ArgumentsReachTheProgram)
{
    // The NULL in the fourth place ends the list, so the count is 3: the empty string in the
    // middle is an argument of its own.
    EXPECT_EQ(0, VLIBCExec("/usr/vexa/bin/args", "a b", "", "c", nullptr));
    EXPECT_EQ("3\na b\n\nc\n", Appliance::ReadFile("/tmp/args")) << "a NULL ends them early";
    EXPECT_EQ(0, VLIBCExecl("/usr/vexa/bin/args", VLIBC_EXEC_FLAGS, "1", "2", "3", "4", "5", "6",
                            static_cast<char *>(nullptr)));
    EXPECT_EQ("6\n1\n2\n3\n4\n5\n6\n", Appliance::ReadFile("/tmp/args"));
    EXPECT_EQ(0,
              VLIBCProcTimedExecWithEnv(5, "/usr/vexa/bin/args", "x;rm -rf /", "$HOME", static_cast<char *>(nullptr)));
    EXPECT_EQ("2\nx;rm -rf /\n$HOME\n", Appliance::ReadFile("/tmp/args")) << "no shell sees them";
}

TEST_F(ProcExecTest, TheChildOfExecIsSetApart)
{
    setenv("VEXA_SECRET", "kept-here", 1);
    const char *path = std::getenv("PATH");
    ASSERT_NE(nullptr, path);
    // The test moves away from / first, so that the / the child reports can't simply be inherited.
    ASSERT_EQ(0, chdir("/tmp"));
    EXPECT_EQ(0, ExecOf("/usr/vexa/bin/probe"));
    ASSERT_EQ(0, chdir("/"));
    unsetenv("VEXA_SECRET");

    // The environ file holds the variables given at exec, each ended by a NUL. Comparing the whole
    // file therefore shows that PATH is the only one, and that VEXA_SECRET did not get through.
    EXPECT_EQ(std::string("PATH=") + path + '\0', Appliance::ReadFile("/tmp/probe.env"));
    EXPECT_EQ("/\n", Appliance::ReadFile("/tmp/probe.cwd"));
    EXPECT_EQ("/dev/null\n/dev/null\n/dev/null\n", Appliance::ReadFile("/tmp/probe.fds"));
    // The script wrote fields 1 and 6 of its /proc stat line, the process id and the session id.
    // They are equal only for the leader of a session.
    int pid = 0, sid = -1;
    ASSERT_EQ(2, std::sscanf(Appliance::ReadFile("/tmp/probe.sid").c_str(), "%d %d", &pid, &sid));
    EXPECT_EQ(pid, sid) << "a session of its own";
}

TEST_F(ProcExecTest, TheTimedExecKeepsTheEnvironment)
{
    setenv("VEXA_KEPT", "yes", 1);
    ASSERT_EQ(0, chdir("/tmp"));
    EXPECT_EQ(0, TimedOf("/usr/vexa/bin/probe"));
    ASSERT_EQ(0, chdir("/"));
    unsetenv("VEXA_KEPT");
    // The NUL is added as a character because it would be lost at the end of a literal. It makes
    // the match cover the whole value, so VEXA_KEPT=yesterday would not pass.
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/tmp/probe.env").find(std::string("VEXA_KEPT=yes") + '\0'));
    EXPECT_EQ("/\n", Appliance::ReadFile("/tmp/probe.cwd"));
    EXPECT_EQ("/dev/null\n/dev/null\n/dev/null\n", Appliance::ReadFile("/tmp/probe.fds"));
    int pid = 0, sid = -1;
    ASSERT_EQ(2, std::sscanf(Appliance::ReadFile("/tmp/probe.sid").c_str(), "%d %d", &pid, &sid));
    EXPECT_EQ(pid, sid);
}

int ExeclOf(const char *prog)
{
    return VLIBCExecl(prog, VLIBC_FORK_NULL_STDIO, static_cast<char *>(nullptr));
}

int ForkThenExecOf(const char *prog)
{
    const int pid = VLIBCProcFork();
    // The child must not return from here, or a second copy of the test would go on running.
    if (pid == 0) {
        char *argv[] = {const_cast<char *>(prog), nullptr};
        execv(prog, argv);
        _exit(255);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child ended by a signal, none of which can be
    // mistaken for an exit code.
    return pid > 0 && vlibctest::WaitForChild(pid, &status) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A caller may run with some of its standard streams closed (a daemon, a
// program started by one). Its child must still find all three on
// "/dev/null": a missing one would be taken by the first file the child
// opens, and the child's messages would go into that file.
TEST_F(ProcExecTest, TheChildFindsItsStreamsOnDevNullWhateverTheCallerClosed)
{
    const ExecFn fns[] = {{"VLIBCExec", ExecOf},
                          {"VLIBCExecl", ExeclOf},
                          {"VLIBCExecv", ExecvOf},
                          {"timed exec", TimedOf},
                          {"VLIBCProcFork", ForkThenExecOf}};
    for (const int closed : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        for (const ExecFn &fn : fns) {
            // The result of the previous run has to go, or a run that wrote nothing would pass on
            // the old file.
            unlink("/tmp/probe.fds");
            // The caller is a process of its own, so that this test
            // program's streams stay as they are.
            const pid_t caller = fork();
            if (caller == 0) {
                close(closed);
                // _exit keeps the forked copy from running the test program's exit handlers and
                // from flushing its buffered output a second time.
                _exit(fn.run("/usr/vexa/bin/probe") == 0 ? 0 : 1);
            }
            ASSERT_GT(caller, 0);
            int status = 0;
            ASSERT_TRUE(vlibctest::WaitForChild(caller, &status)) << fn.name;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fn.name << ", " << closed << " closed";
            EXPECT_EQ("/dev/null\n/dev/null\n/dev/null\n", Appliance::ReadFile("/tmp/probe.fds"))
                << fn.name << ", " << closed << " closed";
        }
    }
}

// The named lock files this process holds and its close-on-exec
// descriptors reach no program; a descriptor left inheritable reaches one
// unless the flags close every descriptor from 3 up.
TEST_F(ProcExecTest, TheProgramGetsNoDescriptorOfOursItShouldNot)
{
    // Stays in scope through the whole table, so each function is tried with the same descriptors
    // open.
    const vlibctest::DescriptorsOfOurs ours;
    ASSERT_TRUE(ours.ok);
    const std::string &lock = ours.lock, &priv = ours.closeOnExec, &inh = ours.inheritable;
    // The program is given the three paths and lists in /tmp/holds those it has open, each
    // followed by a space. An empty result means that none of them reached it.
    const char *prog = "/usr/vexa/bin/holds";
    char *argv[] = {const_cast<char *>(prog), const_cast<char *>(lock.c_str()), const_cast<char *>(priv.c_str()),
                    const_cast<char *>(inh.c_str()), nullptr};

    struct Case {
        const char *name;
        std::function<int()> run;
        std::string holds;
    };
    const Case cases[] = {
        {.name = "VLIBCExec",
         .run = [&] { return VLIBCExec(prog, lock.c_str(), priv.c_str(), inh.c_str(), nullptr); },
         .holds = inh + " "},
        {.name = "VLIBCExecl, descriptors closed",
         .run =
             [&] {
                 return VLIBCExecl(prog, VLIBC_EXEC_FLAGS | VLIBC_FORK_CLOSE_FDS, lock.c_str(), priv.c_str(),
                                   inh.c_str(), static_cast<char *>(nullptr));
             },
         .holds = ""},
        {.name = "VLIBCExecv", .run = [&] { return VLIBCExecv(prog, argv, 1); }, .holds = inh + " "},
        {.name = "timed exec",
         .run =
             [&] {
                 return VLIBCProcTimedExecWithEnv(5, prog, lock.c_str(), priv.c_str(), inh.c_str(),
                                                  static_cast<char *>(nullptr));
             },
         .holds = inh + " "},
    };
    for (const Case &c : cases) {
        unlink("/tmp/holds");
        ASSERT_EQ(0, c.run()) << c.name;
        EXPECT_EQ(c.holds, Appliance::ReadFile("/tmp/holds")) << c.name << " (" << ours.Names() << ")";
    }
}

int SleeperPid()
{
    return std::atoi(Appliance::ReadFile("/tmp/sleeper.pid").c_str());
}

TEST_F(ProcExecTest, TheTimedExecStopsAProgramAtItsLimit)
{
    int rc = -1;
    const double took = SecondsOf(
        [&] { rc = VLIBCProcTimedExecWithEnv(2, "/usr/vexa/bin/sleeper", "10", static_cast<char *>(nullptr)); });
    // A program stopped at its limit doesn't show in the result; only the error code tells it from
    // one that exited with 0.
    EXPECT_EQ(0, rc);
    EXPECT_EQ(VLIBC_ERR_TIMEOUT, VLIBCErrorCodeGet());
    // The lower bound leaves a little room for timing below the 2 seconds. The upper one is far
    // from the 10 the program would sleep if left alone.
    EXPECT_GE(took, 1.9);
    EXPECT_LE(took, 3.0);
    const int pid = SleeperPid();
    // Checked before the kill because 0 and -1 don't name one process there: they address the
    // caller's group and every process it may signal.
    ASSERT_GT(pid, 1);
    // Signal 0 only asks whether the process exists. A zombie still does, so ESRCH means that it
    // was waited for too.
    EXPECT_EQ(-1, kill(pid, 0)) << "the program is gone, reaped";
    EXPECT_EQ(ESRCH, errno);
}

// Global because the hook is a plain function and has nowhere else to put what it records.
std::vector<std::chrono::microseconds> gPauses;

void RecordPause(std::chrono::microseconds pause)
{
    gPauses.push_back(pause);
}

// The program gets 500 microseconds between SIGTERM and SIGKILL, a wait of
// the one pause.
TEST_F(ProcExecTest, TheTimedExecPausesBetweenTermAndKill)
{
    gPauses.clear();
    // The former hook is put back right after the call, before any check, so later tests really
    // pause again.
    const vlibc::PauseHook saved = vlibc::PauseHookSet(&RecordPause);
    const int rc = VLIBCProcTimedExecWithEnv(1, "/usr/vexa/bin/sleeper", "10", static_cast<char *>(nullptr));
    vlibc::PauseHookSet(saved);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(VLIBC_ERR_TIMEOUT, VLIBCErrorCodeGet());
    // Exactly one entry: the wait for the program to end must not go through the hook as well, or
    // its pauses would be listed here too.
    EXPECT_EQ(std::vector<std::chrono::microseconds>{std::chrono::microseconds(500)}, gPauses);
}

// The children a process of ours has (orphans it took in as a subreaper).
std::vector<pid_t> ChildrenOfThisProcess()
{
    std::vector<pid_t> pids;
    // The kernel lists children by the thread that forked them. The main thread's id equals the
    // process id, so this reads the main thread's children.
    const std::string list = Appliance::ReadFile("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (const char *p = list.c_str(); *p;) {
        char *end = nullptr;
        const long pid = std::strtol(p, &end, 10);
        // strtol skips the space before a number and leaves end at p when no number follows. For
        // "12 34 " the loop takes 12 and 34 and stops at the last space.
        if (end == p) {
            break;
        }
        pids.push_back(static_cast<pid_t>(pid));
        p = end;
    }
    return pids;
}

// What the program started (a shell's command) ends with it at the limit:
// the program leads its own process group, and the whole group is stopped.
TEST_F(ProcExecTest, TheTimedExecStopsWhatTheProgramStartedAtItsLimit)
{
    enum : int { kGone = 0, kNotTimedOut = 2, kSurvived = 3 };
    // A process of its own, because becoming a subreaper and waiting for any child would also
    // affect the test program's other children.
    const pid_t caller = fork();
    if (caller == 0) {
        // Orphans of the program become ours, so that one left running is
        // seen, and stopped, here.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        VLIBCErrorCodeSet(0);
        // The trailing true keeps the shell from replacing itself with the sleep, so that there
        // really is a second process to stop.
        const int rc =
            VLIBCProcTimedExecWithEnv(1, "/bin/sh", "-c", "/bin/sleep 37; true", static_cast<char *>(nullptr));
        if (rc != 0 || VLIBCErrorCodeGet() != VLIBC_ERR_TIMEOUT) {
            _exit(kNotTimedOut);
        }
        // Allows up to 100 pauses of 10 ms, about a second, for the orphans to end. A reaped child
        // leads straight to the next try, and ECHILD means that no child is left. The sleep of 37
        // seconds can't end by itself in that time.
        for (int i = 0; i < 100; ++i) {
            const pid_t done = waitpid(-1, nullptr, WNOHANG);
            if (done < 0 && errno == ECHILD) {
                _exit(kGone);
            }
            if (done == 0) {
                usleep(10000);
            }
        }
        // A survivor is killed here so that it doesn't run on after the test.
        for (const pid_t pid : ChildrenOfThisProcess()) {
            kill(pid, SIGKILL);
        }
        _exit(kSurvived);
    }
    ASSERT_GT(caller, 0);
    int status = 0;
    ASSERT_TRUE(vlibctest::WaitForChild(caller, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(kGone, WEXITSTATUS(status)) << "2: no time-out, 3: the sleep outlived it";
}

// What may end the wait early must not cost the limit: a child that stops,
// another child of ours that ends, a signal of our own.
TEST_F(ProcExecTest, TheTimedExecHoldsItsLimitWhateverWakesIt)
{
    // No exec here: the shell stops itself and would reach the sleep only if something continued
    // it, so the timed exec must not take the stop for an end.
    Appliance::InstallScript("/usr/vexa/bin/stopper", "echo $$ > /tmp/sleeper.pid\nkill -STOP $$\nsleep 10\n");
    // The flags stay zero, so without SA_RESTART the signal can cut a blocking call short with
    // EINTR, which is the early waking wanted here. The empty handler is needed because SIGUSR1
    // would by default end the test program.
    struct sigaction onUsr1 {};
    onUsr1.sa_handler = [](int) {};
    sigaction(SIGUSR1, &onUsr1, nullptr);

    struct Case {
        const char *name;
        const char *prog;
        // Runs just before the timed exec. The helper it forks acts 0.3 seconds later, well inside
        // the limit of 1 second.
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"the child stops", "/usr/vexa/bin/stopper", [] {}},
        {"another child ends", "/usr/vexa/bin/sleeper",
         [] {
             if (fork() == 0) {
                 usleep(300000);
                 _exit(0);
             }
         }},
        {"a signal arrives", "/usr/vexa/bin/sleeper",
         [] {
             // Taken before the fork, since in the child getpid() would give the child's own id.
             const pid_t parent = getpid();
             if (fork() == 0) {
                 usleep(300000);
                 kill(parent, SIGUSR1);
                 _exit(0);
             }
         }},
    };
    for (const Case &c : cases) {
        VLIBCErrorCodeSet(0);
        c.meanwhile();
        int rc = -1;
        const double took =
            SecondsOf([&] { rc = VLIBCProcTimedExecWithEnv(1, c.prog, "10", static_cast<char *>(nullptr)); });
        EXPECT_EQ(0, rc) << c.name;
        EXPECT_EQ(VLIBC_ERR_TIMEOUT, VLIBCErrorCodeGet()) << c.name;
        EXPECT_GE(took, 0.9) << c.name;
        EXPECT_LE(took, 2.5) << c.name;
        // A stopped process acts on SIGTERM only once it is continued, while SIGKILL ends it at
        // once, so the stopped program has to be gone as well.
        EXPECT_EQ(-1, kill(SleeperPid(), 0)) << c.name;
        // Collects the helper forked by meanwhile, so that it doesn't count as an ended child in
        // the next case. The loop ends at 0 or -1, when nothing more is ready.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    signal(SIGUSR1, SIG_DFL);
}

TEST_F(ProcExecTest, TheTimedExecRefusesBadArguments)
{
    struct Case {
        const char *name;
        std::function<int()> call;
        // The condition as the log line words it, which shows that the intended check refused the
        // call and not one of the others.
        const char *condition;
    };
    const Case cases[] = {
        {"no time", [] { return VLIBCProcTimedExecWithEnv(0, "/usr/vexa/bin/exit0", static_cast<char *>(nullptr)); },
         "(0 < ulSecTimeout)"},
        {"no program", [] { return VLIBCProcTimedExecWithEnv(5, nullptr, static_cast<char *>(nullptr)); },
         "(((void *)0) != szfProg)"},
        {"empty program", [] { return VLIBCProcTimedExecWithEnv(5, "", static_cast<char *>(nullptr)); },
         "(0 != *szfProg)"},
        {"31 arguments",
         [] {
             // One more than allowed: 31 arguments are refused, and the call with 30 further down
             // goes through.
             return VLIBCProcTimedExecWithEnv(5, "/usr/vexa/bin/args", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                              "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                                              "22", "23", "24", "25", "26", "27", "28", "29", "30", "31",
                                              static_cast<char *>(nullptr));
         },
         "(VLIBC_TIMED_EXEC_MAX_ARGS >= cArgs)"},
    };
    for (const Case &c : cases) {
        VLIBCErrorCodeSet(0);
        // Without this, a line logged by an earlier case could satisfy the check.
        app.ClearLog();
        EXPECT_EQ(-1, c.call()) << c.name;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.name;
        EXPECT_TRUE(app.Logged(std::string("Invaild Argument ") + c.condition + "=[0]")) << c.name;
    }
    // Has to come before the call with 30 arguments, which writes this file.
    EXPECT_FALSE(Appliance::Exists("/tmp/args")) << "nothing ran with its arguments cut";

    EXPECT_EQ(0, VLIBCProcTimedExecWithEnv(5, "/usr/vexa/bin/args", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                           "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23",
                                           "24", "25", "26", "27", "28", "29", "30", static_cast<char *>(nullptr)));
    // rfind from position 0 is a test for how the text starts: the count 30, then the first
    // argument.
    EXPECT_EQ(0u, Appliance::ReadFile("/tmp/args").rfind("30\n1\n", 0));
    // The last argument, looked for behind the count and the first argument, which take up the
    // first four characters.
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/tmp/args").find("\n30\n", 4));
}

// An exit handler of this process that speaks up only in a child while
// armed: a child that leaves through exit() instead of _exit() runs it.
bool gExitHandlerArmed = false;
// A forked child inherits the handler and the armed flag with the memory, so only the differing
// process id tells it from its parent.
pid_t gExitHandlerOwner = 0;

void ExitHandlerOfTheParent()
{
    if (gExitHandlerArmed && getpid() != gExitHandlerOwner) {
        Appliance::WriteFile("/tmp/exit-handler-ran", "");
    }
}

TEST_F(ProcExecTest, AChildThatCannotExecRunsNoneOfOurExitHandlers)
{
    // Handlers given to atexit can't be taken back, so the static makes sure that repeating the
    // test registers this one only once.
    static const bool registered = std::atexit(ExitHandlerOfTheParent) == 0;
    ASSERT_TRUE(registered);
    gExitHandlerOwner = getpid();
    gExitHandlerArmed = true;
    EXPECT_EQ(255, VLIBCExec("/usr/vexa/bin/missing", nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(255, VLIBCExecl("/usr/vexa/bin/missing", 0, static_cast<char *>(nullptr)));
    EXPECT_EQ(255, VLIBCProcTimedExecWithEnv(5, "/usr/vexa/bin/missing", static_cast<char *>(nullptr)));
    // Disarmed so that children forked by later tests, which may leave through exit(), write no
    // file.
    gExitHandlerArmed = false;
    EXPECT_FALSE(Appliance::Exists("/tmp/exit-handler-ran"));
}

// Does nothing; it only has to be an action that is neither the default nor ignore.
void OnChild(int) {}

struct SigchldCase {
    const char *name;
    void (*handler)(int);
    int flags;
};

TEST_F(ProcExecTest, TheCallersSigchldActionIsKeptAndStatusesStayRight)
{
    // With SIGCHLD ignored or SA_NOCLDWAIT set, the kernel discards an ended child and its status,
    // and waitpid fails with ECHILD. The functions must return 3 even then.
    const SigchldCase actions[] = {
        {"default", SIG_DFL, 0},
        {"ignored", SIG_IGN, 0},
        {"ignored, no zombies", SIG_IGN, SA_NOCLDWAIT},
        {"default, no zombies", SIG_DFL, SA_NOCLDWAIT},
        {"handler", OnChild, SA_RESTART | SA_NOCLDSTOP},
    };
    for (const SigchldCase &a : actions) {
        for (const ExecFn &fn : kExecFns) {
            struct sigaction set {};
            set.sa_handler = a.handler;
            set.sa_flags = a.flags;
            sigemptyset(&set.sa_mask);
            // A signal in the mask makes it differ from an empty one, so a mask that isn't put
            // back shows.
            sigaddset(&set.sa_mask, SIGUSR2);
            ASSERT_EQ(0, sigaction(SIGCHLD, &set, nullptr));
            struct sigaction before {
            }, after{};
            // Read back instead of comparing with set, because the system may add flags of its own
            // to those given.
            sigaction(SIGCHLD, nullptr, &before);

            EXPECT_EQ(3, fn.run("/usr/vexa/bin/exit3")) << a.name << ", " << fn.name;

            sigaction(SIGCHLD, nullptr, &after);
            EXPECT_EQ(before.sa_handler, after.sa_handler) << a.name << ", " << fn.name;
            EXPECT_EQ(before.sa_flags, after.sa_flags) << a.name << ", " << fn.name;
            // Compares the standard signals 1 to 31 one at a time, as sigset_t has no comparison
            // of its own.
            for (int sig = 1; sig < 32; ++sig) {
                EXPECT_EQ(sigismember(&before.sa_mask, sig), sigismember(&after.sa_mask, sig))
                    << a.name << ", " << fn.name << ", signal " << sig;
            }
        }
    }
}

TEST_F(ProcExecTest, ExecvWithoutWaitReturnsOnceStarted)
{
    // The file to run is given separately, so argv[0] may be any name; the 5 becomes the script's
    // first argument.
    char *argv[] = {const_cast<char *>("sleeper"), const_cast<char *>("5"), nullptr};
    int rc = -1;
    const double took = SecondsOf([&] { rc = VLIBCExecv("/usr/vexa/bin/sleeper", argv, 0); });
    EXPECT_EQ(0, rc);
    // Far below the 5 seconds of the sleep, so the call can't have waited for its end.
    EXPECT_LT(took, 1.0);
    int pid = 0;
    // The call may return before the script has written its pid. The file can also exist while
    // still empty, which reads as 0 and keeps the loop going, for about a second at most.
    for (int i = 0; i < 100 && pid <= 0; ++i) {
        usleep(10000);
        pid = Appliance::Exists("/tmp/sleeper.pid") ? SleeperPid() : 0;
    }
    ASSERT_GT(pid, 1);
    EXPECT_EQ(0, kill(pid, SIGKILL));
    // waitpid gives the pid back only for a direct child nobody has waited for yet, so without a
    // wait the caller has to collect the program itself.
    EXPECT_EQ(pid, waitpid(pid, nullptr, 0)) << "our own child, left for us to wait for";
}

} // namespace
