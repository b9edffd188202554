// The system's memory figures from the kernel's memory table.
#include <cstdio>

#include "memory_int.h"
#include "vexa/memory_size.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Fills the caller's record from /proc/meminfo, read through a pipe; figures that are not found
// keep the caller's values, and the result is still 0.
int VEXASystemMemInfoGet(MEM_INFO *pMemInfo)
{
    if (!pMemInfo) {
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    const vlibc::UniquePipe fp(popen("cat /proc/meminfo", "r"));
    if (!fp) {
        VLIBC_LOG("Fail to read meminfo");
        return -1;
    }
    storage::internal::MemInfoParse(fp.get(), pMemInfo);
    return 0;
}
