// The number setters; the values are taken as given.
#include <stdint.h>

#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

// Generates the number setters from one macro: each checks the task pointer and copies the value
// into its field unchanged. No range is applied, so a start month of 13 is stored and returns 0; a
// result of 0 says only that the task was not NULL.
#define SCHED_NUMBER_SETTER(fn, type, field)                                                                           \
    int fn(VEXA_SCHED_TASK *pTask, type value)                                                                         \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(((void *)0) != pTask, -1);                                                                     \
        pTask->field = value;                                                                                          \
        return 0;                                                                                                      \
    }

// The second argument is the parameter's type and decides how a negative number arrives: -1 passed
// to a uint32_t setter is stored from 4294967295, while the int32_t ones receive it as -1.
SCHED_NUMBER_SETTER(VEXASchedTaskSetOwner, uint32_t, owner)
SCHED_NUMBER_SETTER(VEXASchedTaskSetStartYear, uint32_t, startYear)
SCHED_NUMBER_SETTER(VEXASchedTaskSetStartMonth, uint32_t, startMonth)
SCHED_NUMBER_SETTER(VEXASchedTaskSetStartDay, uint32_t, startDay)
SCHED_NUMBER_SETTER(VEXASchedTaskSetRunHour, uint32_t, runHour)
SCHED_NUMBER_SETTER(VEXASchedTaskSetRunMin, uint32_t, runMin)
SCHED_NUMBER_SETTER(VEXASchedTaskSetRepeatHour, uint32_t, repeatHour)
SCHED_NUMBER_SETTER(VEXASchedTaskSetLastWorkHour, uint32_t, lastWorkHour)
SCHED_NUMBER_SETTER(VEXASchedTaskSetID, int32_t, id)
SCHED_NUMBER_SETTER(VEXASchedTaskSetBackend, int32_t, backend)
