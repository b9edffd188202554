// The pieces the process functions share around a child: the SIGCHLD
// action during a wait, the child's standard streams, the fork that detaches a
// grandchild and the wait.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "proc_int.h"
#include "vlibc/owner.h"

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
    vlibc::UniqueFd fd(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!fd) {
        return;
    }
    dup2(fd.get(), STDIN_FILENO);
    dup2(fd.get(), STDOUT_FILENO);
    dup2(fd.get(), STDERR_FILENO);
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
