// Whether an event can have plug-in scripts at all, found without a handle.
#include <string>

#include "plugin_int.h"
#include "vlibc/file.h"

bool services::PluginEventHasNoFolder(const char *szType, const char *szEvent)
{
    using namespace services::internal;
    if (!szType || !szEvent || !PluginModule(szType)) {
        return false;
    }
    PluginErrorKeep keep(VLIBC_HERE);
    for (const char *dir : kPluginSearchDirs) {
        // The folders a handle of the event would look in, as it checks them.
        const std::string eventDir = std::string(dir) + "/" + szEvent;
        if (eventDir.size() < kPluginPathBytes && VLIBCFileCheckDir(eventDir.c_str())) {
            return false;
        }
    }
    return true;
}
