// Runs a program and waits for it: the exec functions.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <vector>

#include "proc_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace core::internal;

int VLIBCExecl(const char *szProg, int flags, ...)
{
    // Built before the child is made: it only execs.
    std::vector<char *> argv{const_cast<char *>(szProg)};
    va_list ap;
    va_start(ap, flags);
    AppendArgs(argv, ap);
    va_end(ap);
    argv.push_back(nullptr);

    int rc;
    {
        ChildWaitGuard sigchld;
        if (flags & VLIBC_FORK_DOUBLE) {
            // The program runs in a grandchild, which only a fork can make.
            const int pid = VLIBCProcForkEx(flags);
            if (pid == 0) {
                execv(szProg, argv.data());
                // No exit handlers or destructors of the parent's image run
                // in the child.
                _exit(kNotStartedStatus);
            }
            rc = pid < 0 ? -1 : WaitChild(pid, 0);
        } else {
            const pid_t pid = SpawnProgram(szProg, argv.data(), nullptr, flags, {});
            if (pid < 0) {
                VLIBC_ERR(VLIBC_ERR_FORK);
            }
            rc = pid < 0 ? -1 : pid == 0 ? kNotStartedStatus : WaitChild(pid, 0);
        }
    }
    if (rc == -1) {
        VLIBC_ERR(VLIBC_ERR_EXEC);
    }
    return rc;
}

int VLIBCExec(const char *szProg, const char *szArg1, const char *szArg2, const char *szArg3, const char *szArg4)
{
    return VLIBCExecl(szProg, VLIBC_EXEC_FLAGS, szArg1, szArg2, szArg3, szArg4, static_cast<char *>(nullptr));
}

int VLIBCExecv(const char *szProg, char *const argv[], int blWait)
{
    ChildWaitGuard sigchld;
    const pid_t pid = SpawnProgram(szProg, argv, nullptr, VLIBC_FORK_NULL_STDIO, {});
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // A program that could not be started ends its child by a signal
        // here (abort), which a wait reports as -1.
        return blWait ? -1 : 0;
    }
    if (!blWait) {
        return 0;
    }
    return WaitChild(pid, -1);
}
