/*
 * Saves one task by creating or editing it, as its id tells, and turns a negative result into -1
 * with a log line that names the kind of save.
 */
#include "registry_int.h"
#include "vlibc/log.h"

int VEXASchedTaskSave(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    // Decided before the call, because a successful create replaces the new-task id.
    const bool created = pTask->id == VEXA_SCHED_TASK_NEW_ID;
    if ((created ? VEXASchedTaskCreate(pTask) : VEXASchedTaskEdit(pTask)) < 0) {
        scheduler::internal::TaskSaveFailed(pTask->id, created);
        return -1;
    }
    return 0;
}

namespace scheduler::internal {

void TaskSaveFailed(int32_t id, bool created)
{
    if (created) {
        VLIBC_LOG("Add task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    } else {
        VLIBC_LOG("Set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
    }
}

} // namespace scheduler::internal
