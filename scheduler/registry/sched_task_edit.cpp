// A changed task stored by its backend, between the "task_edit" plug-ins'
// PRE and POST stages.
#include <cstdlib>

#include "registry_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskEdit(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    vlibc::UniqueMalloc<VEXA_SCHED_TASK> stored(
        static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
    if (!stored) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VEXASchedTaskGetByID(pTask->id, stored.get()) != 0) {
        VLIBC_LOG("get task failed. id:[%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return -1;
    }
    // Without the plug-ins the task stays as it is: a script that must see
    // every change would otherwise miss this one.
    VEXA_SCHED_TASK_PLUGIN ctx{};
    int result = -1;
    if (VEXASchedTaskPluginInit(&ctx, VEXA_SCHED_PLUGIN_EDIT, stored.get(), pTask) == 0) {
        if (VEXASchedTaskPluginExec(VEXA_PLUGIN_PRE, &ctx) < 0) {
            VLIBC_LOG("Fail to execute task plugin (PRE)");
        }
        result = BackendCall(BackendAction::Edit, pTask);
    }
    ctx.result = result;
    if (VEXASchedTaskPluginExec(VEXA_PLUGIN_POST, &ctx) < 0) {
        VLIBC_LOG("Fail to execute task plugin (POST)");
    }
    VEXASchedTaskPluginExit(&ctx);
    return result;
}
