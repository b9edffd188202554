// The pass-through calls: the kernel's on a block device, the simulated
// kernel's disk on a disk that is a regular file, ENOTTY on anything else.
#include <linux/hdreg.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/ata.h"
#include "platform/sim_kernel.h"

namespace {

bool IsPassThrough(unsigned long request)
{
    return request == HDIO_DRIVE_CMD || request == HDIO_GET_IDENTITY || request == SG_IO ||
           request == SCSI_IOCTL_SEND_COMMAND;
}

} // namespace

int VPLATAtaIoctl(int fd, unsigned long ulRequest, void *pArg)
{
    if (!IsPassThrough(ulRequest)) {
        errno = ENOTTY;
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (S_ISBLK(st.st_mode)) {
        // SCSI_IOCTL_SEND_COMMAND reports a failed command as a positive
        // SCSI result rather than with errno.
        const int rc = ioctl(fd, ulRequest, pArg);
        if (rc > 0) {
            errno = EIO;
        }
        return rc == 0 ? 0 : -1;
    }
    if (const platform::internal::SimKernel *sim = platform::internal::SimKernelOf(); sim && S_ISREG(st.st_mode)) {
        return sim->ataIoctl(fd, ulRequest, pArg);
    }
    errno = ENOTTY;
    return -1;
}
