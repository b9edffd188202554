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
    // Built before the fork: the child only execs.
    std::vector<char *> argv{const_cast<char *>(szProg)};
    va_list ap;
    va_start(ap, flags);
    AppendArgs(argv, ap);
    va_end(ap);
    argv.push_back(nullptr);

    int rc;
    {
        ChildWaitGuard sigchld;
        const int pid = VLIBCProcForkEx(flags);
        if (pid == 0) {
            execv(szProg, argv.data());
            // No exit handlers or destructors of the parent's image run in
            // the child.
            _exit(255);
        }
        rc = pid < 0 ? -1 : WaitChild(pid, 0);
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
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        NullStdio();
        execv(szProg, argv);
        std::abort();
    }
    if (!blWait) {
        return 0;
    }
    return WaitChild(pid, -1);
}
