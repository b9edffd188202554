// Runs the scripts of a handle for one stage. A child process gets a clean
// environment (the fixed PATH and the named arguments) and runs the scripts
// one after the other; the caller waits for it, so that nothing of its own
// environment, and none of its named locks, reaches a script.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "plugin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

using namespace services::internal;

namespace {

// The scripts' processes: streams on "/dev/null", the caller's named locks
// let go, a session of their own, "/" as working folder; the environment is
// the one the child built.
constexpr int kScriptForkFlags = VLIBC_FORK_NULL_STDIO | VLIBC_FORK_UNLOCK | VLIBC_FORK_CHDIR_ROOT | VLIBC_FORK_SETSID;

// The child's environment: PATH, then the named arguments in the table's
// slot order. False when any of it cannot be set.
bool CleanEnvironment(const VLIBC_SZ_HASH *pArgs)
{
    if (clearenv() != 0 || setenv("PATH", kPluginPath, 1) != 0) {
        return false;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!names || VLIBCSzHashEnumKey(pArgs, names.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < names.get()->count; ++i) {
        const char *name = VLIBCSzListGet(names.get(), i);
        const char *value = VLIBCSzHashGetValue(pArgs, name);
        if (!value || setenv(name, value, 1) != 0) {
            return false;
        }
    }
    return true;
}

// In the child: every script of the list in turn. A script's own exit
// status is its own affair; one that cannot run is logged and passed over.
[[noreturn]] void RunScripts(int stage, const VEXA_PLUGIN &plugin)
{
    if (!CleanEnvironment(plugin.pArgHash)) {
        _exit(1);
    }
    const char *argument = stage == VEXA_PLUGIN_PRE ? "--pre" : "--post";
    for (int i = 0; i < plugin.pScriptList->count; ++i) {
        const char *script = VLIBCSzListGet(plugin.pScriptList, i);
        if (!script) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            continue;
        }
        // The list was made when the handle was opened: the script may have
        // gone or changed hands since.
        if (PluginScriptCheck(script) != 0) {
            continue;
        }
        vlibc::ToolRun how;
        how.forkFlags = kScriptForkFlags;
        if (vlibc::RunTool({script, argument}, how) < 0) {
            VLIBC_ERR(VLIBC_ERR_EXEC);
            VLIBC_LOG("Fail to execute service plugin script (%s %d) " VLIBC_ERR_SUFFIX, script, stage, VLIBC_ERR_ARGS);
        }
    }
    _exit(0);
}

} // namespace

int VLIBPluginAction(int stage, PVEXA_PLUGIN pPlugin)
{
    PluginErrorKeep keep(VLIBC_HERE);
    VLIBC_CHECK_ARG(VEXA_PLUGIN_PRE == stage || VEXA_PLUGIN_POST == stage, -1);
    if (!VLIBPluginIsInit(pPlugin)) {
        return 0;
    }

    const int pid = VLIBCProcFork();
    if (pid == 0) {
        RunScripts(stage, *pPlugin);
    }
    if (pid < 0) {
        VLIBC_ERR(VLIBC_ERR_FORK);
        VLIBC_LOG("Plugin action Failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("Plugin action Failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
