// A write to a partition: the plain write on a device, programming of the
// flash model on a partition of the simulated appliance.
#include <sys/stat.h>
#include <unistd.h>

#include "mtd_int.h"
#include "platform/mtd.h"

ssize_t VPLATMtdWrite(int fd, const void *pBuf, size_t cbBuf)
{
    struct stat st;
    if (fstat(fd, &st) < 0) {
        return -1;
    }
    if (platform::internal::KindOf(st) != platform::internal::Kind::Simulated) {
        return write(fd, pBuf, cbBuf);
    }
    platform::internal::Device dev;
    if (!platform::internal::DeviceFromFd(fd, dev)) {
        return -1;
    }
    return platform::internal::SimWrite(fd, dev, pBuf, cbBuf);
}
