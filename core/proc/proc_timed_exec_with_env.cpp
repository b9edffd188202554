// Runs a program under a time limit, keeping the caller's environment.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <vector>

#include "proc_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

using namespace core::internal;

namespace {

// The self-pipe: the SIGCHLD handler writes a byte, so that a child that
// ends between our check and the wait still wakes the wait. It exists only
// during one timed exec; these are the handler's copies of its ends, -1
// outside it.
int gChildPipe[2] = {-1, -1};

// Longer limits than this are as good as none; capping keeps the clock
// arithmetic in range.
constexpr unsigned long kMaxTimeoutSec = 100UL * 365 * 24 * 3600;

extern "C" void VLIBCProcChildSignalHandler(int)
{
    const int saved = errno;
    const char zero = 0;
    if (gChildPipe[1] >= 0) {
        (void)!write(gChildPipe[1], &zero, 1);
    }
    errno = saved;
}

// The child: standard streams on "/dev/null", no named locks, a session of
// its own (so that the limit stops what it starts too), "/" as its working
// folder, the caller's environment kept. Its pid, 0 when the program could
// not be started in it, -1 when no child could be made.
pid_t VLIBCProcTimedExecChild(const char *szfProg, char *const argv[])
{
    return SpawnProgram(szfProg, argv, nullptr,
                        VLIBC_FORK_NULL_STDIO | VLIBC_FORK_UNLOCK | VLIBC_FORK_SETSID | VLIBC_FORK_CHDIR_ROOT, {});
}

void DrainPipe()
{
    char buf[4096];
    while (read(gChildPipe[0], buf, sizeof(buf)) > 0) {
    }
}

// Waits until the child ends or the limit passes. A SIGCHLD (also one for a
// stopped child or for another child), an interrupted poll or a spurious
// wake-up only starts another round with the time that is left: the limit
// holds whatever happens before it.
int VLIBCProcTimedWait(pid_t pid, unsigned long ulSecTimeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::seconds(ulSecTimeout < kMaxTimeoutSec ? ulSecTimeout : kMaxTimeoutSec);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return ExitResult(status);
        }
        if (done < 0 && errno == ECHILD) {
            return 0;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            break;
        }
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd pfd{gChildPipe[0], POLLIN, 0};
        if (ppoll(&pfd, 1, &ts, nullptr) > 0) {
            DrainPipe();
        }
    }
    // The program leads its own session: what it started (a shell's
    // commands) is stopped with it instead of outliving the limit.
    StopChild(pid);
    VLIBC_ERR(VLIBC_ERR_TIMEOUT);
    // Killed: this wait ends at once, and only reaps it.
    WaitChild(pid, 0);
    return 0;
}

} // namespace

int VLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...)
{
    VLIBC_CHECK_ARG(0 < ulSecTimeout, -1);
    VLIBC_CHECK_ARG(((void *)0) != szfProg, -1);
    VLIBC_CHECK_ARG(0 != *szfProg, -1);

    std::vector<char *> argv{const_cast<char *>(szfProg)};
    va_list ap;
    va_start(ap, szfProg);
    AppendArgs(argv, ap);
    va_end(ap);
    // A command cut short of its arguments could do something else
    // entirely: refuse it.
    const int cArgs = static_cast<int>(argv.size()) - 1;
    VLIBC_CHECK_ARG(VLIBC_TIMED_EXEC_MAX_ARGS >= cArgs, -1);
    argv.push_back(nullptr);

    int rc = -1;
    {
        // The owners of the self-pipe come before the SIGCHLD guard, so that
        // the caller's action is back before the pipe the handler writes to
        // is closed.
        vlibc::UniqueFd readEnd, writeEnd;
        ChildWaitGuard sigchld;
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            VLIBC_ERR(VLIBC_ERR_EXEC);
            return -1;
        }
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
        gChildPipe[0] = ends[0];
        gChildPipe[1] = ends[1];
        struct sigaction onChild {};
        onChild.sa_handler = VLIBCProcChildSignalHandler;
        sigemptyset(&onChild.sa_mask);
        onChild.sa_flags = 0;
        sigaction(SIGCHLD, &onChild, nullptr);

        const pid_t pid = VLIBCProcTimedExecChild(szfProg, argv.data());
        if (pid == 0) {
            rc = kNotStartedStatus;
        } else if (pid > 0) {
            rc = VLIBCProcTimedWait(pid, ulSecTimeout);
        }
    }
    gChildPipe[0] = gChildPipe[1] = -1;
    if (rc == -1) {
        VLIBC_ERR(VLIBC_ERR_EXEC);
    }
    return rc;
}
