// A plug-in handle for a module type and an event, with the scripts of the
// two search folders.
#include <cstring>

#include "plugin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace services::internal;

namespace {

constexpr int kDirListBytes = 1024;

} // namespace

// The walk ends at the row with an empty name, so the table must keep that last row. An empty
// szType therefore yields null, not the terminator's -1 versions.
const VEXA_PLUGIN_MODULE *services::internal::PluginModule(const char *szType)
{
    for (const VEXA_PLUGIN_MODULE *row = VEXAPluginModuleTable; row->szName[0]; ++row) {
        if (strcmp(row->szName, szType) == 0) {
            return row;
        }
    }
    return nullptr;
}

int VLIBPluginInit(const char *szType, const char *szEvent, PVEXA_PLUGIN *ppPlugin)
{
    PluginErrorKeep keep(VLIBC_HERE);
    VLIBC_CHECK_ARG(((void *)0) != ppPlugin, -1);
    VLIBC_CHECK_ARG(((void *)0) != szType, -1);

    // The folder list lives only for this call; VLIBPluginHandleInit gets it as const and the
    // owner drops it on each return.
    vlibc::OwnedList dirs(VLIBCSzListAlloc(kDirListBytes));
    if (!dirs) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (const char *dir : kPluginSearchDirs) {
        if (VLIBCSzListPush(dirs.ptr(), dir) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    // The row supplies the version to match: "share" asks for 2.0, "user" for 1.0. An unknown type
    // is refused.
    const VEXA_PLUGIN_MODULE *module = PluginModule(szType);
    VLIBC_CHECK_ARG(((void *)0) != module, -1);
    return VLIBPluginHandleInit(szEvent, dirs.get(), module->major, module->minor, ppPlugin);
}
