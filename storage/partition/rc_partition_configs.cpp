// Reading one partition of a disk through the partitioning tool.
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk/disk_int.h"
#include "partition_int.h"
#include "vexa/partition.h"
#include "vlibc/log.h"

namespace {

// The tool prints one line for the asked partition: device, start, end,
// size and type (hexadecimal), separated by blanks.
constexpr std::size_t kLineMax = 255;
constexpr int kFields = 5;

} // namespace

namespace storage::internal {

long long PartitionConfigsParse(const std::string &out, uint64_t *pullStart, int *piType)
{
    std::string line = out.substr(0, out.find('\n'));
    if (line.size() > kLineMax) {
        line.resize(kLineMax);
    }
    char *fields[kFields] = {};
    int count = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(line.data(), " \t", &save); tok && count < kFields;
         tok = strtok_r(nullptr, " \t", &save)) {
        fields[count++] = tok;
    }
    if (count < kFields) {
        return -1;
    }
    if (pullStart) {
        *pullStart = std::strtoull(fields[1], nullptr, 10);
    }
    if (piType) {
        *piType = static_cast<int>(std::strtol(fields[4], nullptr, 16));
    }
    return std::strtoll(fields[3], nullptr, 10);
}

} // namespace storage::internal

long long RCPartitionConfigs(int iPartNum, const char *szDisk, uint64_t *pullStart, int *piType)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    VLIBC_CHECK_ARG(1 <= iPartNum, -1);

    const std::string disk = std::string("/dev/") + DiskNameOf(szDisk);
    const std::vector<std::string> argv = {kPartitionTool, "-l", "-uS", "-N" + std::to_string(iPartNum), disk};
    std::string out;
    PartitionToolRun(argv, PartitionToolOutput::Capture, &out);
    return PartitionConfigsParse(out, pullStart, piType);
}
