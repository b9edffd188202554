// The flag setters: only a value of 1 sets a flag.
#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

// Generates the flag setters from one macro: each checks the task pointer, stores the flag and
// returns 0. The argument is compared with 1 instead of being tested for non-zero, so 1 stores 1,
// while 2 or -1 stores 0 and clears a flag that was set. A NULL task gives -1 before the field is
// touched.
#define SCHED_FLAG_SETTER(fn, field)                                                                                   \
    int fn(VEXA_SCHED_TASK *pTask, int value)                                                                          \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(((void *)0) != pTask, -1);                                                                     \
        pTask->field = (1 == value) ? 1 : 0;                                                                           \
        return 0;                                                                                                      \
    }

// The second argument is pasted in as the member name, so a misspelt field fails to compile.
SCHED_FLAG_SETTER(VEXASchedTaskSetListable, listable)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanEditName, canEditName)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanEditOwner, canEditOwner)
SCHED_FLAG_SETTER(VEXASchedTaskSetSimpleEditForm, simpleEditForm)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanRunAppSameTime, canRunAppSameTime)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanRunTaskSameTime, canRunTaskSameTime)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanRunFromUI, canRunFromUI)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanDeleteFromUI, canDeleteFromUI)
SCHED_FLAG_SETTER(VEXASchedTaskSetCanEditFromUI, canEditFromUI)
