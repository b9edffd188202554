// Writing or resetting one partition.
#include <string>
#include <vector>

#include "disk/disk_int.h"
#include "partition_int.h"
#include "vexa/partition.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

// Writes or resets a single partition by building one sfdisk command for either case and running
// it through PartitionToolRun. Output goes to a scratch file named after the operation and the
// disk, and any nonzero status becomes -1.
int VEXAPartitionExec(int iOperation, const char *szDisk, const PARTITION_SPEC *pSpec)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSpec, -1);
    VLIBC_CHECK_ARG(PARTITION_EXEC_WRITE == iOperation || PARTITION_EXEC_RESET == iOperation, -1);

    const std::string number = "-N" + std::to_string(pSpec->number);
    std::vector<std::string> argv;
    const char *szScratch = nullptr;
    if (iOperation == PARTITION_EXEC_WRITE) {
        // Partition 1 starts the table afresh, so it has to be written before the others; writing
        // it later would drop them.
        if (pSpec->number == 1 && VEXAPartitionTableAdd(szDisk) != 0) {
            VLIBC_LOG("Failed to partition disk %s", szDisk);
            return -1;
        }
        // Size 0 asks for the rest of the disk: 0 gives "-z-1", while 2048 gives "-z2048".
        const std::string size = pSpec->size == 0 ? "-z-1" : "-z" + std::to_string(pSpec->size);
        argv = {kPartitionTool, number,
                "-uS",          "-q",
                "-f",           "-j" + std::to_string(pSpec->gap),
                size,           "-t" + PartitionTypeText(pSpec->type),
                "-F",           szDisk};
        szScratch = "partition";
    } else {
        argv = {kPartitionTool, number, "-q", "-f", "--no-reread", "-o0", "-z0", "-t0", "-F", "-D", szDisk};
        szScratch = "partition_create";
    }
    const int status = PartitionToolRun(argv, PartitionToolOutput::Scratch, nullptr, szScratch, DiskNameOf(szDisk));
    if (status != 0) {
        VLIBC_LOG("Failed to [%s], err=%d", vlibc::ToolCommandText(argv).c_str(), status);
        return -1;
    }
    return 0;
}
