// The msys flash's partitions as directory entries, from the driver's
// table of sizes and data lengths.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/mtd.h"
#include "redboot_int.h"
#include "vlibc/owner.h"

using namespace updater::internal;

int UPDTMSysGetPartitionInfo(UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (pEntries == nullptr || cEntries < UPDT_MSYS_PARTS) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    vlibc::UniqueFd fd(open("/dev/mtd0", O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_LOG_FN("failed to open /dev/mtd0, errno = %d", errno);
        return -1;
    }
    uint32_t table[2 * UPDT_MSYS_PARTS] = {};
    const int rc = VPLATMtdIoctl(fd.get(), VPLAT_MTD_MSYS_TABLE_GET, table);
    const int err = errno;
    fd.reset();
    if (rc != 0) {
        VLIBC_LOG_FN("failed to get the partition table, errno = %d", err);
        return -1;
    }
    // The partitions follow each other from the start of the flash.
    uint32_t base = 0;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        UPDT_FIS_ENTRY &entry = pEntries[i];
        std::memset(&entry, 0, sizeof(entry));
        std::strncpy(entry.szName, gMSysPartNames[i], sizeof(entry.szName) - 1);
        entry.ulFlashBase = base;
        entry.ulSize = table[2 * i];
        entry.ulDataLength = table[2 * i + 1];
        base += entry.ulSize;
    }
    return UPDT_MSYS_PARTS;
}
