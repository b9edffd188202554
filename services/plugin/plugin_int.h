// What the plug-in functions share: keeping the caller's error code, the
// check that a script is root's alone, the version query and the search for
// the scripts of an event.
#pragma once

#include <string>
#include <string_view>

#include "vexa/plugin.h"
#include "vlibc/rewrite.h"

namespace services::internal {

// The search folders, in the order their scripts run.
inline constexpr const char *kPluginSearchDirs[] = {"/usr/libexec", "/usr/local/libexec"};
// The longest path of an event folder or a script, its NUL included.
inline constexpr size_t kPluginPathBytes = 4096;

// The row of the module type; NULL when there is none.
const VEXA_PLUGIN_MODULE *PluginModule(const char *szType);

// The only environment variable of the scripts besides their arguments.
inline constexpr const char *kPluginPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/vexa/sbin:/usr/vexa/bin:/usr/local/sbin:/usr/local/bin";

// Remembers the caller's error code and, when the plug-in's own work
// changed it, sets it back at the end of the scope (recorded at the place
// given), so that a plug-in never replaces the caller's error.
class PluginErrorKeep {
public:
    explicit PluginErrorKeep(vlibc::Where where);
    ~PluginErrorKeep();
    PluginErrorKeep(const PluginErrorKeep &) = delete;
    PluginErrorKeep &operator=(const PluginErrorKeep &) = delete;

private:
    int code_;
    vlibc::Where where_;
};

// A script runs as root with the caller's named arguments: it must be a
// regular file that only root can change, in a folder that only root can
// change. 0, or -1 with the error recorded (VEXA_ERR_PLUGIN_NOT_SCRIPT, VEXA_ERR_PLUGIN_UNSAFE).
int PluginScriptCheck(const std::string &path);

// The version a script states on the first line of its answer to
// "--sdk-mod-ver" (blanks and one pair of double quotes around it): true
// when "<major>.<minor>" was read.
bool PluginVersionParse(std::string_view firstLine, int *pMajor, int *pMinor);

// Appends to the handle's list every script of the event in the folders of
// the list whose version fits: 0, or -1.
int PluginEnum(const char *szEvent, const VLIBC_SZ_LIST *pDirs, int major, int minor, PVEXA_PLUGIN pPlugin);

} // namespace services::internal
