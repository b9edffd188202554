// The pieces the process functions share around a child: the SIGCHLD
// action during a wait, the child's standard streams, the fork that detaches a
// grandchild, the stop at a time limit and the wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "proc_int.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace core::internal {

ChildWaitGuard::ChildWaitGuard()
{
    if (sigaction(SIGCHLD, nullptr, &saved_) != 0) {
        return;
    }
    struct sigaction during = saved_;
    during.sa_flags &= ~SA_NOCLDWAIT;
    if (during.sa_handler == SIG_IGN) {
        during.sa_handler = SIG_DFL;
    }
    restore_ = sigaction(SIGCHLD, &during, nullptr) == 0;
}

ChildWaitGuard::~ChildWaitGuard()
{
    if (restore_) {
        sigaction(SIGCHLD, &saved_, nullptr);
    }
}

void NullStdio(void)
{
    // When the caller had closed one of the three streams, "/dev/null"
    // lands on it, and dup2 onto itself leaves its flags as they are: the
    // descriptor is opened without close-on-exec so that the program still
    // finds it there. (A stream missing in the program would be taken by the
    // first file it opens, and its messages would go into that file.) Above
    // 2 it is closed below, so it reaches no program either way.
    vlibc::UniqueFd fd(open("/dev/null", O_RDWR));
    if (!fd) {
        return;
    }
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fd.get() != stream) {
            dup2(fd.get(), stream);
        }
    }
    // A descriptor that became one of the three streams stays open as it.
    if (fd.get() <= STDERR_FILENO) {
        fd.release();
    }
}

pid_t ForkGrandchild(void)
{
    const pid_t grandchild = fork();
    if (grandchild > 0) {
        _exit(0);
    }
    return grandchild < 0 ? -1 : 0;
}

void StopChild(pid_t pid)
{
    // A program that ends at SIGTERM gets the pause to clean up; what is
    // left after it is killed.
    constexpr std::chrono::microseconds kTermToKill(500);
    // A child that has not reached its setsid yet is still in our own
    // group, which must not be signalled.
    const bool leads = getpgid(pid) == pid;
    kill(leads ? -pid : pid, SIGTERM);
    vlibc::Pause(kTermToKill);
    kill(leads ? -pid : pid, SIGKILL);
}

int ExitResult(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int WaitChild(pid_t pid, int ifReaped)
{
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) {
            return ExitResult(status);
        }
        if (errno == ECHILD) {
            return ifReaped;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace core::internal
