// The search for the scripts of an event: every regular file of the event's
// folder in each search folder, kept when the plug-in interface version it
// states fits the module's.
#include <algorithm>
#include <string>

#include "plugin_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace services::internal {

namespace {

constexpr size_t kVersionLineBytes = 1024;

// Asks the script for its version, with an argument vector: the path never
// passes through a shell. False, with the error recorded, when there is no
// answer to read.
bool AskVersion(const std::string &script, int *pMajor, int *pMinor)
{
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult result;
    vlibc::RunTool({script, "--sdk-mod-ver"}, how, &result);
    if (!result.started) {
        VLIBC_ERR(VEXA_ERR_PLUGIN_NO_VERSION);
        return false;
    }
    const std::string_view output(result.output);
    const std::string_view first = output.substr(0, std::min(output.find('\n'), kVersionLineBytes - 1));
    if (output.empty()) {
        VLIBC_ERR(VEXA_ERR_PLUGIN_NO_LINE);
        return false;
    }
    return PluginVersionParse(first, pMajor, pMinor);
}

// The scripts of one event folder, appended in name order.
int EnumFolder(const std::string &eventDir, int major, int minor, PVEXA_PLUGIN pPlugin)
{
    vlibc::OwnedList entries(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!entries) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VLIBCFileEnumDir(eventDir.c_str(), nullptr, entries.ptr(), VLIBC_FILE_ENUM_REG) < 0) {
        VLIBC_LOG("Plugin file enum fail!:%s" VLIBC_ERR_SUFFIX, eventDir.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    // The folder's listing order is the file system's; name order lets a
    // package order its scripts.
    VLIBCSzListSort(entries.get(), VLIBC_SZ_LIST_SORT_BYTE);
    for (int i = 0; i < entries.get()->count; ++i) {
        const std::string path = eventDir + "/" + VLIBCSzListGet(entries.get(), i);
        if (path.size() >= kPluginPathBytes || PluginScriptCheck(path) != 0) {
            continue;
        }
        int scriptMajor = 0;
        int scriptMinor = 0;
        if (!AskVersion(path, &scriptMajor, &scriptMinor)) {
            continue;
        }
        if (scriptMajor != major || scriptMinor > minor) {
            continue;
        }
        if (VLIBCSzListPush(&pPlugin->pScriptList, path.c_str()) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}

} // namespace

int PluginEnum(const char *szEvent, const VLIBC_SZ_LIST *pDirs, int major, int minor, PVEXA_PLUGIN pPlugin)
{
    VLIBC_CHECK_ARG(((void *)0) != pPlugin, -1);
    VLIBC_CHECK_ARG(((void *)0) != szEvent, -1);
    VLIBC_CHECK_ARG(((void *)0) != pDirs, -1);

    for (int d = 0; d < pDirs->count; ++d) {
        const std::string eventDir = std::string(VLIBCSzListGet(pDirs, d)) + "/" + szEvent;
        if (eventDir.size() >= kPluginPathBytes || !VLIBCFileCheckDir(eventDir.c_str())) {
            continue;
        }
        if (EnumFolder(eventDir, major, minor, pPlugin) < 0) {
            return -1;
        }
    }
    return 0;
}

} // namespace services::internal
