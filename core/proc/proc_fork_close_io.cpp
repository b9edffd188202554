// Forks with the set-up steps a child of the system asks for.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "proc_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"

using namespace core::internal;

namespace {

void KeepOnlyPath()
{
    const char *path = std::getenv("PATH");
    const bool hadPath = path != nullptr;
    const std::string saved = hadPath ? path : "";
    clearenv();
    if (hadPath) {
        setenv("PATH", saved.c_str(), 1);
    }
}

void CloseFromThree()
{
    const long limit = sysconf(_SC_OPEN_MAX);
    if (limit <= 3) {
        return;
    }
    if (syscall(SYS_close_range, 3U, static_cast<unsigned int>(limit - 1), 0U) == 0) {
        return;
    }
    for (long fd = 3; fd < limit; ++fd) {
        close(static_cast<int>(fd));
    }
}

} // namespace

int VLIBCProcForkEx(int flags)
{
    // Output buffered before the fork would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        VLIBC_ERR(VLIBC_ERR_FORK);
        return -1;
    }
    if (pid > 0) {
        if (!(flags & VLIBC_FORK_DOUBLE)) {
            return pid;
        }
        // The middle process ends at once; its status tells whether the
        // grandchild was made.
        return WaitChild(pid, 0) == 0 ? 1 : -1;
    }

    if (flags & VLIBC_FORK_PATH_ONLY) {
        KeepOnlyPath();
    }
    if (flags & (VLIBC_FORK_UNLOCK | VLIBC_FORK_CLOSE_FDS)) {
        VLIBCFileUnlockAll();
    }
    if (flags & VLIBC_FORK_NULL_STDIO) {
        NullStdio();
    }
    if (flags & VLIBC_FORK_CLOSE_FDS) {
        CloseFromThree();
    }
    if (flags & VLIBC_FORK_DOUBLE) {
        if (ForkGrandchild() < 0) {
            VLIBC_LOG("Failed to fork(). errno=[%d/%m]", errno);
            _exit(255);
        }
        vlibc::Pause(std::chrono::microseconds(1));
    }
    if (flags & VLIBC_FORK_SETSID) {
        setsid();
    }
    if (flags & VLIBC_FORK_CHDIR_ROOT) {
        (void)!chdir("/");
    }
    return 0;
}
