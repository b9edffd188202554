// Getters of the scheduled-task record: the caller's variable first, the
// task second. Each gives 0, or -1 for a NULL argument (VLIBC_ERR_BAD_ARGUMENT).
#pragma once

#include <stdint.h>

#include "vexa/sched_task.h"

extern "C" {

// 1 when the type is once, daily, weekly, monthly, yearly, else 0.
int VEXASchedTaskIsTypeOnce(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskIsTypeDaily(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskIsTypeWeekly(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskIsTypeMonthly(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskIsTypeYearly(int *pVal, const VEXA_SCHED_TASK *pTask);
// 1 when the task was never stored (id -1).
int VEXASchedTaskIsNew(int *pVal, const VEXA_SCHED_TASK *pTask);
// 1 when the state is enabled.
int VEXASchedTaskIsEnabled(int *pVal, const VEXA_SCHED_TASK *pTask);

// 1 when the flag is 1, else 0.
int VEXASchedTaskGetListable(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanEditName(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanEditOwner(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetSimpleEditForm(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanRunAppSameTime(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanRunTaskSameTime(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanRunFromUI(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanDeleteFromUI(int *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCanEditFromUI(int *pVal, const VEXA_SCHED_TASK *pTask);

// The number.
int VEXASchedTaskGetOwner(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetStartYear(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetStartMonth(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetStartDay(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetRunHour(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetRunMin(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetRepeatHour(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetLastWorkHour(uint32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetID(int32_t *pVal, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetBackend(int32_t *pVal, const VEXA_SCHED_TASK *pTask);

// The text field into szBuf of cbBuf bytes, cut to fit; 0, or -1 for a
// NULL buffer or task or a size below 1.
int VEXASchedTaskGetName(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetAppArgs(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetAppName(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetEditForm(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetEditDialog(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetApp(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetWeek(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetCmd(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetAction(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
int VEXASchedTaskGetNextTriggerTime(char *szBuf, int cbBuf, const VEXA_SCHED_TASK *pTask);
}
