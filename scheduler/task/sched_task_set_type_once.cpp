// The type setters.
#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

// Generates one setter for each schedule type, with the type fixed in the macro call, so a caller
// has no number to pass and cannot store another one here. Only the type field changes: dates,
// times and the week string keep their values and are set by their own setters, before or after
// this.
#define SCHED_TYPE_SETTER(fn, value)                                                                                   \
    int fn(VEXA_SCHED_TASK *pTask)                                                                                     \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(((void *)0) != pTask, -1);                                                                     \
        pTask->type = (value);                                                                                         \
        return 0;                                                                                                      \
    }

// The value is put in parentheses in the macro, so an expression would also be assigned whole.
SCHED_TYPE_SETTER(VEXASchedTaskSetTypeOnce, VEXA_SCHED_TYPE_ONCE)
SCHED_TYPE_SETTER(VEXASchedTaskSetTypeDaily, VEXA_SCHED_TYPE_DAILY)
SCHED_TYPE_SETTER(VEXASchedTaskSetTypeWeekly, VEXA_SCHED_TYPE_WEEKLY)
SCHED_TYPE_SETTER(VEXASchedTaskSetTypeMonthly, VEXA_SCHED_TYPE_MONTHLY)
SCHED_TYPE_SETTER(VEXASchedTaskSetTypeYearly, VEXA_SCHED_TYPE_YEARLY)
