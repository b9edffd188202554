// One disk's place, size and model.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Builds a disk's record step by step: topology, device path, size, model and temperature. It
// returns 1 with the record in *ppInfo, 0 when opening the device gives ENXIO, and -1 on failure.
// Until the final release the local owner frees the partly filled record, and *ppInfo stays
// untouched; after it the caller owns the record and frees it with VEXADiskInfoFree.
int VEXADiskInfoGet(const char *szPath, DISK_INFO **ppInfo)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppInfo, -1);

    vlibc::Owned<DISK_INFO, VEXADiskInfoFree> owner(static_cast<DISK_INFO *>(std::calloc(1, sizeof(DISK_INFO))));
    if (!owner) {
        VLIBC_LOG("Failed to calloc for %s, errno=%m", szPath);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    DISK_INFO *const info = owner.get();
    if (VEXADiskPathParse(szPath, &info->topology) != 0) {
        VLIBC_LOG("Failed to parse disk path %s", szPath);
        return -1;
    }
    char disk[128];
    // The prefix is added only where it is missing, so "sda" and "/dev/sda" both end as
    // "/dev/sda".
    if (VEXADiskPartitionNumRemove(szPath, disk, sizeof(disk)) != 0 ||
        !vlibc::FormatInto(info->path, sizeof(info->path), "%s%s", std::strncmp(disk, "/dev/", 5) == 0 ? "" : "/dev/",
                           disk)) {
        return -1;
    }

    {
        const vlibc::UniqueFd fd(open(info->path, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            // ENXIO means no device answers behind the node, which is reported as 0 and not logged
            // as an error.
            if (errno == ENXIO) {
                return 0;
            }
            VLIBC_LOG("Failed to open %s, errno=%m", info->path);
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return -1;
        }
        uint64_t bytes = 0;
        if (ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0) {
            VLIBC_LOG("Failed to ioctl %s, errno=%m", info->path);
            return -1;
        }
        // Rounds down to whole 512-byte units: 1000 bytes would be stored as 512.
        info->sizeBytes = (bytes / 512) * 512;
    }
    if (VEXADiskLnxModelGet(info->path, info->model, sizeof(info->model)) != 0) {
        return -1;
    }
    info->temperature = VEXADiskTemperatureGet(info->path);
    *ppInfo = owner.release();
    return 1;
}

// Pairs with the calloc in VEXADiskInfoGet; a null pointer is accepted, as free ignores it.
void VEXADiskInfoFree(DISK_INFO *pInfo)
{
    std::free(pInfo);
}
