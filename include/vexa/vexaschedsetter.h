// Setters of the scheduled-task record: the task first, then the value.
// Each gives 0, or -1 for a NULL task or text (VLIBC_ERR_BAD_ARGUMENT).
#pragma once

#include <stdint.h>

#include "vexa/sched_task.h"

extern "C" {

// type := once, daily, weekly, monthly, yearly.
int VEXASchedTaskSetTypeOnce(VEXA_SCHED_TASK *pTask);
int VEXASchedTaskSetTypeDaily(VEXA_SCHED_TASK *pTask);
int VEXASchedTaskSetTypeWeekly(VEXA_SCHED_TASK *pTask);
int VEXASchedTaskSetTypeMonthly(VEXA_SCHED_TASK *pTask);
int VEXASchedTaskSetTypeYearly(VEXA_SCHED_TASK *pTask);

// state := enabled when value is 1, else disabled.
int VEXASchedTaskSetEnabled(VEXA_SCHED_TASK *pTask, int value);

// The flag := 1 when value is 1, else 0.
int VEXASchedTaskSetListable(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanEditName(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanEditOwner(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetSimpleEditForm(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanRunAppSameTime(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanRunTaskSameTime(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanRunFromUI(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanDeleteFromUI(VEXA_SCHED_TASK *pTask, int value);
int VEXASchedTaskSetCanEditFromUI(VEXA_SCHED_TASK *pTask, int value);

// The number := value, unchecked.
int VEXASchedTaskSetOwner(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetStartYear(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetStartMonth(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetStartDay(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetRunHour(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetRunMin(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetRepeatHour(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetLastWorkHour(VEXA_SCHED_TASK *pTask, uint32_t value);
int VEXASchedTaskSetID(VEXA_SCHED_TASK *pTask, int32_t value);
int VEXASchedTaskSetBackend(VEXA_SCHED_TASK *pTask, int32_t value);

// The text field := text, cut to the field's size. The command alone is
// refused when it does not fit (VLIBC_ERR_BUFFER_TOO_SMALL, the field unchanged): a cut
// command would run something else.
int VEXASchedTaskSetEditDialog(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetEditForm(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetName(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetAppArgs(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetAppName(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetApp(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetWeek(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetCmd(VEXA_SCHED_TASK *pTask, const char *szVal);
int VEXASchedTaskSetAction(VEXA_SCHED_TASK *pTask, const char *szVal);
}
