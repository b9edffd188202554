#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

int VEXASchedTaskSetEnabled(VEXA_SCHED_TASK *pTask, int value)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    // Only 1 enables: the state can hold nothing but a value of its
    // enumeration, so the task can always be written and read back.
    pTask->state = (1 == value) ? VEXA_SCHED_STATE_ENABLED : VEXA_SCHED_STATE_DISABLED;
    return 0;
}
