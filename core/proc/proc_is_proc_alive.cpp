// Whether a process exists, by pid or by its process-table line.
#include <signal.h>

#include <cerrno>

#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

constexpr int kProcAliveCapacity = 256;

} // namespace

int VLIBCProcIsPidAlive(int pid)
{
    // kill(0) and kill(-n) reach whole process groups and would answer for
    // them.
    VLIBC_CHECK_ARG(0 < pid, 0);
    return kill(pid, 0) == 0 || errno == EPERM ? 1 : 0;
}

int VLIBCProcIsProcAlive(const char *szPattern)
{
    VLIBC_CHECK_ARG(((void *)0) != szPattern, 0);
    int pids[kProcAliveCapacity];
    return VLIBCPs(szPattern, pids, kProcAliveCapacity) > 0 ? 1 : 0;
}
