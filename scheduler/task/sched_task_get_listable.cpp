// The flag getters: 1 only for a flag that holds 1.
#include <cstddef>

#include "vexa/vexaschedgetter.h"
#include "vlibc/log.h"

// The answer goes to *pVal and the return value is only the status, so a caller must not read the
// return value as the flag. The stored flags are parsed as plain integers, so other numbers can be
// in the field: "7x" loads as 7 and reads here as 0.
#define SCHED_FLAG_GETTER(fn, field)                                                                                   \
    int fn(int *pVal, const VEXA_SCHED_TASK *pTask)                                                                    \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(NULL != pTask, -1);                                                                            \
        VLIBC_CHECK_ARG(((void *)0) != pVal, -1);                                                                      \
        *pVal = (1 == pTask->field) ? 1 : 0;                                                                           \
        return 0;                                                                                                      \
    }

// Each line expands to a whole function, so none ends in a semicolon. When the keys are missing
// from a task's section, the table's defaults make simpleEditForm and canRunTaskSameTime read 0
// and the other flags 1.
SCHED_FLAG_GETTER(VEXASchedTaskGetListable, listable)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanEditName, canEditName)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanEditOwner, canEditOwner)
SCHED_FLAG_GETTER(VEXASchedTaskGetSimpleEditForm, simpleEditForm)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanRunAppSameTime, canRunAppSameTime)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanRunTaskSameTime, canRunTaskSameTime)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanRunFromUI, canRunFromUI)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanDeleteFromUI, canDeleteFromUI)
SCHED_FLAG_GETTER(VEXASchedTaskGetCanEditFromUI, canEditFromUI)
