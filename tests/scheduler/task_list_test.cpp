// Task lists: comparing two tasks on an attribute, sorting a list by one,
// and freeing a list.
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "task_fixture.h"
#include "vexa/sched_task.h"

namespace {

using namespace schedtest;
using TaskListTest = vexasim::ApplianceTest;

// Each case builds a list in the given order, sorts it by a key and compares the ids. Names are
// compared as bytes, so "Task 10" comes before "Task 2" and "Task 9".
TEST_F(TaskListTest, SortByKey)
{
    struct Case {
        const char *name;
        const char *key;
        // 1 sorts ascending and any other value descending. Descending is the exact reverse of
        // ascending, equal tasks included: the names b, a, b, a of ids 1 to 4 give 2, 4, 1, 3 one
        // way and 3, 1, 4, 2 the other.
        int direction;
        std::vector<int> ids; // of the list before
        std::vector<std::string> names;
        std::vector<int> sorted; // ids after
    } cases[] = {
        {.name = "ids ascending",
         .key = "id",
         .direction = 1,
         .ids = {5, 9, 2},
         .names = {"", "", ""},
         .sorted = {2, 5, 9}},
        {.name = "ids descending",
         .key = "id",
         .direction = 0,
         .ids = {5, 9, 2},
         .names = {"", "", ""},
         .sorted = {9, 5, 2}},
        {.name = "any direction but 1 descends",
         .key = "id",
         .direction = 2,
         .ids = {2, 9, 5},
         .names = {"", "", ""},
         .sorted = {9, 5, 2}},
        {.name = "negative ids are signed",
         .key = "id",
         .direction = 1,
         .ids = {3, -1, 0},
         .names = {"", "", ""},
         .sorted = {-1, 0, 3}},
        {.name = "names byte by byte",
         .key = "name",
         .direction = 1,
         .ids = {1, 2, 3},
         .names = {"Task 9", "Task 10", "Task 2"},
         .sorted = {2, 3, 1}},
        {.name = "equal tasks keep their order",
         .key = "name",
         .direction = 1,
         .ids = {1, 2, 3, 4},
         .names = {"b", "a", "b", "a"},
         .sorted = {2, 4, 1, 3}},
        {.name = "descending reverses equal tasks too",
         .key = "name",
         .direction = 0,
         .ids = {1, 2, 3, 4},
         .names = {"b", "a", "b", "a"},
         .sorted = {3, 1, 4, 2}},
        {.name = "one task", .key = "id", .direction = 1, .ids = {4}, .names = {""}, .sorted = {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskList list;
        for (size_t i = 0; i < c.ids.size(); ++i) {
            list.Push(c.ids[i], c.names[i].c_str());
        }
        EXPECT_EQ(0, VEXASchedTaskListSort(list.ptr(), c.key, c.direction));
        EXPECT_EQ(c.sorted, list.Ids());
    }
}

TEST_F(TaskListTest, SortRefusesWhatNamesNoAttribute)
{
    TaskList list;
    list.Push(5);
    list.Push(2);
    const std::vector<int> before = {5, 2};

    // The values just outside both ends of the table, and one far beyond it. The row count itself
    // is already invalid, as the rows start at 0.
    for (int index : {-1, int{VEXA_SCHED_PARM_ROWS}, 1000}) {
        SCOPED_TRACE(index);
        ClearError();
        EXPECT_EQ(-1, VEXASchedTaskListSortByIndex(list.ptr(), index, 1));
        EXPECT_EQ(VEXA_SCHED_TASK_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(before, list.Ids());
        // A bad index gives -1, which is also the answer for "less", so the result alone does not
        // show the error. Ids 5 and 2 compared by a valid id row would give 1.
        EXPECT_EQ(-1, VEXASchedTaskCompare(list.get(), list.get()->next, index));
    }

    // Clearing the code first makes the 0 below meaningful: an unknown key fails without recording
    // an error, unlike a bad index.
    ClearError();
    EXPECT_EQ(-1, VEXASchedTaskListSort(list.ptr(), "ID", 1)) << "keys are exact";
    EXPECT_EQ(0, VLIBCErrorCodeGet()) << "an unknown key records nothing";
    EXPECT_EQ(before, list.Ids());

    // The two entry points differ on an empty list: sorting by key accepts it and returns 0, while
    // sorting by index logs it as a bad argument and returns -1.
    VEXA_SCHED_TASK *empty = nullptr;
    EXPECT_EQ(0, VEXASchedTaskListSort(&empty, "id", 1));
    app.ClearLog();
    EXPECT_EQ(-1, VEXASchedTaskListSortByIndex(&empty, 0, 1));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != *pTaskList)=[0]"));
    EXPECT_EQ(-1, VEXASchedTaskListSort(list.ptr(), nullptr, 1));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szKey)=[0]"));
}

TEST_F(TaskListTest, CompareByTheKindOfTheRow)
{
    Task a = NewTask();
    Task b = NewTask();
    struct Case {
        const char *name;
        // The row of the attribute in the parameter table; it also decides whether the values are
        // compared as signed, unsigned or text.
        int index;
        void (*fill)(VEXA_SCHED_TASK &, VEXA_SCHED_TASK &);
        // Exactly -1, 0 or 1, not a difference: states 0 and 2 give -1. The year 4000000000 read
        // as a signed 32-bit number would be -294967296 and turn the order round.
        int order;
    } cases[] = {
        {.name = "unsigned start year",
         .index = 12,
         .fill = [](VEXA_SCHED_TASK &x, VEXA_SCHED_TASK &y) { x.startYear = 4000000000u, y.startYear = 1; },
         .order = 1},
        {.name = "signed id",
         .index = 0,
         .fill = [](VEXA_SCHED_TASK &x, VEXA_SCHED_TASK &y) { x.id = -1, y.id = 1; },
         .order = -1},
        {.name = "text name",
         .index = 19,
         .fill =
             [](VEXA_SCHED_TASK &x, VEXA_SCHED_TASK &y) {
                 std::strcpy(x.name, "b");
                 std::strcpy(y.name, "abc");
             },
         .order = 1},
        {.name = "enumerated state",
         .index = 29,
         .fill = [](VEXA_SCHED_TASK &x, VEXA_SCHED_TASK &y) { x.state = 0, y.state = 2; },
         .order = -1},
        {.name = "next trigger time, not stored but sortable",
         .index = 28,
         .fill =
             [](VEXA_SCHED_TASK &x, VEXA_SCHED_TASK &y) {
                 std::strcpy(x.nextTriggerTime, "2013-04-10 10:00");
                 std::strcpy(y.nextTriggerTime, "2013-04-10 10:00");
             },
         .order = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share both records, so what the case before wrote must be cleared.
        std::memset(a.get(), 0, sizeof(VEXA_SCHED_TASK));
        std::memset(b.get(), 0, sizeof(VEXA_SCHED_TASK));
        c.fill(*a, *b);
        EXPECT_EQ(c.order, VEXASchedTaskCompare(a.get(), b.get(), c.index));
        // Swapping the tasks has to flip the sign, which a sort relies on; equal tasks stay at 0.
        EXPECT_EQ(-c.order, VEXASchedTaskCompare(b.get(), a.get(), c.index));
    }
}

TEST_F(TaskListTest, ListFreeEmptiesTheList)
{
    TaskList list;
    list.Push(1);
    list.Push(2);
    list.Push(3);
    // The call takes the address of the head and sets it to null, so a second call sees an empty
    // list and succeeds. The destructor of the list makes one more such call.
    EXPECT_EQ(0, VEXASchedTaskListFree(list.ptr()));
    EXPECT_EQ(nullptr, list.get());
    EXPECT_EQ(0, VEXASchedTaskListFree(list.ptr()));
}

} // namespace
