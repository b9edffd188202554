// The text setters: a text longer than its field is cut, except the
// command, which is refused whole (a cut command line would run another
// command than the one asked for).
#include <cstddef>
#include <cstring>

#include "task_int.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace {

// A text field of the task set from the text, cut to the field.
template <size_t N> int TextSet(VEXA_SCHED_TASK *pTask, char (VEXA_SCHED_TASK::*field)[N], const char *szVal)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != szVal, -1);
    TextFieldSet(pTask->*field, N, szVal);
    return 0;
}

} // namespace

int VEXASchedTaskSetEditDialog(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::editDialog, szVal);
}

int VEXASchedTaskSetEditForm(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::editForm, szVal);
}

int VEXASchedTaskSetName(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::name, szVal);
}

int VEXASchedTaskSetAppArgs(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::appArgs, szVal);
}

int VEXASchedTaskSetAppName(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::appName, szVal);
}

int VEXASchedTaskSetApp(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::app, szVal);
}

int VEXASchedTaskSetWeek(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::week, szVal);
}

int VEXASchedTaskSetAction(VEXA_SCHED_TASK *pTask, const char *szVal)
{
    return TextSet(pTask, &VEXA_SCHED_TASK::action, szVal);
}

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
