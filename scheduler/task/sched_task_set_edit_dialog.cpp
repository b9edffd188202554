// The text setters: a text longer than its field is cut, except the
// command, which is refused whole (a cut command line would run another
// command than the one asked for).
#include <cstring>

#include "task_int.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

#define SCHED_TEXT_SETTER(fn, field)                                                                                   \
    int fn(VEXA_SCHED_TASK *pTask, const char *szVal)                                                                  \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(((void *)0) != pTask, -1);                                                                     \
        VLIBC_CHECK_ARG(((void *)0) != szVal, -1);                                                                     \
        TextFieldSet(pTask->field, sizeof(pTask->field), szVal);                                                       \
        return 0;                                                                                                      \
    }

SCHED_TEXT_SETTER(VEXASchedTaskSetEditDialog, editDialog)
SCHED_TEXT_SETTER(VEXASchedTaskSetEditForm, editForm)
SCHED_TEXT_SETTER(VEXASchedTaskSetName, name)
SCHED_TEXT_SETTER(VEXASchedTaskSetAppArgs, appArgs)
SCHED_TEXT_SETTER(VEXASchedTaskSetAppName, appName)
SCHED_TEXT_SETTER(VEXASchedTaskSetApp, app)
SCHED_TEXT_SETTER(VEXASchedTaskSetWeek, week)
SCHED_TEXT_SETTER(VEXASchedTaskSetAction, action)

int VEXASchedTaskSetCmd(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != szVal, -1);

    const size_t len = std::strlen(szVal);
    if (len >= sizeof(pTask->cmd)) {
        VLIBC_LOG("Command too long for the task: [%zu] bytes.", len);
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(pTask->cmd, szVal, len + 1);
    return 0;
}
