// Running dmsetup for the snapshot-origin functions.
#include <cinttypes>
#include <cstdio>

#include "snaporigin_int.h"
#include "vlibc/tool.h"

namespace storage::internal {

bool SnapOriginDmsetup(const std::vector<std::string> &args, const std::string &table)
{
    std::vector<std::string> argv{kSnapOriginDmsetup};
    argv.insert(argv.end(), args.begin(), args.end());
    vlibc::ToolRun how;
    // "create" brings its table this way; "remove" passes none, and then hasInput is left at its
    // default.
    if (!table.empty()) {
        how.input = table;
        how.hasInput = true;
    }
    return vlibc::RunTool(argv, how) == 0;
}

// Maps the whole device from sector 0: 2097152 sectors of /dev/sdx give "0 2097152 snapshot-origin
// /dev/sdx" and a newline.
std::string SnapOriginTable(uint64_t sectors, const char *szDevice)
{
    char line[256];
    std::snprintf(line, sizeof(line), "0 %" PRIu64 " snapshot-origin %s\n", sectors, szDevice);
    return line;
}

} // namespace storage::internal
