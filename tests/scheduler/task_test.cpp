// The scheduled-task record: its setters and getters, its conversion to and
// from the string hash of the task file, and the number converters of the
// parameter table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "task_fixture.h"
#include "vexa/sched_task.h"
#include "vexa/vexaschedgetter.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/section.h"

namespace {

using namespace schedtest;
using TaskRecordTest = vexasim::ApplianceTest;

// Runs one table over the nine on/off fields. Each row ties a setter, a getter and a pointer to
// the member they should touch, so a pair wired to a neighbouring field fails under the name of
// its row.
TEST_F(TaskRecordTest, FlagSettersAndGettersReachTheirOwnField)
{
    // The member pointer lets the loop reach the field without the setter or getter under test, so
    // an error the two share cannot cancel itself out. A new flag needs one more row here.
    struct Case {
        const char *name;
        int (*set)(VEXA_SCHED_TASK *, int);
        int (*get)(int *, const VEXA_SCHED_TASK *);
        int32_t VEXA_SCHED_TASK::*field;
    } cases[] = {
        {.name = "listable",
         .set = VEXASchedTaskSetListable,
         .get = VEXASchedTaskGetListable,
         .field = &VEXA_SCHED_TASK::listable},
        {.name = "can edit name",
         .set = VEXASchedTaskSetCanEditName,
         .get = VEXASchedTaskGetCanEditName,
         .field = &VEXA_SCHED_TASK::canEditName},
        {.name = "can edit owner",
         .set = VEXASchedTaskSetCanEditOwner,
         .get = VEXASchedTaskGetCanEditOwner,
         .field = &VEXA_SCHED_TASK::canEditOwner},
        {.name = "simple edit form",
         .set = VEXASchedTaskSetSimpleEditForm,
         .get = VEXASchedTaskGetSimpleEditForm,
         .field = &VEXA_SCHED_TASK::simpleEditForm},
        {.name = "can run app same time",
         .set = VEXASchedTaskSetCanRunAppSameTime,
         .get = VEXASchedTaskGetCanRunAppSameTime,
         .field = &VEXA_SCHED_TASK::canRunAppSameTime},
        {.name = "can run task same time",
         .set = VEXASchedTaskSetCanRunTaskSameTime,
         .get = VEXASchedTaskGetCanRunTaskSameTime,
         .field = &VEXA_SCHED_TASK::canRunTaskSameTime},
        {.name = "can run from ui",
         .set = VEXASchedTaskSetCanRunFromUI,
         .get = VEXASchedTaskGetCanRunFromUI,
         .field = &VEXA_SCHED_TASK::canRunFromUI},
        {.name = "can delete from ui",
         .set = VEXASchedTaskSetCanDeleteFromUI,
         .get = VEXASchedTaskGetCanDeleteFromUI,
         .field = &VEXA_SCHED_TASK::canDeleteFromUI},
        {.name = "can edit from ui",
         .set = VEXASchedTaskSetCanEditFromUI,
         .get = VEXASchedTaskGetCanEditFromUI,
         .field = &VEXA_SCHED_TASK::canEditFromUI},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task set = NewTask();
        // The second record gets the same change by hand and serves as the answer for the whole
        // struct.
        Task expected = NewTask();
        ASSERT_EQ(0, c.set(set.get(), 1));
        expected.get()->*c.field = 1;
        // Comparing the raw bytes covers every field at once, padding included. It works only
        // while two records from NewTask start out byte for byte equal.
        EXPECT_EQ(0, std::memcmp(set.get(), expected.get(), sizeof(VEXA_SCHED_TASK))) << "another field changed";
        // Starts at -1, which is neither reading of a flag, so a getter that returns 0 without
        // writing its result is noticed.
        int value = -1;
        EXPECT_EQ(0, c.get(&value, set.get()));
        EXPECT_EQ(1, value);

        // Only 1 sets a flag, and only a flag holding 1 reads as set.
        EXPECT_EQ(0, c.set(set.get(), 2));
        // The field held 1 from the call above, so a 0 here shows that the 2 was accepted and
        // cleared the flag, not that it was ignored.
        EXPECT_EQ(0, set.get()->*c.field);
        // Written straight into the record, because the setter turns a 5 into 0 and the getter
        // would never meet such a value.
        set.get()->*c.field = 5;
        EXPECT_EQ(0, c.get(&value, set.get()));
        EXPECT_EQ(0, value);
    }
}

// The same two-record comparison as for the flags, over the unsigned 32-bit fields. Dates and
// hours are in the table beside the owner because their setters check no range either.
TEST_F(TaskRecordTest, NumberSettersAndGettersReachTheirOwnField)
{
    // Kept apart from the flag table because the member pointer and the function types are for
    // uint32_t, and a pointer to an int32_t member does not convert.
    struct Case {
        const char *name;
        int (*set)(VEXA_SCHED_TASK *, uint32_t);
        int (*get)(uint32_t *, const VEXA_SCHED_TASK *);
        uint32_t VEXA_SCHED_TASK::*field;
    } cases[] = {
        {.name = "owner", .set = VEXASchedTaskSetOwner, .get = VEXASchedTaskGetOwner, .field = &VEXA_SCHED_TASK::owner},
        {.name = "start year",
         .set = VEXASchedTaskSetStartYear,
         .get = VEXASchedTaskGetStartYear,
         .field = &VEXA_SCHED_TASK::startYear},
        {.name = "start month",
         .set = VEXASchedTaskSetStartMonth,
         .get = VEXASchedTaskGetStartMonth,
         .field = &VEXA_SCHED_TASK::startMonth},
        {.name = "start day",
         .set = VEXASchedTaskSetStartDay,
         .get = VEXASchedTaskGetStartDay,
         .field = &VEXA_SCHED_TASK::startDay},
        {.name = "run hour",
         .set = VEXASchedTaskSetRunHour,
         .get = VEXASchedTaskGetRunHour,
         .field = &VEXA_SCHED_TASK::runHour},
        {.name = "run min",
         .set = VEXASchedTaskSetRunMin,
         .get = VEXASchedTaskGetRunMin,
         .field = &VEXA_SCHED_TASK::runMin},
        {.name = "repeat hour",
         .set = VEXASchedTaskSetRepeatHour,
         .get = VEXASchedTaskGetRepeatHour,
         .field = &VEXA_SCHED_TASK::repeatHour},
        {.name = "last work hour",
         .set = VEXASchedTaskSetLastWorkHour,
         .get = VEXASchedTaskGetLastWorkHour,
         .field = &VEXA_SCHED_TASK::lastWorkHour},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task set = NewTask();
        Task expected = NewTask();
        // Unchecked: any number is taken as it is.
        ASSERT_EQ(0, c.set(set.get(), 4000000000u));
        // 4000000000 is above the signed limit of 2147483647 and far outside any month or hour, so
        // a clamp or a calendar check added to one of the setters would show up here.
        expected.get()->*c.field = 4000000000u;
        EXPECT_EQ(0, std::memcmp(set.get(), expected.get(), sizeof(VEXA_SCHED_TASK))) << "another field changed";
        uint32_t value = 0;
        EXPECT_EQ(0, c.get(&value, set.get()));
        EXPECT_EQ(4000000000u, value);
    }

    // The id and the backend are signed and so do not fit the table above; they are checked one by
    // one on a single record.
    Task task = NewTask();
    int32_t value = 0;
    // A negative id is stored as given; the setter does not refuse it.
    ASSERT_EQ(0, VEXASchedTaskSetID(task.get(), -5));
    EXPECT_EQ(0, VEXASchedTaskGetID(&value, task.get()));
    EXPECT_EQ(-5, value);
    ASSERT_EQ(0, VEXASchedTaskSetBackend(task.get(), VEXA_SCHED_BACKEND_VEXAAUTOPOWER));
    EXPECT_EQ(0, VEXASchedTaskGetBackend(&value, task.get()));
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXAAUTOPOWER, value);
    // Reads the id once more after the backend was set, to show that the second setter left the
    // first field alone.
    EXPECT_EQ(-5, task->id);
}

// Fills each text field to its last usable byte, reads it back into a roomy buffer and then into a
// tiny one. After the loop come the cases that differ: a name that is too long, a command that is
// too long, and the trigger time.
TEST_F(TaskRecordTest, TextSettersCutToTheFieldAndGettersToTheBuffer)
{
    struct Case {
        const char *name;
        int (*set)(VEXA_SCHED_TASK *, const char *);
        int (*get)(char *, int, const VEXA_SCHED_TASK *);
        // An offset and a size stand in for a member pointer here, since char arrays of different
        // lengths are different types and could not share one column.
        size_t offset;
        size_t size;
    } cases[] = {
        {.name = "edit dialog",
         .set = VEXASchedTaskSetEditDialog,
         .get = VEXASchedTaskGetEditDialog,
         .offset = offsetof(VEXA_SCHED_TASK, editDialog),
         .size = VEXA_SCHED_EDIT_DIALOG_SIZE},
        {.name = "edit form",
         .set = VEXASchedTaskSetEditForm,
         .get = VEXASchedTaskGetEditForm,
         .offset = offsetof(VEXA_SCHED_TASK, editForm),
         .size = VEXA_SCHED_EDIT_FORM_SIZE},
        {.name = "name",
         .set = VEXASchedTaskSetName,
         .get = VEXASchedTaskGetName,
         .offset = offsetof(VEXA_SCHED_TASK, name),
         .size = VEXA_SCHED_NAME_SIZE},
        {.name = "app args",
         .set = VEXASchedTaskSetAppArgs,
         .get = VEXASchedTaskGetAppArgs,
         .offset = offsetof(VEXA_SCHED_TASK, appArgs),
         .size = VEXA_SCHED_APP_ARGS_SIZE},
        {.name = "app name",
         .set = VEXASchedTaskSetAppName,
         .get = VEXASchedTaskGetAppName,
         .offset = offsetof(VEXA_SCHED_TASK, appName),
         .size = VEXA_SCHED_APP_NAME_SIZE},
        {.name = "app",
         .set = VEXASchedTaskSetApp,
         .get = VEXASchedTaskGetApp,
         .offset = offsetof(VEXA_SCHED_TASK, app),
         .size = VEXA_SCHED_APP_SIZE},
        {.name = "week",
         .set = VEXASchedTaskSetWeek,
         .get = VEXASchedTaskGetWeek,
         .offset = offsetof(VEXA_SCHED_TASK, week),
         .size = VEXA_SCHED_WEEK_SIZE},
        {.name = "action",
         .set = VEXASchedTaskSetAction,
         .get = VEXASchedTaskGetAction,
         .offset = offsetof(VEXA_SCHED_TASK, action),
         .size = VEXA_SCHED_ACTION_SIZE},
        {.name = "cmd",
         .set = VEXASchedTaskSetCmd,
         .get = VEXASchedTaskGetCmd,
         .offset = offsetof(VEXA_SCHED_TASK, cmd),
         .size = VEXA_SCHED_CMD_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task task = NewTask();
        // One less than the field size is the longest text that still leaves a byte for the
        // closing NUL.
        const std::string fits(c.size - 1, 'a');
        ASSERT_EQ(0, c.set(task.get(), fits.c_str()));
        // Reads the field through its offset, past the getter. The comparison runs up to the NUL,
        // so it also checks that the text was ended in the right place.
        EXPECT_EQ(fits, reinterpret_cast<const char *>(task.get()) + c.offset);
        // The buffer is larger than the field and filled with 'x', so the NUL that ends the text
        // has to come from the getter and not from a zeroed buffer.
        std::vector<char> buf(c.size + 8, 'x');
        EXPECT_EQ(0, c.get(buf.data(), static_cast<int>(buf.size()), task.get()));
        EXPECT_EQ(fits, buf.data());
        // Four bytes hold three characters and the NUL, hence "aaa". The getter still returns 0:
        // cutting to the caller's buffer is not an error, and a caller that needs the full text
        // must bring a buffer of the field's size.
        EXPECT_EQ(0, c.get(buf.data(), 4, task.get()));
        EXPECT_STREQ("aaa", buf.data());
    }

    Task task = NewTask();
    // Names show the cutting rule: 5000 characters are accepted with 0 and only the first
    // VEXA_SCHED_NAME_SIZE - 1 are kept.
    ASSERT_EQ(0, VEXASchedTaskSetName(task.get(), std::string(5000, 'n').c_str()));
    EXPECT_EQ(std::string(VEXA_SCHED_NAME_SIZE - 1, 'n'), task->name);
    // A command is never cut: what would run is not what was asked for.
    ASSERT_EQ(0, VEXASchedTaskSetCmd(task.get(), "/bin/true"));
    ClearError();
    // Exactly VEXA_SCHED_CMD_SIZE characters is the shortest command that does not fit, because
    // the NUL needs one byte more. The refusal must come before anything is written, so the
    // earlier "/bin/true" has to survive it.
    EXPECT_EQ(-1, VEXASchedTaskSetCmd(task.get(), std::string(VEXA_SCHED_CMD_SIZE, 'c').c_str()));
    EXPECT_EQ(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_STREQ("/bin/true", task->cmd);

    ASSERT_EQ(0, VEXASchedTaskSetCmd(task.get(), "x"));
    // The trigger time has no row in the table above; the test writes it into the record directly
    // and checks only its getter.
    std::strcpy(task->nextTriggerTime, "2013-04-10 10:00");
    char buf[64];
    EXPECT_EQ(0, VEXASchedTaskGetNextTriggerTime(buf, sizeof(buf), task.get()));
    EXPECT_STREQ("2013-04-10 10:00", buf);
}

// Sets each of the five types in turn and asks all five questions after each, 25 answers in all,
// so exactly one question may say yes. It then covers the enabled state and the mark of a new
// task.
TEST_F(TaskRecordTest, TypeStateAndNewness)
{
    // The position in this array doubles as the expected enumeration value, and the array of
    // questions below must keep the same order.
    int (*const setType[])(VEXA_SCHED_TASK *) = {VEXASchedTaskSetTypeOnce, VEXASchedTaskSetTypeDaily,
                                                 VEXASchedTaskSetTypeWeekly, VEXASchedTaskSetTypeMonthly,
                                                 VEXASchedTaskSetTypeYearly};
    int (*const isType[])(int *, const VEXA_SCHED_TASK *) = {VEXASchedTaskIsTypeOnce, VEXASchedTaskIsTypeDaily,
                                                             VEXASchedTaskIsTypeWeekly, VEXASchedTaskIsTypeMonthly,
                                                             VEXASchedTaskIsTypeYearly};
    Task task = NewTask();
    for (int set = 0; set < 5; ++set) {
        ASSERT_EQ(0, setType[set](task.get()));
        // Pins the stored numbers: once is 0, daily 1, weekly 2, monthly 3 and yearly 4.
        // Reordering the enumeration would fail here.
        EXPECT_EQ(set, task->type);
        for (int is = 0; is < 5; ++is) {
            int value = -1;
            EXPECT_EQ(0, isType[is](&value, task.get()));
            EXPECT_EQ(set == is ? 1 : 0, value) << "set " << set << ", asked " << is;
        }
    }

    // Enabling follows the rule of the flags: 1 enables, while 2, 0 and -1 all store the disabled
    // state and are not refused.
    struct Case {
        int value;
        int state;
    } enabled[] = {{1, VEXA_SCHED_STATE_ENABLED},
                   {2, VEXA_SCHED_STATE_DISABLED},
                   {0, VEXA_SCHED_STATE_DISABLED},
                   {-1, VEXA_SCHED_STATE_DISABLED}};
    for (const Case &c : enabled) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(0, VEXASchedTaskSetEnabled(task.get(), c.value));
        EXPECT_EQ(c.state, task->state);
        int value = -1;
        EXPECT_EQ(0, VEXASchedTaskIsEnabled(&value, task.get()));
        EXPECT_EQ(c.state == VEXA_SCHED_STATE_ENABLED ? 1 : 0, value);
    }

    int value = -1;
    // Only the special id marks a task as new. An id of 0 is an ordinary one, as the second half
    // of this check shows.
    task->id = VEXA_SCHED_TASK_NEW_ID;
    EXPECT_EQ(0, VEXASchedTaskIsNew(&value, task.get()));
    EXPECT_EQ(1, value);
    task->id = 0;
    EXPECT_EQ(0, VEXASchedTaskIsNew(&value, task.get()));
    EXPECT_EQ(0, value);
}

// Calls each function with one argument missing and expects the same three signs every time: a
// return of -1, the bad-argument code, and a log line that quotes the failed condition.
TEST_F(TaskRecordTest, MissingArgumentsAreLoggedAndRefused)
{
    Task task = NewTask();
    int value = 0;
    char buf[8];
    // A valid address that holds a null hash. It separates the check of *ppHash from the check of
    // ppHash itself, which have rows of their own below.
    VLIBC_SZ_HASH *none = nullptr;
    Hash hash;
    struct Case {
        // The text of the failed check just as the log shows it. Some checks print NULL and others
        // its expanded form ((void *)0), so each string has to match its own function letter for
        // letter.
        const char *condition;
        // The functions differ in their parameters, so each row wraps its call in a function
        // without arguments that the loop can run.
        std::function<int()> call;
    } cases[] = {
        {"((void *)0) != pTask", [] { return VEXASchedTaskSetTypeOnce(nullptr); }},
        {"((void *)0) != pTask", [] { return VEXASchedTaskSetName(nullptr, "x"); }},
        {"((void *)0) != szVal", [&] { return VEXASchedTaskSetName(task.get(), nullptr); }},
        {"((void *)0) != szVal", [&] { return VEXASchedTaskSetCmd(task.get(), nullptr); }},
        {"NULL != pTask", [&] { return VEXASchedTaskGetListable(&value, nullptr); }},
        {"((void *)0) != pVal", [&] { return VEXASchedTaskIsNew(nullptr, task.get()); }},
        {"((void *)0) != szBuf", [&] { return VEXASchedTaskGetName(nullptr, 8, task.get()); }},
        {"0 < cbBuf", [&] { return VEXASchedTaskGetName(buf, 0, task.get()); }},
        {"NULL != pTask", [&] { return VEXASchedTaskGetName(buf, sizeof(buf), nullptr); }},
        {"NULL != pTask", [&] { return VEXASchedTaskFree(nullptr); }},
        {"NULL != pTask", [&] { return VEXASchedTaskToHash(hash.ptr(), nullptr); }},
        {"((void *)0) != ppHash", [&] { return VEXASchedTaskToHash(nullptr, task.get()); }},
        {"((void *)0) != *ppHash", [&] { return VEXASchedTaskToHash(&none, task.get()); }},
        {"((void *)0) != pHash", [&] { return VEXASchedTaskFromHash(task.get(), nullptr); }},
        {"NULL != pTask", [&] { return VEXASchedTaskFromHash(nullptr, hash.get()); }},
        {"NULL != str", [&] { return VEXASchedParmStrToInt(nullptr, &value); }},
        {"((void *)0) != private_data", [&] { return VEXASchedParmStrToUInt("1", nullptr); }},
        {"((void *)0) != ppTaskList", [] { return VEXASchedTaskListFree(nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.condition);
        // Several rows expect the same condition text. Without clearing the log and the error
        // code, the message of an earlier row could satisfy a later one.
        app.ClearLog();
        ClearError();
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(VEXA_SCHED_TASK_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(std::string("Invaild Argument (") + c.condition + ")=[0]"));
    }
}

// A task with a value in every stored attribute, and the hash it gives.
Task SampleTask()
{
    // The nine flags alternate between 1 and 0 in the order they are set here, so two neighbours
    // swapped on the way to the hash or back would change the result.
    Task t = NewTask();
    t->id = 12;
    t->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
    t->owner = 1026;
    std::strcpy(t->name, "Nightly \"backup\"");
    // Neither this time nor the backend is written to the hash. They are set anyway, so that the
    // tests can see them left out.
    std::strcpy(t->nextTriggerTime, "2013-04-11 02:30");
    t->state = VEXA_SCHED_STATE_DISABLED;
    t->type = VEXA_SCHED_TYPE_WEEKLY;
    std::strcpy(t->week, "0101010");
    t->startYear = 2013;
    t->startMonth = 4;
    t->startDay = 9;
    t->runHour = 2;
    t->runMin = 30;
    t->repeatHour = 4;
    t->lastWorkHour = 14;
    std::strcpy(t->editDialog, "VEXA.KVT.Backup.EditDialog");
    std::strcpy(t->editForm, "backup_form");
    t->simpleEditForm = 1;
    t->listable = 0;
    t->canEditName = 1;
    t->canEditOwner = 0;
    t->canRunAppSameTime = 1;
    t->canRunTaskSameTime = 0;
    t->canRunFromUI = 1;
    t->canDeleteFromUI = 0;
    t->canEditFromUI = 1;
    std::strcpy(t->app, "VEXA.KVT.Backup");
    std::strcpy(t->appName, "#backup:name#");
    std::strcpy(t->appArgs, "--share=photo");
    std::strcpy(t->action, "#backup:run#");
    std::strcpy(t->cmd, "ls -l");
    return t;
}

TEST_F(TaskRecordTest, ToHashWritesEveryStoredAttributeAndTheCommandInBase64)
{
    Task task = SampleTask();
    // The hash starts with a key that belongs to no task. The comparison below has no such key, so
    // the conversion must empty the hash before it fills it.
    Hash hash(Pairs{{"stale", "from an earlier task"}});
    ASSERT_EQ(0, VEXASchedTaskToHash(hash.ptr(), task.get()));
    // The command is the one value stored encoded: "ls " gives bHMg and the two remaining bytes
    // "-l" give LWw=, with one padding sign. State and type are stored as words, the numbers as
    // decimal text.
    const Pairs expected = {
        {"id", "12"},
        {"can edit owner", "0"},
        {"can edit name", "1"},
        {"listable", "0"},
        {"can run from ui", "1"},
        {"can delete from ui", "0"},
        {"can edit from ui", "1"},
        {"can run app same time", "1"},
        {"can run task same time", "0"},
        {"simple edit form", "1"},
        {"owner", "1026"},
        {"start year", "2013"},
        {"start month", "4"},
        {"start day", "9"},
        {"run hour", "2"},
        {"run min", "30"},
        {"repeat hour", "4"},
        {"last work hour", "14"},
        {"name", "Nightly \"backup\""},
        {"edit form", "backup_form"},
        {"edit dialog", "VEXA.KVT.Backup.EditDialog"},
        {"app", "VEXA.KVT.Backup"},
        {"app name", "#backup:name#"},
        {"app args", "--share=photo"},
        {"action", "#backup:run#"},
        {"week", "0101010"},
        {"cmd", "bHMgLWw="},
        {"state", "disabled"},
        {"type", "weekly"},
    };
    EXPECT_EQ(expected, hash.Read());

    // The round trip gives every stored attribute back; the backend and the
    // next trigger time are the caller's and stay as they were.
    Task back = NewTask();
    // Chosen to differ from the sample's backend, so that a conversion that wrote this field would
    // be noticed.
    back->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
    std::strcpy(back->nextTriggerTime, "untouched");
    ASSERT_EQ(0, VEXASchedTaskFromHash(back.get(), hash.get()));
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXAAUTOPOWER, back->backend);
    EXPECT_STREQ("untouched", back->nextTriggerTime);
    // The two fields outside the hash are now copied over so that the byte comparison can cover
    // the rest. The time is longer than "untouched" and leaves no bytes of it behind.
    back->backend = task->backend;
    std::strcpy(back->nextTriggerTime, task->nextTriggerTime);
    EXPECT_EQ(0, std::memcmp(task.get(), back.get(), sizeof(VEXA_SCHED_TASK)));
}

// The hash stores state and type as words, so a number without a word cannot be written and the
// whole conversion fails with the not-found code.
TEST_F(TaskRecordTest, ToHashRefusesAStateOrTypeOutsideItsEnumeration)
{
    struct Case {
        const char *name;
        int32_t state;
        int32_t type;
        // The log names the failing entry by its position in the parameter table, 29 for the state
        // and 30 for the type. Adding or moving an entry ahead of them changes these texts, and
        // likewise the positions expected by the test of value kinds.
        const char *log;
    } cases[] = {
        {.name = "state 5", .state = 5, .type = VEXA_SCHED_TYPE_DAILY, .log = "parm_table[29].ToHashStr failed."},
        {.name = "state -1", .state = -1, .type = VEXA_SCHED_TYPE_DAILY, .log = "parm_table[29].ToHashStr failed."},
        {.name = "type 9", .state = VEXA_SCHED_STATE_ENABLED, .type = 9, .log = "parm_table[30].ToHashStr failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task task = SampleTask();
        task->state = c.state;
        task->type = c.type;
        Hash hash;
        app.ClearLog();
        ClearError();
        EXPECT_EQ(-1, VEXASchedTaskToHash(hash.ptr(), task.get()));
        EXPECT_EQ(VEXA_SCHED_TASK_ERR_NOT_FOUND, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(c.log));
    }
}

// Loads the fixture's stored pairs and checks two groups: values present in the pairs, and fields
// whose keys are absent and must be filled from the table's defaults.
TEST_F(TaskRecordTest, FromHashTakesTheDefaultsOfMissingOptionalKeys)
{
    Hash hash(StoredPairs());
    Task task = NewTask();
    ASSERT_EQ(0, VEXASchedTaskFromHash(task.get(), hash.get()));
    EXPECT_EQ(7, task->id);
    EXPECT_STREQ("Clean up", task->name);
    EXPECT_EQ(2u, task->runHour);
    EXPECT_EQ(30u, task->runMin);
    // Read back as plain text, since loading decodes the stored Base64.
    EXPECT_STREQ("/bin/cleanup", task->cmd);
    EXPECT_EQ(VEXA_SCHED_STATE_ENABLED, task->state);
    EXPECT_EQ(VEXA_SCHED_TYPE_DAILY, task->type);
    // The defaults.
    EXPECT_EQ(2012u, task->startYear);
    EXPECT_EQ(1u, task->startMonth);
    EXPECT_EQ(1u, task->startDay);
    EXPECT_STREQ("1111111", task->week);
    EXPECT_STREQ("VEXA.KVT.TaskScheduler.EditDialog", task->editDialog);
    EXPECT_STREQ("", task->editForm);
    EXPECT_STREQ("", task->appArgs);
    EXPECT_EQ(0u, task->owner);
    EXPECT_EQ(0u, task->repeatHour);
    EXPECT_EQ(0u, task->lastWorkHour);
    // Seven of the nine flags default to 1; canRunTaskSameTime and simpleEditForm default to 0. A
    // key missing from an older or hand-written task therefore does not simply mean "off".
    EXPECT_EQ(1, task->canEditOwner);
    EXPECT_EQ(1, task->canEditName);
    EXPECT_EQ(1, task->listable);
    EXPECT_EQ(1, task->canRunFromUI);
    EXPECT_EQ(1, task->canDeleteFromUI);
    EXPECT_EQ(1, task->canEditFromUI);
    EXPECT_EQ(1, task->canRunAppSameTime);
    EXPECT_EQ(0, task->canRunTaskSameTime);
    EXPECT_EQ(0, task->simpleEditForm);
}

TEST_F(TaskRecordTest, FromHashFailsWithoutARequiredKey)
{
    // These ten keys have no default. Making one of them optional means removing it from this
    // list.
    for (const char *key : {"id", "run hour", "run min", "name", "app", "app name", "action", "cmd", "state", "type"}) {
        SCOPED_TRACE(key);
        Pairs pairs = StoredPairs();
        // Takes one key out of a set that otherwise loads, so the failure can only come from that
        // key. The log line checked below must name it.
        pairs.erase(key);
        Hash hash(pairs);
        Task task = NewTask();
        app.ClearLog();
        ClearError();
        EXPECT_EQ(-1, VEXASchedTaskFromHash(task.get(), hash.get()));
        EXPECT_EQ(VEXA_SCHED_TASK_ERR_NOT_FOUND, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(std::string("Get hash value failed. key:[") + key + "]."));
    }
}

// Replaces one value at a time in a loadable set. Signed numbers are read leniently, so "7x" gives
// 7 and empty text gives 0, while unsigned ones refuse trailing text and a sign. Both refuse what
// does not fit 32 bits: 4294967297 would otherwise wrap round to 1.
TEST_F(TaskRecordTest, FromHashReadsEachValueByItsKind)
{
    struct Case {
        const char *name;
        const char *key;
        // A std::string because one row builds its value: enough 'Q's to decode to at least the
        // size of the command field. Were the field 9 bytes, (9 + 2) / 3 * 4 gives 12 characters,
        // which decode to 9 bytes and leave no room for the NUL.
        std::string value;
        int ret;
        int code = 0;
        const char *log = nullptr;
        // Used only by rows that expect success, while code and log serve the rows that expect
        // failure. The loop calls it without looking, so a row with a return of 0 must supply one.
        std::function<void(const VEXA_SCHED_TASK &)> check = nullptr;
    } cases[] = {
        {.name = "a state outside the list leaves the state",
         .key = "state",
         .value = "paused",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(VEXA_SCHED_STATE_NOT_EXISTED, t.state); }},
        {.name = "state names are case-sensitive",
         .key = "state",
         .value = "Enabled",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(VEXA_SCHED_STATE_NOT_EXISTED, t.state); }},
        {.name = "type by name",
         .key = "type",
         .value = "yearly",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(VEXA_SCHED_TYPE_YEARLY, t.type); }},
        {.name = "signed: trailing text ignored",
         .key = "id",
         .value = "7x",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(7, t.id); }},
        {.name = "signed: no number is 0",
         .key = "id",
         .value = "",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(0, t.id); }},
        {.name = "signed: negative",
         .key = "can edit name",
         .value = "-3",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(-3, t.canEditName); }},
        {.name = "signed: beyond 32 bits",
         .key = "id",
         .value = "4294967297",
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "parm_table[0].fnFromHashStr failed."},
        {.name = "unsigned: trailing text refused",
         .key = "run hour",
         .value = "7x",
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "parm_table[15].fnFromHashStr failed."},
        {.name = "unsigned: a sign refused",
         .key = "owner",
         .value = "-1",
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "parm_table[11].fnFromHashStr failed."},
        {.name = "unsigned: beyond 32 bits",
         .key = "start year",
         .value = "4294967296",
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "parm_table[12].fnFromHashStr failed."},
        {.name = "unsigned: the largest",
         .key = "start year",
         .value = "4294967295",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_EQ(4294967295u, t.startYear); }},
        {.name = "text cut to its field",
         .key = "week",
         .value = "111111111",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_STREQ("1111111", t.week); }},
        {.name = "command not Base64",
         .key = "cmd",
         .value = "not base64!",
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "Base64 decoding failed. [not base64!]"},
        {.name = "command too long for its field",
         .key = "cmd",
         .value = std::string((VEXA_SCHED_CMD_SIZE + 2) / 3 * 4, 'Q'),
         .ret = -1,
         .code = VEXA_SCHED_TASK_ERR_BAD_FORMAT,
         .log = "Base64 decoding failed."},
        {.name = "empty command",
         .key = "cmd",
         .value = "",
         .ret = 0,
         .check = [](const VEXA_SCHED_TASK &t) { EXPECT_STREQ("", t.cmd); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pairs pairs = StoredPairs();
        pairs[c.key] = c.value;
        Hash hash(pairs);
        Task task = NewTask();
        // Gives the state a known starting value that neither "enabled" nor "disabled" would
        // produce, so the rows with an unknown state word can tell "left alone" from "stored".
        task->state = VEXA_SCHED_STATE_NOT_EXISTED;
        app.ClearLog();
        ClearError();
        EXPECT_EQ(c.ret, VEXASchedTaskFromHash(task.get(), hash.get()));
        if (c.ret == 0) {
            c.check(*task);
        } else {
            // A command that is too long reports a bad format here, whereas its setter reports a
            // buffer that is too small.
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
            EXPECT_TRUE(app.Logged(c.log));
        }
    }
}

// Takes a task the whole way: record to hash, hash to a section of a file, and back through a
// second hash into a fresh record, so nothing can be carried over in memory.
TEST_F(TaskRecordTest, TasksComeBackFromTheSectionFileTheyWereSavedTo)
{
    constexpr const char *kFile = "/tmp/scheduled_tasks";
    // Every byte value but NUL, and the longest command the field holds.
    std::string everyByte;
    // Starts at 1 because the command is passed as a C string, which a zero byte would end. That
    // gives 255 different bytes, line breaks and quotes included.
    for (int i = 1; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    std::string longest;
    // Adds whole runs of 255 bytes until the length is reached or passed; the resize below then
    // cuts it to exactly the longest command the setter accepts.
    while (longest.size() < VEXA_SCHED_CMD_SIZE - 1) {
        longest += everyByte;
    }
    longest.resize(VEXA_SCHED_CMD_SIZE - 1);

    // The name has a separate expected value because a line feed or carriage return in it comes
    // back as a blank. The command has none: it travels as Base64 and must return byte for byte.
    struct Case {
        const char *name;
        std::string cmd;
        std::string taskName;
        std::string nameBack;
    } cases[] = {
        {.name = "a command of two lines", .cmd = "echo a\necho b", .taskName = "two\nlines", .nameBack = "two lines"},
        {.name = "every byte", .cmd = everyByte, .taskName = "carriage\rreturn", .nameBack = "carriage return"},
        {.name = "the longest command", .cmd = longest, .taskName = "long", .nameBack = "long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task task = SampleTask();
        ASSERT_EQ(0, VEXASchedTaskSetCmd(task.get(), c.cmd.c_str()));
        ASSERT_EQ(0, VEXASchedTaskSetName(task.get(), c.taskName.c_str()));
        Hash out;
        ASSERT_EQ(0, VEXASchedTaskToHash(out.ptr(), task.get()));
        // All cases use the same file and the same section name, so the previous one is removed
        // first. The result is ignored, as there may be no file yet.
        unlink(kFile);
        // The section is named after the sample's id, 12. The section calls report success with a
        // positive number, unlike the task calls, which return 0.
        ASSERT_EQ(1, VLIBCFileAddSection(kFile, "12", out.get(), nullptr));

        Hash in;
        ASSERT_LT(0, VLIBCFileGetSection(kFile, "12", in.ptr()));
        Task back = NewTask();
        ASSERT_EQ(0, VEXASchedTaskFromHash(back.get(), in.get()));
        EXPECT_EQ(c.cmd, back->cmd);
        EXPECT_EQ(c.nameBack, back->name);
        EXPECT_EQ(task->runMin, back->runMin);
        EXPECT_STREQ(task->week, back->week);
    }
}

// Tests the converters on their own, without a hash or a record: text to number, number to text,
// and the comparisons.
TEST_F(TaskRecordTest, NumberConverters)
{
    struct Case {
        const char *name;
        // The target is a void pointer, so converters for signed and unsigned fields share one
        // type and the same table can hold both.
        int (*fromStr)(const char *, void *);
        const char *text;
        int ret;
        // Holds the expected bits, for signed values too: -2 is written as uint32_t(-2). In a row
        // that expects failure, 0 means that the field is not checked.
        uint32_t stored = 0;
    } cases[] = {
        {.name = "signed", .fromStr = VEXASchedParmStrToInt, .text = "-2", .ret = 0, .stored = uint32_t(-2)},
        {.name = "signed with blanks", .fromStr = VEXASchedParmStrToInt, .text = " 3 ", .ret = 0, .stored = 3},
        {.name = "signed lowest",
         .fromStr = VEXASchedParmStrToInt,
         .text = "-2147483648",
         .ret = 0,
         .stored = 0x80000000u},
        {.name = "signed below", .fromStr = VEXASchedParmStrToInt, .text = "-2147483649", .ret = -1},
        {.name = "unsigned", .fromStr = VEXASchedParmStrToUInt, .text = "59", .ret = 0, .stored = 59},
        {.name = "unsigned empty", .fromStr = VEXASchedParmStrToUInt, .text = "", .ret = 0, .stored = 0},
        {.name = "unsigned with a letter is stored and refused",
         .fromStr = VEXASchedParmStrToUInt,
         .text = "12h",
         .ret = -1,
         .stored = 12},
        {.name = "unsigned blank after", .fromStr = VEXASchedParmStrToUInt, .text = "12 ", .ret = -1, .stored = 12},
        {.name = "unsigned sign", .fromStr = VEXASchedParmStrToUInt, .text = " -0", .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A filler that no row expects, so a converter that reports success without storing
        // anything is caught even where the expected number is 0.
        uint32_t field = 0xDEADBEEF;
        ClearError();
        EXPECT_EQ(c.ret, c.fromStr(c.text, &field));
        // "12h" and "12 " are refused yet leave 12 in the field. After a return of -1 the caller
        // cannot count on the old value still being there.
        if (c.ret == 0 || c.stored) {
            EXPECT_EQ(c.stored, field);
        }
        // A success must also leave the error code at 0, not merely return 0.
        EXPECT_EQ(c.ret == 0 ? 0 : VEXA_SCHED_TASK_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
    }

    int32_t negative = -7;
    uint32_t large = 4000000000u;
    char buf[16];
    EXPECT_EQ(0, VEXASchedParmIntToStr(&negative, buf, sizeof(buf)));
    EXPECT_STREQ("-7", buf);
    EXPECT_EQ(0, VEXASchedParmUIntToStr(&large, buf, sizeof(buf)));
    EXPECT_STREQ("4000000000", buf);
    ClearError();
    // 4000000000 has ten digits and needs eleven bytes with the NUL, so a buffer of 10 is one too
    // short. Number text is refused and not cut, since a shortened number would be a different
    // number.
    EXPECT_EQ(-1, VEXASchedParmUIntToStr(&large, buf, 10));
    EXPECT_EQ(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());

    uint32_t one = 1;
    // The same bits compare differently by kind: unsigned, 4000000000 is above 1; read as signed
    // they are 4000000000 - 4294967296 = -294967296, which is below 1.
    EXPECT_EQ(1, VEXASchedParmUIntCompare(&large, &one)) << "unsigned, not signed";
    EXPECT_EQ(-1, VEXASchedParmIntCompare(&large, &one)) << "as signed it is negative";
    EXPECT_EQ(0, VEXASchedParmIntCompare(&one, &one));
}

} // namespace
