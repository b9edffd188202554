// The number getters.
#include <cstddef>
#include <stdint.h>

#include "vexa/vexaschedgetter.h"
#include "vlibc/log.h"

// The number is handed out as it stands, with no range check: an hour stored as 99 passes the
// converter and comes back as 99. The type given must match the field's sign, or large values
// would change their meaning on the way.
#define SCHED_NUMBER_GETTER(fn, type, field)                                                                           \
    int fn(type *pVal, const VEXA_SCHED_TASK *pTask)                                                                   \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(NULL != pTask, -1);                                                                            \
        VLIBC_CHECK_ARG(((void *)0) != pVal, -1);                                                                      \
        *pVal = pTask->field;                                                                                          \
        return 0;                                                                                                      \
    }

// The uint32_t fields are the Unsigned rows of the parameter table, id and backend the Signed
// ones. Both of these have -1 as their table default, so -1 in *pVal is a value and not a failure;
// only the return value tells the two apart.
SCHED_NUMBER_GETTER(VEXASchedTaskGetOwner, uint32_t, owner)
SCHED_NUMBER_GETTER(VEXASchedTaskGetStartYear, uint32_t, startYear)
SCHED_NUMBER_GETTER(VEXASchedTaskGetStartMonth, uint32_t, startMonth)
SCHED_NUMBER_GETTER(VEXASchedTaskGetStartDay, uint32_t, startDay)
SCHED_NUMBER_GETTER(VEXASchedTaskGetRunHour, uint32_t, runHour)
SCHED_NUMBER_GETTER(VEXASchedTaskGetRunMin, uint32_t, runMin)
SCHED_NUMBER_GETTER(VEXASchedTaskGetRepeatHour, uint32_t, repeatHour)
SCHED_NUMBER_GETTER(VEXASchedTaskGetLastWorkHour, uint32_t, lastWorkHour)
SCHED_NUMBER_GETTER(VEXASchedTaskGetID, int32_t, id)
SCHED_NUMBER_GETTER(VEXASchedTaskGetBackend, int32_t, backend)
