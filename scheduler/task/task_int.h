// What the task family shares: the parameter table that drives the task's
// conversion to and from text, its defaults and its sorting, and the small
// rules on the record's fields that every reader of a task follows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "vexa/sched_enum.h"
#include "vexa/sched_task.h"
#include "vlibc/hash.h"

namespace scheduler::internal {

// One attribute of a task. Rows without converters are text rows (copied as
// text, compared byte by byte); rows with an enumeration list are stored by
// the list's names and compared as signed numbers.
struct ParmRow {
    const char *key;
    int stored;               // written to and read from files and hashes
    int required;             // reading fails without it
    const char *defaultValue; // for an optional key that is missing
    size_t offset;            // of the field in VEXA_SCHED_TASK
    size_t size;              // of a text field
    const VEXA_SCHED_ENUM *enumList;
    int (*fnToHashStr)(const void *, char *, int);
    int (*fnFromHashStr)(const char *, void *);
    int (*fnCompare)(const void *, const void *);
};

extern const VEXA_SCHED_ENUM kStateEnum[];
extern const VEXA_SCHED_ENUM kTypeEnum[];

// VEXA_SCHED_PARM_ROWS rows in a fixed order, then a row whose key is NULL.
// The row index is part of log lines and names the sort key, so the order
// never changes.
extern const ParmRow parm_table[];

inline void *ParmField(VEXA_SCHED_TASK *pTask, const ParmRow &row)
{
    return reinterpret_cast<char *>(pTask) + row.offset;
}

inline const void *ParmField(const VEXA_SCHED_TASK *pTask, const ParmRow &row)
{
    return reinterpret_cast<const char *>(pTask) + row.offset;
}

// The row loop of VEXASchedTaskFromHash without the command's decoding:
// what a backend fills its default task with (its hash holds the command as
// plain text). 0 or -1.
int TaskFromHashRows(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash);

// The record as a zero-filled one reads: every number 0 and every text
// empty. Only the first byte of each text is cleared, not the 35 KB of the
// text fields; every reader of a task reads its texts as strings.
inline void TaskClear(VEXA_SCHED_TASK *pTask)
{
    char *const texts[] = {pTask->name, pTask->nextTriggerTime, pTask->week,    pTask->editDialog, pTask->editForm,
                           pTask->app,  pTask->appName,         pTask->appArgs, pTask->action,     pTask->cmd};
    pTask->next = nullptr;
    pTask->backend = pTask->id = 0;
    pTask->owner = 0;
    pTask->state = pTask->type = 0;
    pTask->startYear = pTask->startMonth = pTask->startDay = 0;
    pTask->runHour = pTask->runMin = pTask->repeatHour = pTask->lastWorkHour = 0;
    pTask->simpleEditForm = pTask->listable = pTask->canEditName = pTask->canEditOwner = 0;
    pTask->canRunAppSameTime = pTask->canRunTaskSameTime = pTask->canRunFromUI = 0;
    pTask->canDeleteFromUI = pTask->canEditFromUI = 0;
    for (char *text : texts) {
        text[0] = '\0';
    }
}

// Whether the day (0 Sunday .. 6 Saturday) is on in the week string: its
// character is there and is not '0'.
inline bool WeekDayIsOn(const char (&week)[VEXA_SCHED_WEEK_SIZE], unsigned day)
{
    return day < 7 && strnlen(week, sizeof(week)) > day && week[day] != '0';
}

// A text field filled with bounded formatting: cut to the field's size.
inline void TextFieldSet(char *field, size_t size, const char *text)
{
    std::snprintf(field, size, "%s", text);
}

} // namespace scheduler::internal
