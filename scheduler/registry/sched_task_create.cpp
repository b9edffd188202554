// A new task stored by its backend; the "task_create" plug-ins then see it.
#include "registry_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskCreate(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    if (VEXASchedBackendInit() != 0) {
        VLIBC_LOG("Init backend failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const int result = BackendCall(BackendAction::Create, pTask);
    TaskCreatePost(pTask, result);
    return result;
}

namespace scheduler::internal {

void TaskCreatePost(VEXA_SCHED_TASK *pTask, int result)
{
    // Creation has no PRE stage: the scripts learn of the new task, and of
    // a failed creation through RESULT.
    VEXA_SCHED_TASK_PLUGIN ctx{};
    VEXASchedTaskPluginInit(&ctx, VEXA_SCHED_PLUGIN_CREATE, nullptr, pTask);
    ctx.result = result;
    if (VEXASchedTaskPluginExec(VEXA_PLUGIN_POST, &ctx) < 0) {
        VLIBC_LOG("Fail to execute task plugin (POST)");
    }
    VEXASchedTaskPluginExit(&ctx);
}

} // namespace scheduler::internal
