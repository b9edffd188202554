/*
 * Reports through *pVal whether a task's state is exactly enabled; disabled and NotExisted both
 * give 0.
 */
#include <cstddef>

#include "vexa/vexaschedgetter.h"
#include "vlibc/log.h"

int VEXASchedTaskIsEnabled(int *pVal, const VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(NULL != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != pVal, -1);

    *pVal = (pTask->state == VEXA_SCHED_STATE_ENABLED) ? 1 : 0;
    return 0;
}
