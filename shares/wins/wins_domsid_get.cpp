// The SID of the joined domain, as winbind reports it.
#include <cstdio>
#include <string>

#include "vlibc/log.h"
#include "vlibc/tool.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

// 1 with the SID of the domain; 0 when winbind gives none; -1 when the
// tool cannot run or the SID does not fit (errors recorded).
int SidOf(const char *szDomain, char *szSID, int cbSID)
{
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult result;
    vlibc::RunTool({kWinsWbinfoTool, "-D", szDomain}, how, &result);
    if (!result.started) {
        VLIBC_LOG("Execute %s failed!", kWinsWbinfoTool);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    std::string sid;
    if (!WbinfoSidParse(result.output, sid)) {
        return 0;
    }
    if (sid.size() >= static_cast<size_t>(cbSID)) {
        VLIBC_ERR(VEXA_ERR_WINS_SID_TOO_LONG);
        return -1;
    }
    std::snprintf(szSID, static_cast<size_t>(cbSID), "%s", sid.c_str());
    return 1;
}

} // namespace

int VLIBWinsDomSidGet(char *szSID, int cbSID)
{
    VLIBC_CHECK_ARG(((void *)0) != szSID, -1);
    VLIBC_CHECK_ARG(0 < cbSID, -1);
    char name[1024] = "";
    int joined = 0;
    int enabled = 0;
    if (WINIQuery1(name, sizeof(name), &joined, &enabled) != 0) {
        return -1;
    }
    if (!joined || !enabled) {
        return 0;
    }
    if (SidOf(name, szSID, cbSID) == 1) {
        return 1;
    }
    char workgroup[1024] = "";
    if (VLIBWinsWorkgroupGet(workgroup, sizeof(workgroup)) == 0 && SidOf(workgroup, szSID, cbSID) == 1) {
        return 1;
    }
    VLIBC_ERR(VEXA_ERR_WINS_NO_SID);
    return -1;
}
