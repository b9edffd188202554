// Plug-in scripts: other packages hook into an operation of the system by
// placing scripts in the folder of its event under "/usr/libexec" or
// "/usr/local/libexec". The operation opens a handle for its module type and
// event, sets named arguments, runs the scripts with "--pre" before its work
// and with "--post" after it, and frees the handle. A script runs only when
// the plug-in interface version it prints for "--sdk-mod-ver" fits the
// module's, and only in a clean environment of PATH and the named arguments.
//
// The functions of this family keep the caller's error code: a plug-in
// failure is in the system log, never in the caller's error state.
#pragma once

#include "vlibc/hash.h"
#include "vlibc/list.h"

enum : int {
    VEXA_ERR_PLUGIN_NO_TABLE = 0x0100,   // the script list or argument table could not be made
    VEXA_ERR_PLUGIN_UNSAFE = 0x0300,     // a script or its folder may be changed by others than root
    VEXA_ERR_PLUGIN_NOT_SCRIPT = 0x0700, // a script path is no regular file
    VEXA_ERR_PLUGIN_NO_VERSION = 0x0900, // a script could not be asked for its version
    VEXA_ERR_PLUGIN_NO_LINE = 0x0A00,    // a script printed no version line
    VEXA_ERR_PLUGIN_FAILED = 0x8000,     // the process that runs the scripts failed
};

// The stages of VLIBPluginAction.
enum : int {
    VEXA_PLUGIN_PRE = 4,  // the scripts run with "--pre"
    VEXA_PLUGIN_POST = 5, // the scripts run with "--post"
};

extern "C" {

// A plug-in handle: one allocation, freed with VLIBPluginExit.
typedef struct _tag_VEXA_PLUGIN {
    int blInit;                 // 1 once the script list was built
    VLIBC_SZ_LIST *pScriptList; // script paths, in the order found
    VLIBC_SZ_HASH *pArgHash;    // named arguments: name to value
} VEXA_PLUGIN, *PVEXA_PLUGIN;

// A module type and the plug-in interface version the system offers it.
typedef struct _tag_VEXA_PLUGIN_MODULE {
    const char *szName;
    int major;
    int minor;
} VEXA_PLUGIN_MODULE;

// The module types; the last row has an empty name (major and minor -1).
extern const VEXA_PLUGIN_MODULE VEXAPluginModuleTable[];

// 0 with a new handle in *ppPlugin, -1.
int VLIBPluginInit(const char *szType, const char *szEvent, PVEXA_PLUGIN *ppPlugin);
// The scripts of the event in the search folders (a list of folders) whose
// version has the major and at most the minor given: 0 with a new handle, -1.
int VLIBPluginHandleInit(const char *szEvent, const VLIBC_SZ_LIST *pDirs, int major, int minor, PVEXA_PLUGIN *ppPlugin);
// One named argument, an environment variable of the scripts: 0 or -1.
int VLIBPluginSetArg(PVEXA_PLUGIN pPlugin, const char *szName, const char *szValue);
int VLIBPluginSetIntArg(PVEXA_PLUGIN pPlugin, const char *szName, int iValue);
// Runs the scripts for the stage (VEXA_PLUGIN_PRE or VEXA_PLUGIN_POST): 0 or -1.
int VLIBPluginAction(int stage, PVEXA_PLUGIN pPlugin);
// 1 when the handle's script list was built; 0 (also for no handle).
int VLIBPluginIsInit(PVEXA_PLUGIN pPlugin);
void VLIBPluginExit(PVEXA_PLUGIN pPlugin);
}

namespace services {

// True when no search folder holds a folder of the event (and the module
// type is known): every handle of the event then opens with no script, so
// that an operation of many items can leave the plug-ins out for all of
// them. Keeps the caller's error code.
bool PluginEventHasNoFolder(const char *szType, const char *szEvent);

} // namespace services
