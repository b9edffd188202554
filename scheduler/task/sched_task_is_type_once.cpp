// The type getters.
#include <cstddef>

#include "vexa/vexaschedgetter.h"
#include "vlibc/log.h"

// The type is compared for equality with one value, so a weekly task gives 1 from the weekly
// getter and 0 from the daily one, although both may run today. As with the flags, the return
// value is only the status.
#define SCHED_TYPE_GETTER(fn, value)                                                                                   \
    int fn(int *pVal, const VEXA_SCHED_TASK *pTask)                                                                    \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(NULL != pTask, -1);                                                                            \
        VLIBC_CHECK_ARG(((void *)0) != pVal, -1);                                                                      \
        *pVal = (pTask->type == (value)) ? 1 : 0;                                                                      \
        return 0;                                                                                                      \
    }

// A type field that holds none of these values reads 0 from each getter here, while the next
// trigger time treats such a task as daily.
SCHED_TYPE_GETTER(VEXASchedTaskIsTypeOnce, VEXA_SCHED_TYPE_ONCE)
SCHED_TYPE_GETTER(VEXASchedTaskIsTypeDaily, VEXA_SCHED_TYPE_DAILY)
SCHED_TYPE_GETTER(VEXASchedTaskIsTypeWeekly, VEXA_SCHED_TYPE_WEEKLY)
SCHED_TYPE_GETTER(VEXASchedTaskIsTypeMonthly, VEXA_SCHED_TYPE_MONTHLY)
SCHED_TYPE_GETTER(VEXASchedTaskIsTypeYearly, VEXA_SCHED_TYPE_YEARLY)
