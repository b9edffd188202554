// The name of a partition of a disk.
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

// Appends the partition number straight to the disk's name, with no separator: "sda" and 1 give
// "sda1". Partition numbers start at 1.
int VEXADiskDevicePartitionNameGet(const char *szDisk, int iPartition, char *szName, int cbName)
{
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(1 <= iPartition, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(0 < cbName, -1);

    const char *name = storage::internal::DiskNameOf(szDisk);
    // Comparing just the first eight characters also refuses longer names that begin with
    // "vexaboot".
    if (std::strncmp(name, "vexaboot", 8) == 0) {
        VLIBC_LOG("we don't generate vexaboot partition name here");
        return -1;
    }
    if (!vlibc::FormatInto(szName, cbName, "%s%d", name, iPartition)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
