// Runs the scripts of a handle for one stage. A child process gets a clean
// environment (the fixed PATH and the named arguments) and runs the scripts
// one after the other; the caller waits for it, so that nothing of its own
// environment, and none of its named locks, reaches a script.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

using namespace services::internal;

extern char **environ;

namespace {

// The scripts' processes: streams on "/dev/null", the caller's named locks
// let go, a session of their own, "/" as working folder; the environment is
// the one the child built.
constexpr int kScriptForkFlags = VLIBC_FORK_NULL_STDIO | VLIBC_FORK_UNLOCK | VLIBC_FORK_CHDIR_ROOT | VLIBC_FORK_SETSID;

// The scripts' environment: PATH, then the named arguments in the table's
// slot order, each set as setenv would set it over what is there (a name
// already present keeps its place and takes the new value). It is made
// before the fork and the child only points its environment at it: a child
// that made it itself would write to the caller's heap, and each page it
// wrote would be copied for it.
class ScriptEnvironment {
public:
    // False when any of it cannot be set (the child then ends with 1).
    bool Make(const VLIBC_SZ_HASH *pArgs)
    {
        if (!Set("PATH", kPluginPath)) {
            return false;
        }
        vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
        if (!names || VLIBCSzHashEnumKey(pArgs, names.ptr()) < 0) {
            return false;
        }
        for (int i = 0; i < names.get()->count; ++i) {
            const char *name = VLIBCSzListGet(names.get(), i);
            if (!Set(name, VLIBCSzHashGetValue(pArgs, name))) {
                return false;
            }
        }
        pointers_.reserve(entries_.size() + 1);
        for (std::string &entry : entries_) {
            pointers_.push_back(entry.data());
        }
        pointers_.push_back(nullptr);
        return true;
    }

    char **Pointers() { return pointers_.data(); }

private:
    // setenv's refusals: no name, a name with "=" in it, no value.
    bool Set(const char *szName, const char *szValue)
    {
        if (!szName || !*szName || std::strchr(szName, '=') || !szValue) {
            return false;
        }
        const size_t cbName = std::strlen(szName);
        std::string entry = std::string(szName) + "=" + szValue;
        for (std::string &present : entries_) {
            if (present.compare(0, cbName + 1, entry, 0, cbName + 1) == 0) {
                present = std::move(entry);
                return true;
            }
        }
        entries_.push_back(std::move(entry));
        return true;
    }

    std::vector<std::string> entries_;
    std::vector<char *> pointers_;
};

// In the child: every script of the list in turn. A script's own exit
// status is its own affair; one that cannot run is logged and passed over.
[[noreturn]] void RunScripts(int stage, const VEXA_PLUGIN &plugin, ScriptEnvironment *pEnvironment)
{
    if (!pEnvironment) {
        _exit(1);
    }
    environ = pEnvironment->Pointers();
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

    ScriptEnvironment environment;
    const bool made = environment.Make(pPlugin->pArgHash);
    const int pid = VLIBCProcFork();
    if (pid == 0) {
        RunScripts(stage, *pPlugin, made ? &environment : nullptr);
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
