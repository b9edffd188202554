// Whether a disk device opens and answers its size.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXADiskIsExist(const char *szDevPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    const vlibc::UniqueFd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    uint64_t bytes = 0;
    return fd && ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 ? 1 : 0;
}
