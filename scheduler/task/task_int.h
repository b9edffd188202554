// What the task family shares: the parameter table that drives the task's
// conversion to and from text, its defaults and its sorting, and the small
// rules on the record's fields that every reader of a task follows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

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

// The row loop of VEXASchedTaskFromHash without the command's decoding, on
// the stored text of each row (NULL where there is none: the row's
// default, or a failure for a required row). 0 or -1.
int TaskRowsFrom(VEXA_SCHED_TASK *pTask, const char *const values[VEXA_SCHED_PARM_ROWS]);
// The same on the values of a hash: what a backend fills its default task
// with (its hash holds the command as plain text).
int TaskFromHashRows(VEXA_SCHED_TASK *pTask, const VLIBC_SZ_HASH *pHash);
// The command field set to the decoded Base64 text: 0, or -1 (logged).
int TaskCommandDecode(VEXA_SCHED_TASK *pTask, std::string_view encoded);

// The row of the command in parm_table.
inline constexpr size_t kCmdRow = 27;

// The stored text of each row as a hash of a section's pairs would hold it
// (the last pair of each key, key and value cut at a NUL byte), gathered
// from the pairs one by one without making the hash. Kept from section to
// section, so that the texts' room is made once.
class TaskRowTexts {
public:
    TaskRowTexts() { Clear(); }
    TaskRowTexts(const TaskRowTexts &) = delete;
    TaskRowTexts &operator=(const TaskRowTexts &) = delete;
    // Forgets the texts of the last section.
    void Clear();
    // One pair of the section, in file order, each text as its C string
    // reads (as SectionFile::VisitPairs hands them).
    void Take(std::string_view key, std::string_view value);
    // Each row's text, NULL where the pairs had none.
    const char *const *Values() const { return values_; }
    // The pairs taken since Clear, of any key.
    size_t Pairs() const { return pairs_; }

private:
    std::string texts_[VEXA_SCHED_PARM_ROWS];
    const char *values_[VEXA_SCHED_PARM_ROWS];
    size_t pairs_ = 0;
    // The row found after each row (and, last, after a key of no row) the
    // last time: the guess for the next key.
    size_t next_[VEXA_SCHED_PARM_ROWS + 1] = {};
    size_t last_ = VEXA_SCHED_PARM_ROWS;
};

// VEXASchedTaskFromHash on the row texts of a section.
int TaskFromRowTexts(VEXA_SCHED_TASK *pTask, const TaskRowTexts &rows);

// The area of the hash a task is written from, and so the order of its
// section's lines.
inline constexpr int kTaskHashArea = 1024;

// The texts a task is stored as, as VEXASchedTaskToHash sets them: each
// stored row's value (line breaks made spaces, but in the command), and the
// command in Base64.
class TaskStoredTexts {
public:
    // 0, or -1 with the log line of the row that cannot be stored.
    int Make(const VEXA_SCHED_TASK *pTask);
    // The row's text (views into the task or into this record).
    std::string_view Value(size_t row) const { return values_[row]; }
    std::string_view Encoded() const { return encoded_; }

private:
    std::string_view values_[VEXA_SCHED_PARM_ROWS];
    char numbers_[VEXA_SCHED_PARM_ROWS][32];
    std::string spaced_[VEXA_SCHED_PARM_ROWS];
    std::string encoded_;
};

// The section of the task file for the task, header and lines, as the
// section writer writes a hash that VEXASchedTaskToHash filled (a hash of
// kTaskHashArea), made without the hash: 0, or -1 logged.
int TaskSectionText(const VEXA_SCHED_TASK *pTask, std::string_view section, std::string *pText);

// The text fields of a task, in the order they lie in the record.
struct TaskTextField {
    size_t offset;
    size_t size;
};

#define VEXA_TASK_TEXT(f)                                                                                              \
    TaskTextField                                                                                                      \
    {                                                                                                                  \
        offsetof(VEXA_SCHED_TASK, f), sizeof(VEXA_SCHED_TASK::f)                                                       \
    }
inline constexpr TaskTextField kTaskTexts[] = {
    VEXA_TASK_TEXT(name),       VEXA_TASK_TEXT(nextTriggerTime), VEXA_TASK_TEXT(week),
    VEXA_TASK_TEXT(editDialog), VEXA_TASK_TEXT(editForm),        VEXA_TASK_TEXT(app),
    VEXA_TASK_TEXT(appName),    VEXA_TASK_TEXT(appArgs),         VEXA_TASK_TEXT(action),
    VEXA_TASK_TEXT(cmd),
};
#undef VEXA_TASK_TEXT

constexpr bool TaskTextsInRecordOrder()
{
    size_t end = 0;
    for (const TaskTextField &f : kTaskTexts) {
        if (f.offset < end) {
            return false;
        }
        end = f.offset + f.size;
    }
    return end <= sizeof(VEXA_SCHED_TASK);
}
static_assert(TaskTextsInRecordOrder());

// The record as a zero-filled one reads: every number 0 and every text
// empty. Only the first byte of each text is cleared, not the 35 KB of the
// text fields; every reader of a task reads its texts as strings.
inline void TaskClear(VEXA_SCHED_TASK *pTask)
{
    pTask->next = nullptr;
    pTask->backend = pTask->id = 0;
    pTask->owner = 0;
    pTask->state = pTask->type = 0;
    pTask->startYear = pTask->startMonth = pTask->startDay = 0;
    pTask->runHour = pTask->runMin = pTask->repeatHour = pTask->lastWorkHour = 0;
    pTask->simpleEditForm = pTask->listable = pTask->canEditName = pTask->canEditOwner = 0;
    pTask->canRunAppSameTime = pTask->canRunTaskSameTime = pTask->canRunFromUI = 0;
    pTask->canDeleteFromUI = pTask->canEditFromUI = 0;
    for (const TaskTextField &f : kTaskTexts) {
        reinterpret_cast<char *>(pTask)[f.offset] = '\0';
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
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

} // namespace scheduler::internal
