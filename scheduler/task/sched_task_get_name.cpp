// The text getters: the field into the caller's buffer, cut to its size.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "vexa/vexaschedgetter.h"
#include "vlibc/log.h"

// The length from strnlen becomes the precision, so a field filled to its last byte without a NUL
// is not read past its end. A short buffer is no error: "backup" read with cbBuf 4 gives "bac" and
// its NUL, and the function still returns 0.
#define SCHED_TEXT_GETTER(fn, field)                                                                                   \
    int fn(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask)                                                       \
    {                                                                                                                  \
        VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);                                                                     \
        VLIBC_CHECK_ARG(0 < cbBuf, -1);                                                                                \
        VLIBC_CHECK_ARG(NULL != pTask, -1);                                                                            \
        std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s",                                                       \
                      static_cast<int>(strnlen(pTask->field, sizeof(pTask->field))), pTask->field);                    \
        return 0;                                                                                                      \
    }

// The field named must be a char array, since sizeof of a pointer would cut the text to a few
// bytes. After a load cmd holds the decoded command, not its Base64 form. nextTriggerTime is not
// stored: it holds what VEXASchedTaskNextTriggerTimeGet last wrote, which is "N/A" for a once task
// with no run left.
SCHED_TEXT_GETTER(VEXASchedTaskGetName, name)
SCHED_TEXT_GETTER(VEXASchedTaskGetAppArgs, appArgs)
SCHED_TEXT_GETTER(VEXASchedTaskGetAppName, appName)
SCHED_TEXT_GETTER(VEXASchedTaskGetEditForm, editForm)
SCHED_TEXT_GETTER(VEXASchedTaskGetEditDialog, editDialog)
SCHED_TEXT_GETTER(VEXASchedTaskGetApp, app)
SCHED_TEXT_GETTER(VEXASchedTaskGetWeek, week)
SCHED_TEXT_GETTER(VEXASchedTaskGetCmd, cmd)
SCHED_TEXT_GETTER(VEXASchedTaskGetAction, action)
SCHED_TEXT_GETTER(VEXASchedTaskGetNextTriggerTime, nextTriggerTime)
