// Detaches the caller's work into a grandchild that nobody waits for.
#include <unistd.h>

#include <cerrno>

#include "proc_int.h"
#include "vlibc/log.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"

using namespace core::internal;

int VLIBCProcForkNoWaitChild(void)
{
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid > 0) {
        // Only our middle process: any other child of the caller is the
        // caller's to wait for.
        WaitChild(pid, 0);
        return 1;
    }
    if (ForkGrandchild() < 0) {
        VLIBC_LOG("Failed to fork(). errno=[%d/%m]", errno);
        _exit(255);
    }
    NullStdio();
    vlibc::Pause(std::chrono::seconds(1));
    return 0;
}
