// The network-service switch: the daemons a network change concerns are
// switched in one place, one process at a time, and the "service" plug-in
// scripts hear of a change before and after.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "netservice_int.h"
#include "plugin/plugin_int.h"
#include "service/service_int.h"
#include "vexa/service.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"
#include "vlibc/tool.h"

using namespace services::internal;

namespace {

constexpr int kSrvmgrLockTimeoutSec = 5;
constexpr const char *kLogScript = "/usr/vexa/etc/rc.d/S23vexalogd.sh";

// A daemon script with its command word: the exit status, or -1 when the
// script is not there to run (so that a missing daemon is never reported
// as switched).
int RunScript(const char *szScript, const char *szArg)
{
    struct stat st;
    if (stat(szScript, &st) != 0 || !S_ISREG(st.st_mode) || access(szScript, X_OK) != 0) {
        VLIBC_LOG("no script [%s] to run with [%s]", szScript, szArg);
        return -1;
    }
    return vlibc::RunTool({szScript, szArg});
}

const char *ActionWord(int action)
{
    switch (action) {
    case VEXA_NET_SERVICE_STOP:
        return "stop";
    case VEXA_NET_SERVICE_START:
        return "start";
    case VEXA_NET_SERVICE_RESTART:
        return "restart";
    default:
        return nullptr;
    }
}

// The database, the indexer that feeds it and the log daemon that writes
// into it, switched in the order they need each other. They are paused by
// reason, so that a pause of the same services for another reason (a
// domain join, say) is not undone here.
enum class DatabaseOp { Resume, Pause, Restart, LogScript };

struct DatabaseStep {
    DatabaseOp op;
    const char *what; // the service, or the log script's word
    int done;         // the result bit when the step succeeds
};

constexpr DatabaseStep kDatabaseStart[] = {
    {DatabaseOp::Resume, "pgsql", VEXA_NET_SERVICE_DONE_PGSQL},
    {DatabaseOp::LogScript, "start", VEXA_NET_SERVICE_DONE_LOG},
    {DatabaseOp::Resume, "vexaindexd", VEXA_NET_SERVICE_DONE_INDEXER},
};
constexpr DatabaseStep kDatabaseStop[] = {
    {DatabaseOp::Pause, "vexaindexd", VEXA_NET_SERVICE_DONE_INDEXER},
    {DatabaseOp::LogScript, "stop", VEXA_NET_SERVICE_DONE_LOG},
    {DatabaseOp::Pause, "pgsql", VEXA_NET_SERVICE_DONE_PGSQL},
};
constexpr DatabaseStep kDatabaseRestart[] = {
    {DatabaseOp::Pause, "vexaindexd", 0},
    {DatabaseOp::LogScript, "stop", 0},
    {DatabaseOp::Restart, "pgsql", VEXA_NET_SERVICE_DONE_PGSQL},
    {DatabaseOp::LogScript, "start", VEXA_NET_SERVICE_DONE_LOG},
    {DatabaseOp::Resume, "vexaindexd", VEXA_NET_SERVICE_DONE_INDEXER},
};

bool DatabaseStepRun(const DatabaseStep &step)
{
    switch (step.op) {
    case DatabaseOp::Resume:
        return VLIBServiceResumeByReason(step.what, kNetServiceReason) == 0;
    case DatabaseOp::Pause:
        return VLIBServicePauseByReason(step.what, kNetServiceReason) == 0;
    case DatabaseOp::Restart:
        return VLIBServiceRestart(step.what) == 0;
    case DatabaseOp::LogScript:
        return RunScript(kLogScript, step.what) >= 0;
    }
    return false;
}

template <size_t N> int DatabaseSteps(const DatabaseStep (&steps)[N])
{
    int done = 0;
    for (const DatabaseStep &step : steps) {
        if (DatabaseStepRun(step)) {
            done |= step.done;
        }
    }
    return done;
}

int Database(unsigned int, int action)
{
    switch (action) {
    case VEXA_NET_SERVICE_START:
        return DatabaseSteps(kDatabaseStart);
    case VEXA_NET_SERVICE_STOP:
        return DatabaseSteps(kDatabaseStop);
    default: // restart and reload
        return DatabaseSteps(kDatabaseRestart);
    }
}

int WebSystemRule(unsigned int mask, int action)
{
    return !(mask & VEXA_NET_SERVICE_DATABASE) && (action == VEXA_NET_SERVICE_STOP || action == VEXA_NET_SERVICE_START)
               ? VEXA_NET_SERVICE_DONE_WEB_SYSTEM_RULE
               : 0;
}

int Recovery(unsigned int, int action)
{
    if (action == VEXA_NET_SERVICE_STOP) {
        unlink("/tmp/do_recover.chk");
        unlink("/tmp/do_recover_status.chk");
    }
    return 0;
}

// One daemon of the mask: a step of its own, or its scripts run with the
// action's word. A reload is a command word of the script, a signal
// through a pid file, or nothing.
struct Daemon {
    unsigned int bit = {};
    int (*step)(unsigned int mask, int action) = {};
    const char *scripts[2] = {};
    const char *reloadArg = {};
    const char *reloadPidFile = {};
    int reloadSignal = {};
    int done = {};
    bool needExitZero = {}; // done only when a script exits 0, not merely runs
};

#define RC(name) "/usr/vexa/etc/rc.d/" name

constexpr Daemon kDaemons[] = {
    {.bit = VEXA_NET_SERVICE_DATABASE, .step = Database},
    {.bit = VEXA_NET_SERVICE_WEB_SYSTEM,
     .scripts = {RC("S97apache-sys.sh")},
     .reloadPidFile = "/run/httpd/httpd-sys.pid",
     .reloadSignal = SIGUSR1,
     .done = VEXA_NET_SERVICE_DONE_WEB_SYSTEM},
    {.bit = VEXA_NET_SERVICE_WEB_SYSTEM_RULE, .step = WebSystemRule},
    {.bit = VEXA_NET_SERVICE_PRINTING,
     .scripts = {RC("S55cupsd.sh"), RC("S56gcpd.sh")},
     .reloadArg = "reload",
     .done = VEXA_NET_SERVICE_DONE_PRINTING,
     .needExitZero = true},
    {.bit = VEXA_NET_SERVICE_RECOVERY, .step = Recovery},
    {.bit = VEXA_NET_SERVICE_RELAY,
     .scripts = {RC("S13vexarelayd.sh")},
     .reloadArg = "hup",
     .done = VEXA_NET_SERVICE_DONE_RELAY},
    {.bit = VEXA_NET_SERVICE_LOG,
     .scripts = {RC("S23vexalogd.sh")},
     .done = VEXA_NET_SERVICE_DONE_LOG,
     .needExitZero = true},
    {.bit = VEXA_NET_SERVICE_ISCSI, .scripts = {RC("S78iscsitrg.sh")}, .done = VEXA_NET_SERVICE_DONE_ISCSI},
    {.bit = VEXA_NET_SERVICE_LDAP, .scripts = {RC("S11nslcd.sh")}, .done = VEXA_NET_SERVICE_DONE_LDAP},
    {.bit = VEXA_NET_SERVICE_PPPOE_RELAY,
     .scripts = {RC("S98pppoerelay.sh")},
     .done = VEXA_NET_SERVICE_DONE_PPPOE_RELAY},
};
#undef RC

int ScriptDaemon(const Daemon &daemon, int action)
{
    const char *word = ActionWord(action);
    if (action == VEXA_NET_SERVICE_RELOAD) {
        if (daemon.reloadPidFile) {
            return VLIBCProcSignalByPidFile(daemon.reloadPidFile, daemon.reloadSignal) >= 0 ? daemon.done : 0;
        }
        word = daemon.reloadArg;
    }
    if (!word) {
        return 0;
    }
    bool done = false;
    for (const char *script : daemon.scripts) {
        if (!script) {
            continue;
        }
        const int status = RunScript(script, word);
        done |= daemon.needExitZero ? status == 0 : status >= 0;
    }
    return done ? daemon.done : 0;
}

// The sensitivity of the services to restart for the changes.
int Sensitivity(int changeBits)
{
    int sensitivity = 0;
    if (changeBits & VEXA_NET_SERVICE_CHANGE_IP) {
        sensitivity |= VEXA_SERVICE_KIND_IP_SENSITIVE;
    }
    if (changeBits & VEXA_NET_SERVICE_CHANGE_HOSTNAME) {
        sensitivity |= VEXA_SERVICE_KIND_HOSTNAME_SENSITIVE;
    }
    if (changeBits & VEXA_NET_SERVICE_CHANGE_MTU) {
        sensitivity |= VEXA_SERVICE_KIND_MTU_SENSITIVE;
    }
    return sensitivity;
}

unsigned int ChangeDaemons(int changeBits)
{
    unsigned int mask = 0;
    if (changeBits & VEXA_NET_SERVICE_CHANGE_IP) {
        mask |= VEXA_NET_SERVICE_IP_DAEMONS;
    }
    if (changeBits & VEXA_NET_SERVICE_CHANGE_HOSTNAME) {
        mask |= VEXA_NET_SERVICE_HOSTNAME_DAEMONS;
    }
    if (changeBits & VEXA_NET_SERVICE_CHANGE_MTU) {
        mask |= VEXA_NET_SERVICE_MTU_DAEMONS;
    }
    return mask;
}

} // namespace

int VLIBNetService(unsigned int mask, int action, const VEXA_NET_SERVICE_CHANGE *pChange)
{
    const int changeBits = pChange ? pChange->eType : 0;
    if ((mask == 0 && changeBits == 0) || action < VEXA_NET_SERVICE_STOP || action > VEXA_NET_SERVICE_RELOAD) {
        VLIBC_LOG_FN(" bad parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (changeBits != 0 && action != VEXA_NET_SERVICE_RESTART) {
        VLIBC_LOG("Error! Only support ACTION_RESTART by eType");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCFileLock(VLIBC_LOCK_SRVMGR | VLIBC_LOCK_EX, kSrvmgrLockTimeoutSec) != 0) {
        VLIBC_LOG_FN("lock failed");
        return -1;
    }

    NetServicePluginRecord record{.pPlugin = nullptr, .changeBits = changeBits, .action = action, .result = 0};
    if (pChange) {
        if (VLIBPluginInit("service", "service", &record.pPlugin) != 0) {
            VLIBC_LOG("Fail to do plugin init" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            VLIBCFileUnlock(VLIBC_LOCK_SRVMGR);
            return -1;
        }
        if (NetServicePluginRun(VEXA_PLUGIN_PRE, &record) != 0) {
            VLIBC_LOG("Fail to execute service plugin (PRE)");
        }
        mask |= ChangeDaemons(changeBits);
        if (const int sensitivity = Sensitivity(changeBits);
            sensitivity && NetServiceSensitiveRestart(sensitivity) != 0) {
            VLIBC_LOG("Fail to restart the services sensitive to the change [%d]", changeBits);
        }
    }

    int result = 0;
    for (const Daemon &daemon : kDaemons) {
        if (mask & daemon.bit) {
            result |= daemon.step ? daemon.step(mask, action) : ScriptDaemon(daemon, action);
        }
    }
    VLIBCFileUnlock(VLIBC_LOCK_SRVMGR);

    if (pChange) {
        // The scripts' failures are theirs: the caller's error code is
        // what it was before them.
        PluginErrorKeep keep(VLIBC_HERE);
        record.result = result;
        if (NetServicePluginRun(VEXA_PLUGIN_POST, &record) != 0) {
            VLIBC_LOG("Fail to execute service plugin (POST)");
        }
        VLIBPluginExit(record.pPlugin);
    }
    return result;
}
