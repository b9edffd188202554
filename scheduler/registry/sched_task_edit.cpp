// A changed task stored by its backend, between the "task_edit" plug-ins'
// PRE and POST stages.
#include <cstdlib>

#include "registry_int.h"
#include "task/task_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskEdit(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    return TaskSaves::One(pTask, SaveAction::Edit);
}

namespace scheduler::internal {

TaskEditStage::~TaskEditStage()
{
    if (stored) {
        VEXASchedTaskFree(stored);
    }
}

bool TaskEditBegin(VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage, TaskEditStage *pStage, bool plugins)
{
    // Cleared as its readers see a zero-filled record, not all 35 KB: a run
    // of saves edits hundreds of tasks.
    pStage->stored = static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK)));
    if (!pStage->stored) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        return false;
    }
    TaskClear(pStage->stored);
    if (TaskGetById(pTask->id, pStage->stored, pImage) != 0) {
        VLIBC_LOG("get task failed. id:[%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return false;
    }
    if (!plugins) {
        pStage->opened = true;
        return true;
    }
    // Without the plug-ins the task stays as it is: a script that must
    // see every change would otherwise miss this one.
    pStage->opened = VEXASchedTaskPluginInit(&pStage->ctx, VEXA_SCHED_PLUGIN_EDIT, pStage->stored, pTask) == 0;
    if (pStage->opened && VEXASchedTaskPluginExec(VEXA_PLUGIN_PRE, &pStage->ctx) < 0) {
        VLIBC_LOG("Fail to execute task plugin (PRE)");
    }
    return true;
}

void TaskEditEnd(TaskEditStage *pStage, int result)
{
    pStage->ctx.result = result;
    if (VEXASchedTaskPluginExec(VEXA_PLUGIN_POST, &pStage->ctx) < 0) {
        VLIBC_LOG("Fail to execute task plugin (POST)");
    }
    VEXASchedTaskPluginExit(&pStage->ctx);
}

} // namespace scheduler::internal
