#include "backend_int.h"
#include "vlibc/log.h"

int VEXASchedTaskSave(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    if (pTask->id == VEXA_SCHED_TASK_NEW_ID) {
        if (VEXASchedTaskCreate(pTask) < 0) {
            VLIBC_LOG("Add task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (VEXASchedTaskEdit(pTask) < 0) {
        VLIBC_LOG("Set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
