// A write to a partition: the plain write on a device, programming of the
// simulated kernel's flash on a partition that is a regular file.
#include <sys/stat.h>
#include <unistd.h>

#include "mtd_int.h"
#include "platform/mtd.h"
#include "platform/sim_kernel.h"

ssize_t VPLATMtdWrite(int fd, const void *pBuf, size_t cbBuf)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->mtdWrite(fd, pBuf, cbBuf);
    }
    return write(fd, pBuf, cbBuf);
}
