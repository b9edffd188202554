// Running dmsetup for the snapshot-origin functions.
#include <cinttypes>
#include <cstdio>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

namespace storage::internal {

bool SnapOriginDmsetup(const std::vector<std::string> &args, const std::string &table)
{
    std::vector<std::string> argv{kSnapOriginDmsetup};
    argv.insert(argv.end(), args.begin(), args.end());
    vlibc::ToolRun how;
    if (!table.empty()) {
        how.input = table;
        how.hasInput = true;
    }
    return vlibc::RunTool(argv, how) == 0;
}

bool SnapOriginNames(const char *szReference, SnapOriginText *pName, SnapOriginText *pPath)
{
    pName->reset(VEXASpaceSnapOriginNameGet(szReference));
    pPath->reset(VEXASpaceSnapOriginPathGet(szReference));
    if (!*pName || !*pPath) {
        VLIBC_LOG("Can't parse Volume %s\n", szReference ? szReference : "");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

std::string SnapOriginTable(uint64_t sectors, const char *szDevice)
{
    char line[256];
    std::snprintf(line, sizeof(line), "0 %" PRIu64 " snapshot-origin %s\n", sectors, szDevice);
    return line;
}

} // namespace storage::internal
