/*
 * Frees a single task and does not follow its next pointer.
 */
#include <cstddef>
#include <cstdlib>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

int VEXASchedTaskFree(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(NULL != pTask, -1);

    std::free(pTask);
    return 0;
}
