// Zeroing the md superblock of one partition.
#include <string>

#include "partition_int.h"
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vlibc/log.h"

// Erases the md superblock of one partition: the disk and partition number are resolved to a
// device path, which mdadm gets as its last argument. A failed lookup and any nonzero tool status
// both come back as -1.
int VEXAPartitionSuperblockZero(const char *szDisk, int iPartNum)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(1 <= iPartNum, -1);

    char szPartPath[128];
    if (VEXADiskDevicePartitionPathGet(szDisk, iPartNum, szPartPath, sizeof(szPartPath)) != 0) {
        return -1;
    }
    const int status = PartitionToolRun({"/sbin/mdadm", "--zero-superblock", szPartPath}, PartitionToolOutput::Discard);
    if (status != 0) {
        VLIBC_LOG("Failed to [/sbin/mdadm --zero-superblock %s], err=%d", szPartPath, status);
        return -1;
    }
    return 0;
}
