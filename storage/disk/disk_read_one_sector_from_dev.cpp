// One 512-byte sector of a device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Reads the 512 bytes of one sector into pbSector, which must have room for them, from a device
// given as a bare name or a "/dev/" path. It returns 0 only for a complete sector, else -1.
int VEXAReadOneSectorFromDev(const char *szDev, uint64_t ullSector, unsigned char *pbSector)
{
    VLIBC_CHECK_ARG(((void *)0) != szDev, -1);
    VLIBC_CHECK_ARG(((void *)0) != pbSector, -1);

    char path[128];
    const bool isPath = std::strncmp(szDev, "/dev/", 5) == 0;
    if (!vlibc::FormatInto(path, sizeof(path), isPath ? "%s" : "/dev/%s", szDev)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_FN("failed to open device [%s] (errno = %d)", path, errno);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (ullSector != 0) {
        const uint64_t offset = ullSector * 512;
        // Dividing back catches a product that wrapped: sector 2^55 times 512 is 2^64, which wraps
        // to 0 and would read the first sector instead.
        if (offset / 512 != ullSector || lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            VLIBC_LOG_FN("failed to seek device [%s] (errno = %d)", path, errno);
            VLIBC_ERR(VEXA_ERR_DISK_IO);
            return -1;
        }
    }
    size_t got = 0;
    while (got < 512) {
        const ssize_t n = read(fd.get(), pbSector + got, 512 - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 means the device ended before the sector was full; that is a failure too,
        // with the bytes already read left in the buffer.
        if (n <= 0) {
            VLIBC_LOG_FN("failed to read device [%s] (errno = %d)", path, errno);
            VLIBC_ERR(VEXA_ERR_DISK_IO);
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return 0;
}
