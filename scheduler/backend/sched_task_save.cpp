/*
 * Saves a task by creating it when it carries the new-task id and editing it otherwise; any
 * negative result becomes one log line and -1.
 */
#include "backend_int.h"
#include "vlibc/log.h"

int VEXASchedTaskSave(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    const bool created = pTask->id == VEXA_SCHED_TASK_NEW_ID;
    if ((created ? VEXASchedTaskCreate(pTask) : VEXASchedTaskEdit(pTask)) < 0) {
        scheduler::internal::TaskSaveFailed(pTask, created);
        return -1;
    }
    return 0;
}

namespace scheduler::internal {

void TaskSaveFailed(const VEXA_SCHED_TASK *pTask, bool created)
{
    if (created) {
        VLIBC_LOG("Add task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    } else {
        // Only a failed edit names an id in its log line.
        VLIBC_LOG("Set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
    }
}

} // namespace scheduler::internal
