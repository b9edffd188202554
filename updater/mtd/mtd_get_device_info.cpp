// The MTD information record of a partition.
#include <cerrno>
#include <cstring>

#include "mtd_int.h"
#include "updt/mtd.h"
#include "vlibc/log_forms.h"
#include "vlibc/owner.h"

int VEXAMTDGetDeviceInfo(const char *szDevPath, void *pBuf, int cbBuf)
{
    // The ioctl below is given only the pointer, not the length of the buffer, so a buffer too
    // small for the record has to be refused here.
    if (szDevPath == nullptr || pBuf == nullptr || cbBuf < VEXA_MTD_INFO_SIZE) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    // Reading the record needs no write access.
    const vlibc::UniqueFd fd(updater::internal::OpenPartition(__func__, szDevPath, O_RDONLY, false));
    if (!fd) {
        return -1;
    }
    if (VPLATMtdIoctl(fd.get(), MEMGETINFO, pBuf) < 0) {
        VLIBC_LOG_FN("fail to get mtd size, errno = %d", errno);
        return -1;
    }
    return 0;
}
