// Scheduled tasks: the task record, the attributes it is stored under (the
// parameter table and its converters), its conversion to and from a string
// hash, its next trigger time, and task lists (comparing, sorting, freeing).
//
// The setters and getters of the record are declared in the header pair
// vexa/vexaschedsetter.h and vexa/vexaschedgetter.h.
#pragma once

#include <stdint.h>

#include "vlibc/hash.h"

// Backends that own tasks, and the id of a task that was never stored.
enum : int {
    VEXA_SCHED_BACKEND_VEXASCHEDULE = -2,  // ordinary tasks of the task file
    VEXA_SCHED_BACKEND_VEXAAUTOPOWER = -3, // power-on/off schedules shown as tasks
    VEXA_SCHED_TASK_NEW_ID = -1,
};

// Enumeration `state`.
enum : int {
    VEXA_SCHED_STATE_DISABLED = 0,
    VEXA_SCHED_STATE_ENABLED = 1,
    VEXA_SCHED_STATE_NOT_EXISTED = 2,
};

// Enumeration `type`.
enum : int {
    VEXA_SCHED_TYPE_ONCE = 0,
    VEXA_SCHED_TYPE_DAILY = 1,
    VEXA_SCHED_TYPE_WEEKLY = 2,
    VEXA_SCHED_TYPE_MONTHLY = 3,
    VEXA_SCHED_TYPE_YEARLY = 4,
};

// Sizes of the record's text fields, their NUL included.
enum : int {
    VEXA_SCHED_NAME_SIZE = 4096,
    VEXA_SCHED_NEXT_TRIGGER_TIME_SIZE = 1024,
    VEXA_SCHED_WEEK_SIZE = 8,
    VEXA_SCHED_EDIT_DIALOG_SIZE = 1024,
    VEXA_SCHED_EDIT_FORM_SIZE = 1024,
    VEXA_SCHED_APP_SIZE = 1024,
    VEXA_SCHED_APP_NAME_SIZE = 1024,
    VEXA_SCHED_APP_ARGS_SIZE = 8192,
    VEXA_SCHED_ACTION_SIZE = 1024,
    VEXA_SCHED_CMD_SIZE = 16384,
};

// Rows of the parameter table; a row index names one attribute of a task in
// VEXASchedTaskCompare and VEXASchedTaskListSortByIndex.
enum : int { VEXA_SCHED_PARM_ROWS = 31 };

// Error codes of the task family.
enum : int {
    VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL = 0x0100, // a value does not fit its field or buffer
    VEXA_SCHED_TASK_ERR_OUT_OF_MEMORY = 0x0200,
    VEXA_SCHED_TASK_ERR_BAD_ARGUMENT = 0x0D00,
    VEXA_SCHED_TASK_ERR_NOT_FOUND = 0x2000,  // a key, or a value of an enumeration
    VEXA_SCHED_TASK_ERR_BAD_FORMAT = 0x4000, // a number or Base64 text that does not parse
};

extern "C" {

// One scheduled task, one zero-filled allocation. Text fields are always
// NUL-terminated.
typedef struct _tag_VEXA_SCHED_TASK {
    struct _tag_VEXA_SCHED_TASK *next; // next task of a list; NULL ends it
    int32_t backend;                   // VEXA_SCHED_BACKEND_*
    int32_t id;                        // VEXA_SCHED_TASK_NEW_ID until stored
    uint32_t owner;                    // numeric id of the owner
    char name[VEXA_SCHED_NAME_SIZE];
    // "%04u-%02u-%02u %02u:%02u" or "N/A"; derived, never stored.
    char nextTriggerTime[VEXA_SCHED_NEXT_TRIGGER_TIME_SIZE];
    int32_t state; // VEXA_SCHED_STATE_*
    int32_t type;  // VEXA_SCHED_TYPE_*
    // Seven characters, Sunday first: '0' a day off, any other a day on.
    char week[VEXA_SCHED_WEEK_SIZE];
    uint32_t startYear;
    uint32_t startMonth;   // 1-12
    uint32_t startDay;     // 1-31
    uint32_t runHour;      // first run of a day, 0-23
    uint32_t runMin;       // minute of every run, 0-59
    uint32_t repeatHour;   // hours between runs of a day; 0 runs once a day
    uint32_t lastWorkHour; // last hour at which a repeated run may start
    char editDialog[VEXA_SCHED_EDIT_DIALOG_SIZE];
    char editForm[VEXA_SCHED_EDIT_FORM_SIZE];
    // Flags: 1 yes, 0 no.
    int32_t simpleEditForm;
    int32_t listable;
    int32_t canEditName;
    int32_t canEditOwner;
    int32_t canRunAppSameTime;
    int32_t canRunTaskSameTime;
    int32_t canRunFromUI;
    int32_t canDeleteFromUI;
    int32_t canEditFromUI;
    char app[VEXA_SCHED_APP_SIZE];
    char appName[VEXA_SCHED_APP_NAME_SIZE];
    char appArgs[VEXA_SCHED_APP_ARGS_SIZE];
    char action[VEXA_SCHED_ACTION_SIZE];
    char cmd[VEXA_SCHED_CMD_SIZE]; // the command line the scheduler runs
} VEXA_SCHED_TASK;

// Frees one record (not the list behind it): 0, or -1 for NULL.
int VEXASchedTaskFree(VEXA_SCHED_TASK *pTask);
// Frees every task of the list and sets it to NULL: 0, or -1 for NULL.
int VEXASchedTaskListFree(VEXA_SCHED_TASK **ppTaskList);

// Converters of the parameter table. The field is a signed or unsigned
// 32-bit number; the texts are decimal.
// "%ld" / "%lu" of the field into str of cbStr bytes: 0, or -1 (VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL when
// it does not fit).
int VEXASchedParmIntToStr(const void *private_data, char *str, int cbStr);
int VEXASchedParmUIntToStr(const void *private_data, char *str, int cbStr);
// Signed: trailing characters are ignored and a text without a number gives
// 0; a number outside 32 bits is refused (VEXA_SCHED_TASK_ERR_BAD_FORMAT). Unsigned: the number is
// stored and any character after it is refused (VEXA_SCHED_TASK_ERR_BAD_FORMAT), as are a sign and
// a number outside 32 bits. 0 or -1.
int VEXASchedParmStrToInt(const char *str, void *private_data);
int VEXASchedParmStrToUInt(const char *str, void *private_data);
// -1, 0 or 1 for less, equal, greater.
int VEXASchedParmIntCompare(const void *p1, const void *p2);
int VEXASchedParmUIntCompare(const void *p1, const void *p2);

// Empties the hash and fills it with the task's stored attributes ("cmd" in
// Base64, line breaks of every value turned into spaces): 0 or -1. A state
// or type outside its enumeration is refused (VEXA_SCHED_TASK_ERR_NOT_FOUND), since such a task
// could not be read back.
int VEXASchedTaskToHash(VLIBC_SZ_HASH **ppHash, const VEXA_SCHED_TASK *pTask);
// Fills the task's stored attributes from the hash, defaults for missing
// optional keys: 0 or -1 (a required key missing VEXA_SCHED_TASK_ERR_NOT_FOUND, a bad number or
// Base64 command VEXA_SCHED_TASK_ERR_BAD_FORMAT). After a failure the record is half filled.
int VEXASchedTaskFromHash(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash);

// Computes the task's next trigger time from the current local time: 0 or -1.
int VEXASchedTaskNextTriggerTimeGet(VEXA_SCHED_TASK *pTask);

// Compares the tasks on one row of the parameter table: -1, 0 or 1 (-1 also
// for an invalid argument, with VEXA_SCHED_TASK_ERR_BAD_ARGUMENT).
int VEXASchedTaskCompare(const VEXA_SCHED_TASK *pTask1, const VEXA_SCHED_TASK *pTask2, int iIndex);
// Sorts the list by a row of the parameter table, ascending when direction
// is 1, else descending; equal tasks keep their order (reversed when
// descending). 0 or -1.
int VEXASchedTaskListSortByIndex(VEXA_SCHED_TASK **pTaskList, int iIndex, int direction);
// Sorts by the row whose key is szKey: 0 (also for an empty list), or -1
// (without an error code when no row has the key).
int VEXASchedTaskListSort(VEXA_SCHED_TASK **pTaskList, const char *szKey, int direction);
}

namespace scheduler {

// The record copied as every reader of a task sees it: each number, and
// each text up to its NUL (the bytes past a text's end are left as they
// are), for the copies of many records that a batch makes.
void CopyTask(VEXA_SCHED_TASK *pTo, const VEXA_SCHED_TASK &from);

} // namespace scheduler
