// The domain's NetBIOS name, asked of its controllers by a NetBIOS node
// status query.
#include <cstdio>
#include <string>

#include "join_int.h"
#include "vlibc/log.h"
#include "vlibc/tool.h"

using namespace shares::internal;

// Asks the hosts of szList in turn with nmblookup -A and stops at the first that yields a valid
// name. That name goes to the file at kWorkgroupPath, where WINIReadADSWorkgroup finds it later,
// and into the caller's buffer. A host that gives no usable answer is passed over, while a failed
// write ends the search.
int WINIWorkgroup(char *szWorkgroup, int cbWorkgroup, const char *szList)
{
    if (!szWorkgroup || cbWorkgroup <= 0 || !szList) {
        VLIBC_LOG_TEXT("%s(%d) bad parameter", __func__, __LINE__);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (const std::string &entry : DomainListSplit(szList)) {
        const std::string host = DomainDcEntryHost(entry);
        if (host.empty() || !DomainDcEntryIsValid(host)) {
            continue;
        }
        vlibc::ToolRun how;
        how.capture = true;
        vlibc::ToolResult result;
        vlibc::RunTool({kWinsNmblookupTool, "-A", host}, how, &result);
        // Only a tool that could not start is caught here; otherwise the captured output alone
        // decides.
        if (!result.started) {
            VLIBC_LOG_TEXT("%s(%d): %s fail", __func__, __LINE__, kWinsNmblookupTool);
            VLIBWinsState1Set(kStageWorkgroup, kErrorSystem);
            continue;
        }
        std::string name;
        if (!NmbStatusWorkgroupParse(result.output, name) || !DomainNameIsValid(name) ||
            name.size() >= static_cast<size_t>(cbWorkgroup)) {
            VLIBC_LOG_TEXT("didn't find workgroup name!! check target=%s", host.c_str());
            continue;
        }
        // The file is written before the buffer, so a return of 0 means both hold the same name.
        if (WinsFileWrite(kWorkgroupPath, "Workgroup: " + name + "\n") != 0) {
            VLIBC_LOG_TEXT("%s(%d) failed to write %s", __func__, __LINE__, kWorkgroupPath);
            VLIBWinsState1Set(kStageWorkgroup, kErrorSystem);
            return -1;
        }
        VLIBC_LOG_TEXT("get domain workgroup:%s", name.c_str());
        std::snprintf(szWorkgroup, static_cast<size_t>(cbWorkgroup), "%s", name.c_str());
        return 0;
    }
    // Reached when the list has no entries or each one was skipped.
    VLIBWinsState1Set(kStageWorkgroup, "Can't get domain workgroup.");
    VLIBC_ERR(VLIBC_ERR_CHILD);
    return -1;
}
