// The process's CPU and I/O priorities, read and set around HA calls.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "ha_int.h"
#include "vlibc/log.h"

namespace {

// The kernel's "who" for one process, and the process itself.
constexpr int kIoprioWhoProcess = 1;
constexpr int kSelf = 0;

} // namespace

int VEXAHAGetPriority(int *pNice, int *pIoPriority)
{
    VLIBC_CHECK_ARG(((void *)0) != pNice, 0);
    VLIBC_CHECK_ARG(((void *)0) != pIoPriority, 0);
    *pNice = getpriority(PRIO_PROCESS, kSelf);
    *pIoPriority = static_cast<int>(syscall(SYS_ioprio_get, kIoprioWhoProcess, getpid()));
    return 1;
}

void VEXAHASetPriority(int nice, int ioPriority)
{
    setpriority(PRIO_PROCESS, kSelf, nice);
    syscall(SYS_ioprio_set, kIoprioWhoProcess, getpid(), ioPriority);
}
