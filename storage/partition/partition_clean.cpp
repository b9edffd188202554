// Deleting partitions of a disk.
#include <string>
#include <vector>

#include "partition_int.h"
#include "vexa/partition.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

int VEXAPartitionClean(const char *szDisk, int iMode)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(PARTITION_CLEAN_SYSTEM <= iMode && iMode <= PARTITION_CLEAN_ALL, -1);

    static const char *const kRanges[] = {"", "1:2", "3:128", "-1"};
    const std::vector<std::string> argv = {kPartitionTool, "--fast-delete", kRanges[iMode], szDisk};
    int result = 0;
    if (PartitionToolRun(argv, PartitionToolOutput::Discard) != 0) {
        VLIBC_LOG_DEBUG("Failed to do '%s'", vlibc::ToolCommandText(argv).c_str());
        // The caller goes on to write partitions over what it believes is a
        // clean disk: it must hear that the old ones may still be there.
        result = -1;
    }
    if (VEXAPartitionTableAdd(szDisk) != 0) {
        result = -1;
    }
    return result;
}
