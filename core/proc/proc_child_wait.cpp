// The pieces the process functions share around a child: the SIGCHLD
// action during a wait, the child's standard streams, the fork that detaches a
// grandchild and the wait.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "proc_int.h"

VlibcChildWaitGuard::VlibcChildWaitGuard()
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

VlibcChildWaitGuard::~VlibcChildWaitGuard()
{
    if (restore_) {
        sigaction(SIGCHLD, &saved_, nullptr);
    }
}

void VlibcProcNullStdio(void)
{
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    dup2(fd, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (fd > STDERR_FILENO) {
        close(fd);
    }
}

pid_t VlibcProcForkGrandchild(void)
{
    const pid_t grandchild = fork();
    if (grandchild > 0) {
        _exit(0);
    }
    return grandchild < 0 ? -1 : 0;
}

int VlibcProcExitResult(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int VlibcProcWaitChild(pid_t pid, int ifReaped)
{
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) {
            return VlibcProcExitResult(status);
        }
        if (errno == ECHILD) {
            return ifReaped;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}
