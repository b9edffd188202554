// Writing an MS-DOS signature on a disk.
#include "partition_int.h"
#include "vexa/partition.h"
#include "vlibc/log.h"

// Runs the partitioning tool with -M1 on the disk path exactly as the caller gave it. The output
// is discarded, so the logged status is the only trace of a failure.
int VEXAPartitionTableAdd(const char *szDisk)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);

    const int status = PartitionToolRun({kPartitionTool, "-M1", szDisk}, PartitionToolOutput::Discard);
    if (status != 0) {
        VLIBC_LOG("Failed to add ms-dos signature to %s, err=%d", szDisk, status);
        return -1;
    }
    return 0;
}
