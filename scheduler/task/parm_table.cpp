// The parameter table: every attribute of a task with its key, whether it is
// stored and required, its default, its field and its converters. The task
// file, the backends' default tasks, the string-hash conversion and the list
// sorting all read it.
#include <cstddef>
#include <string_view>

#include "task_int.h"

namespace scheduler::internal {

// The list carries no length, so the entry with the null name must stay last. The names are the
// text stored in the task file: renaming one makes stored tasks with the old name keep whatever
// state the field held before the load.
const VEXA_SCHED_ENUM kStateEnum[] = {
    {VEXA_SCHED_STATE_DISABLED, "disabled"},
    {VEXA_SCHED_STATE_ENABLED, "enabled"},
    {VEXA_SCHED_STATE_NOT_EXISTED, "NotExisted"},
    {-1, nullptr},
};

// A type added here also needs its own cases in FirstStep and NextRunDay, whose default branches
// compute the next run as for a daily task.
const VEXA_SCHED_ENUM kTypeEnum[] = {
    {VEXA_SCHED_TYPE_ONCE, "once"},       {VEXA_SCHED_TYPE_DAILY, "daily"},   {VEXA_SCHED_TYPE_WEEKLY, "weekly"},
    {VEXA_SCHED_TYPE_MONTHLY, "monthly"}, {VEXA_SCHED_TYPE_YEARLY, "yearly"}, {-1, nullptr},
};

namespace {

// With stored 0 the load loop skips the row, so neither a text from the file nor the default given
// here reaches the field through it.
constexpr ParmRow Signed(const char *key, int stored, int required, const char *def, size_t offset)
{
    return {key,
            stored,
            required,
            def,
            offset,
            0,
            nullptr,
            VEXASchedParmIntToStr,
            VEXASchedParmStrToInt,
            VEXASchedParmIntCompare};
}

// The field must be 32 bits wide, since the converters and the comparer copy exactly four bytes at
// its offset.
constexpr ParmRow Unsigned(const char *key, int required, const char *def, size_t offset)
{
    return {key,
            1,
            required,
            def,
            offset,
            0,
            nullptr,
            VEXASchedParmUIntToStr,
            VEXASchedParmStrToUInt,
            VEXASchedParmUIntCompare};
}

// The null converters and comparer are what mark a text row: the load then goes to TextFieldSet
// and the comparison to strncmp, both bounded by size.
constexpr ParmRow Text(const char *key, int stored, int required, const char *def, size_t offset, size_t size)
{
    return {key, stored, required, def, offset, size, nullptr, nullptr, nullptr, nullptr};
}

// The load tests the enum list before the converter, so the null converter is not called there.
// Sorting follows the numbers of the values, not their names.
constexpr ParmRow Enum(const char *key, const char *def, size_t offset, const VEXA_SCHED_ENUM *list)
{
    return {key, 1, 1, def, offset, 0, list, nullptr, nullptr, VEXASchedParmIntCompare};
}

#define FIELD(f) offsetof(VEXA_SCHED_TASK, f)
// Expands to two arguments, the offset and size that end a Text call; the size follows the
// member's declaration.
#define TEXT_FIELD(f) offsetof(VEXA_SCHED_TASK, f), sizeof(VEXA_SCHED_TASK::f)

} // namespace

// A row's position is its index for comparing, sorting and the values array of TaskRowsFrom, so
// that array must be filled in this same order. A default replaces a missing key only in a row
// that is not required: without "week" a task gets "1111111", without "run hour" its load fails.
constexpr ParmRow parm_table[] = {
    Signed("id", 1, 1, "-1", FIELD(id)),
    Signed("backend", 0, 0, "-1", FIELD(backend)),
    Signed("can edit owner", 1, 0, "1", FIELD(canEditOwner)),
    Signed("can edit name", 1, 0, "1", FIELD(canEditName)),
    Signed("listable", 1, 0, "1", FIELD(listable)),
    Signed("can run from ui", 1, 0, "1", FIELD(canRunFromUI)),
    Signed("can delete from ui", 1, 0, "1", FIELD(canDeleteFromUI)),
    Signed("can edit from ui", 1, 0, "1", FIELD(canEditFromUI)),
    Signed("can run app same time", 1, 0, "1", FIELD(canRunAppSameTime)),
    Signed("can run task same time", 1, 0, "0", FIELD(canRunTaskSameTime)),
    Signed("simple edit form", 1, 0, "0", FIELD(simpleEditForm)),
    Unsigned("owner", 0, "0", FIELD(owner)),
    Unsigned("start year", 0, "2012", FIELD(startYear)),
    Unsigned("start month", 0, "1", FIELD(startMonth)),
    Unsigned("start day", 0, "1", FIELD(startDay)),
    Unsigned("run hour", 1, "0", FIELD(runHour)),
    Unsigned("run min", 1, "0", FIELD(runMin)),
    Unsigned("repeat hour", 0, "0", FIELD(repeatHour)),
    Unsigned("last work hour", 0, "0", FIELD(lastWorkHour)),
    Text("name", 1, 1, "", TEXT_FIELD(name)),
    Text("edit form", 1, 0, "", TEXT_FIELD(editForm)),
    Text("edit dialog", 1, 0, "VEXA.KVT.TaskScheduler.EditDialog", TEXT_FIELD(editDialog)),
    Text("app", 1, 1, "", TEXT_FIELD(app)),
    Text("app name", 1, 1, "", TEXT_FIELD(appName)),
    Text("app args", 1, 0, "", TEXT_FIELD(appArgs)),
    Text("action", 1, 1, "", TEXT_FIELD(action)),
    Text("week", 1, 0, "1111111", TEXT_FIELD(week)),
    Text("cmd", 1, 1, "", TEXT_FIELD(cmd)),
    Text("next trigger time", 0, 0, "", TEXT_FIELD(nextTriggerTime)),
    Enum("state", "enabled", FIELD(state), kStateEnum),
    Enum("type", "daily", FIELD(type), kTypeEnum),
    {nullptr, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// The extra one is the closing row with the null key. Loops run up to that key while their arrays
// hold VEXA_SCHED_PARM_ROWS entries, so a row added without raising the constant would overrun
// them.
static_assert(sizeof(parm_table) / sizeof(parm_table[0]) == VEXA_SCHED_PARM_ROWS + 1);
// TaskFromRowTexts takes the encoded command by this index; a shifted row would have it decode
// another attribute.
static_assert(std::string_view(parm_table[kCmdRow].key) == "cmd");

} // namespace scheduler::internal
