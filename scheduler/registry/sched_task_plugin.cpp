// The plug-in context of a task operation: the scripts of "task_scheduler"
// see the stored and the new task as "ORG_" and "NEW_" arguments.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "registry_int.h"
#include "vlibc/log.h"

namespace {

// Every argument is formatted into 32 bytes, as the scripts have always
// received them.
constexpr size_t kArgSize = 32;

int SetArg(PVEXA_PLUGIN plugin, const std::string &name, const char *format, ...) __attribute__((format(printf, 3, 4)));

int SetArg(PVEXA_PLUGIN plugin, const std::string &name, const char *format, ...)
{
    char value[kArgSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(value, sizeof(value), format, args);
    va_end(args);
    return VLIBPluginSetArg(plugin, name.c_str(), value);
}

int SetTaskArgs(PVEXA_PLUGIN plugin, const char *prefix, const VEXA_SCHED_TASK &t)
{
    const std::string p(prefix);
    const bool ok =
        SetArg(plugin, p + "TASK_ID", "%ld", static_cast<long>(t.id)) == 0 &&
        SetArg(plugin, p + "BACKEND", "%ld", static_cast<long>(t.backend)) == 0 &&
        SetArg(plugin, p + "OWNER", "%u", t.owner) == 0 && SetArg(plugin, p + "NAME", "%s", t.name) == 0 &&
        SetArg(plugin, p + "STATE", "%d", t.state) == 0 && SetArg(plugin, p + "TYPE", "%d", t.type) == 0 &&
        SetArg(plugin, p + "APP", "%s", t.app) == 0 && SetArg(plugin, p + "YEAR", "%u", t.startYear) == 0 &&
        SetArg(plugin, p + "MONTH", "%u", t.startMonth) == 0 && SetArg(plugin, p + "DAY", "%u", t.startDay) == 0 &&
        SetArg(plugin, p + "HOUR", "%u", t.runHour) == 0 && SetArg(plugin, p + "MIN", "%u", t.runMin) == 0 &&
        SetArg(plugin, p + "REPEAT_HOUR", "%u", t.repeatHour) == 0 &&
        SetArg(plugin, p + "LAST_WORK_HOUR", "%u", t.lastWorkHour) == 0 &&
        SetArg(plugin, p + "WEEK", "%s", t.week) == 0;
    return ok ? 0 : -1;
}

} // namespace

int VEXASchedTaskPluginInit(VEXA_SCHED_TASK_PLUGIN *pCtx, const char *szAction, const VEXA_SCHED_TASK *pOrgTask,
                            const VEXA_SCHED_TASK *pNewTask)
{
    if (!pCtx || !szAction || (!pOrgTask && !pNewTask)) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    pCtx->pPlugin = nullptr;
    pCtx->result = 0;
    pCtx->pOrgTask = pOrgTask;
    pCtx->pNewTask = pNewTask;
    if (VLIBPluginInit(VEXA_SCHED_PLUGIN_TYPE, szAction, &pCtx->pPlugin) != 0) {
        VLIBC_LOG("Fail to do plugin init" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int VEXASchedTaskPluginExec(int stage, VEXA_SCHED_TASK_PLUGIN *pCtx)
{
    if (!pCtx || !VLIBPluginIsInit(pCtx->pPlugin)) {
        return -1;
    }
    if (!pCtx->pOrgTask && !pCtx->pNewTask) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Without a script the stage has nothing to run: the process that
    // would run none is not started for every task saved, and the
    // arguments that no script would see are not made either.
    if (pCtx->pPlugin->pScriptList && pCtx->pPlugin->pScriptList->count == 0) {
        return 0;
    }
    if (SetArg(pCtx->pPlugin, "RESULT", "%d", pCtx->result) != 0) {
        return -1;
    }
    if (pCtx->pOrgTask && SetTaskArgs(pCtx->pPlugin, "ORG_", *pCtx->pOrgTask) != 0) {
        return -1;
    }
    if (pCtx->pNewTask && SetTaskArgs(pCtx->pPlugin, "NEW_", *pCtx->pNewTask) != 0) {
        return -1;
    }
    return VLIBPluginAction(stage, pCtx->pPlugin);
}

int VEXASchedTaskPluginExit(VEXA_SCHED_TASK_PLUGIN *pCtx)
{
    if (!pCtx) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT);
        return -1;
    }
    VLIBPluginExit(pCtx->pPlugin);
    pCtx->pPlugin = nullptr;
    return 0;
}
