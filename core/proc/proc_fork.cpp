// A plain fork whose child does not share the caller's terminal streams.
#include <unistd.h>

#include "proc_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace core::internal;

int VLIBCProcFork(void)
{
    const pid_t pid = fork();
    if (pid < 0) {
        VLIBC_LOG("fork error, errno=%m");
        return pid;
    }
    if (pid == 0) {
        NullStdio();
    }
    return pid;
}
