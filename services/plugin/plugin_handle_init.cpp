// A plug-in handle with the scripts of an event found in a list of folders.
#include <cstdlib>

#include "plugin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

namespace {

constexpr int kListBytes = 1024;
constexpr int kArgBytes = 1024;

} // namespace

// On failure *ppPlugin is left untouched and the half-built handle goes to VLIBPluginExit through
// its owner.
int VLIBPluginHandleInit(const char *szEvent, const VLIBC_SZ_LIST *pDirs, int major, int minor, PVEXA_PLUGIN *ppPlugin)
{
    // Declared before the handle, so destroyed after it: errors raised while the handle is torn
    // down are undone as well.
    PluginErrorKeep keep(VLIBC_HERE);
    VLIBC_CHECK_ARG(((void *)0) != ppPlugin, -1);

    vlibc::Owned<VEXA_PLUGIN, VLIBPluginExit> plugin(static_cast<PVEXA_PLUGIN>(calloc(1, sizeof(VEXA_PLUGIN))));
    bool ok = static_cast<bool>(plugin);
    if (!ok) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    } else if (!szEvent) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        ok = false;
    } else if (!(plugin.get()->pScriptList = VLIBCSzListAlloc(kListBytes)) ||
               !(plugin.get()->pArgHash = VLIBCSzHashAlloc(kArgBytes))) {
        VLIBC_ERR(VEXA_ERR_PLUGIN_NO_TABLE);
        ok = false;
    } else {
        ok = PluginEnum(szEvent, pDirs, major, minor, plugin.get()) == 0;
    }
    // The log line must come before the return, because the keeper then puts the caller's error
    // code back and the plug-in's own code is gone.
    if (!ok) {
        VLIBC_LOG("Plugin init Failed (envent %s) " VLIBC_ERR_SUFFIX, szEvent ? szEvent : "(null)", VLIBC_ERR_ARGS);
        return -1;
    }
    plugin.get()->blInit = 1;
    *ppPlugin = plugin.release();
    return 0;
}
