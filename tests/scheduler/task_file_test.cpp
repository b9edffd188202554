// The ordinary-task backend: the task file and its working copy, the next
// free id, the task lines of "/etc/crontab" and running a task now.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "backends/backends_int.h"
#include "crond_fixture.h"
#include "sync_calls.h"
#include "sync_calls_wrappers.h"
#include "task_fixture.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/error_state.h"
#include "vlibc/section.h"

namespace {

using namespace schedtest;
using vexasim::Appliance;
using namespace scheduler::internal;

// Each test puts task files and a crontab on disk, calls the backend and compares the resulting
// files byte for byte. Reads use the working copy under /tmp; a write builds both files anew, so
// afterwards they hold the same text. When the working copy is gone, a write or a sync starts from
// the permanent file instead. A sync then turns the enabled tasks into crontab lines and signals
// crond, leaving lines of other programs in place.
constexpr const char *kPerm = "/usr/vexa/etc/scheduled_tasks";
constexpr const char *kWork = "/tmp/scheduled_tasks";
constexpr const char *kCrontab = "/etc/crontab";

// A section of the task file: header, then the pairs of a stored task with
// the id and any pairs given.
std::string Section(const std::string &name, const Pairs &over = {})
{
    // The pairs sit in a sorted map, so equal arguments give equal bytes, and tests can compare a
    // whole file with a fresh call. The overrides come after the id is set from the name:
    // Section("2", {{"id", "7"}}) gives the header [2] over a key id=7.
    Pairs pairs = StoredPairs();
    pairs["id"] = name;
    for (const auto &[k, v] : over) {
        pairs[k] = v;
    }
    std::string text = "[" + name + "]\n";
    for (const auto &[k, v] : pairs) {
        text += k + "=" + v + "\n";
    }
    return text;
}

// What other programs keep in the crontab.
const std::string kForeign = "SHELL=/bin/sh\n"
                             "# m h dom mon dow user command\n"
                             "17\t*\t*\t*\t*\troot\t/usr/bin/other --job\n";

// A rename onto a path gives it another inode while a write in place keeps the old one, so
// comparing the number before and after tells the two apart. If stat fails, the test is marked
// failed and 0 comes back from the zeroed struct.
ino_t InodeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(0, stat(path, &st)) << path;
    return st.st_ino;
}

class TaskFileTest : public vexasim::ApplianceTest {
protected:
    // Only the crontab is filled here. Neither task file exists until a test writes it, so a test
    // that writes just one of them is testing the absence of the other.
    TaskFileTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::WriteFile(kCrontab, kForeign);
    }
    // The same tasks in both files.
    static void Files(const std::string &text)
    {
        Appliance::WriteFile(kPerm, text);
        Appliance::WriteFile(kWork, text);
    }
};

// The next id is the lowest number from 1 up that is neither a section's name nor an id key. Ids
// 1, 2 and 5 give 3, and ids 3 and 4 give 1, so gaps are filled before the end is extended.
TEST_F(TaskFileTest, NextFreeId)
{
    struct Case {
        const char *name;
        std::string file; // the working copy; "" none
        int32_t next;
    } cases[] = {
        {.name = "ids 3 and 4", .file = Section("3") + Section("4"), .next = 1},
        {.name = "ids 1, 2 and 5", .file = Section("1") + Section("2") + Section("5"), .next = 3},
        {.name = "ids 1, 2 and 3", .file = Section("1") + Section("2") + Section("3"), .next = 4},
        {.name = "the single id 1", .file = Section("1"), .next = 2},
        {.name = "the single id 0", .file = Section("0"), .next = 1},
        {.name = "no task", .file = "", .next = 1},
        {.name = "a section's name is taken although its id key says otherwise",
         .file = Section("1") + Section("2", {{"id", "7"}}),
         .next = 3},
        {.name = "a section that does not read as a task still holds its id",
         .file = Section("1") + Section("2", {{"run hour", "7x"}}),
         .next = 3},
        {.name = "an id key is taken although the section's name says otherwise",
         .file = Section("1") + Section("x", {{"id", "2"}}),
         .next = 3},
        {.name = "ids below 0 give no negative id", .file = Section("-5") + Section("1") + Section("2"), .next = 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before must go, or the case without a task would count its ids. The
        // permanent file is never written in this test, so there is nothing else to read ids from.
        unlink(kWork);
        if (!c.file.empty()) {
            Appliance::WriteFile(kWork, c.file);
        }
        // Starting at -1 shows a call that returns 0 without storing an id.
        int32_t next = -1;
        ASSERT_EQ(0, vexaschedule_next_id_get(&next));
        EXPECT_EQ(c.next, next);
    }
}

TEST_F(TaskFileTest, CreatingTheDailyTaskWritesItsLine)
{
    // Task 2 is disabled: it gets no crontab line but still holds its id, so the new task becomes
    // 5.
    Files(Section("1") + Section("2", {{"state", "disabled"}}) + Section("3") + Section("4"));
    // The line for id 9 belongs to no stored task and has to vanish, while the comment after it is
    // foreign and has to stay.
    Appliance::WriteFile(kCrontab, kForeign + "0\t0\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=9\n# after\n");

    Task task(VEXASchedTaskAlloc());
    ASSERT_TRUE(task);
    // A new record has no id until it is saved, although its default name already shows the next
    // free one.
    EXPECT_EQ(-1, task->id);
    EXPECT_STREQ("Task 5", task->name);
    // Starting at 2 and adding 4 up to the last work hour gives 2, 6 and 10; 14 is past the limit.
    // That is the hour field "2,6,10" expected below.
    VEXASchedTaskSetRunHour(task.get(), 2);
    VEXASchedTaskSetRunMin(task.get(), 30);
    VEXASchedTaskSetRepeatHour(task.get(), 4);
    VEXASchedTaskSetLastWorkHour(task.get(), 10);
    // The line break has to survive a file that is itself read line by line, which the load at the
    // end of the test checks.
    VEXASchedTaskSetCmd(task.get(), "/usr/bin/backup --all\nsecond line");
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(5, task->id);

    // Foreign lines come first in their old order, then one line for each enabled task by
    // ascending id.
    const std::string runner = "\troot\t/tmp/vexaschedtask --run id=";
    EXPECT_EQ(kForeign + "# after\n" + "30\t2\t*\t*\t*" + runner + "1\n" + "30\t2\t*\t*\t*" + runner + "3\n" +
                  "30\t2\t*\t*\t*" + runner + "4\n" + "30\t2,6,10\t*\t*\t*" + runner + "5\n",
              Appliance::ReadFile(kCrontab));
    EXPECT_EQ(Appliance::ReadFile(kPerm), Appliance::ReadFile(kWork));

    Task back(VEXASchedTaskAlloc());
    ASSERT_EQ(0, VEXASchedTaskLoad(5, back.get()));
    EXPECT_STREQ("Task 5", back->name);
    EXPECT_STREQ("/usr/bin/backup --all\nsecond line", back->cmd);
    EXPECT_EQ(2u, back->runHour);
}

TEST_F(TaskFileTest, WriteWithoutWorkingCopyStartsFromThePermanentFile)
{
    // Were the missing working copy taken as "no tasks", the new task would get id 1 and the
    // rename would replace both stored tasks.
    Appliance::WriteFile(kPerm, Section("1") + Section("2"));
    Task task(VEXASchedTaskAlloc());
    ASSERT_TRUE(task);
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(3, task->id) << "tasks 1 and 2 of the permanent file keep their ids";

    TaskList list;
    // The new section goes to the end of the file, and the listing runs from the last section to
    // the first, hence 3, 2, 1.
    ASSERT_EQ(3, vexaschedule_list(list.ptr(), nullptr));
    EXPECT_EQ((std::vector<int>{3, 2, 1}), list.Ids());
    EXPECT_EQ(Appliance::ReadFile(kPerm), Appliance::ReadFile(kWork));
}

TEST_F(TaskFileTest, FilesAreReplacedByRename)
{
    Files(Section("1"));
    // Other names of the old files keep the old content: nothing is
    // written into a file in place.
    ASSERT_EQ(0, link(kPerm, "/usr/vexa/etc/scheduled_tasks.old"));
    // A hard link shares the inode of the file, so a write in place would show up under the .old
    // name too.
    ASSERT_EQ(0, link(kWork, "/tmp/scheduled_tasks.old"));
    const ino_t perm = InodeOf(kPerm);
    const ino_t work = InodeOf(kWork);
    // And a link at the scratch name a fixed name would use.
    Appliance::WriteFile("/etc/victim", "keep\n");
    // The library runs inside the test's own process, so getpid() gives the number it would use
    // itself in such a name. Opening that name for writing would follow the link and change
    // /etc/victim.
    const std::string fixedScratch = "/tmp/scheduled_tasks.tmp." + std::to_string(getpid());
    ASSERT_EQ(0, symlink("/etc/victim", fixedScratch.c_str()));

    Task task = NewTask();
    ASSERT_EQ(1, vexaschedule_get_by_id(1, task.get()));
    VEXASchedTaskSetName(task.get(), "Renamed");
    // The result counts the sections written or removed, so 1 is success here and 0 means that
    // nothing matched.
    ASSERT_EQ(1, vexaschedule_section_write(1, task.get()));

    EXPECT_NE(perm, InodeOf(kPerm));
    EXPECT_NE(work, InodeOf(kWork));
    EXPECT_EQ(Section("1"), Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks.old"));
    EXPECT_EQ(Section("1"), Appliance::ReadFile("/tmp/scheduled_tasks.old"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kPerm).find("name=Renamed\n"));
    EXPECT_EQ(Appliance::ReadFile(kPerm), Appliance::ReadFile(kWork));
    EXPECT_EQ("keep\n", Appliance::ReadFile("/etc/victim"));
}

// Both new files are on the disk before either takes its name, each synced
// once: a second sync of the same bytes is a wait for the disk for nothing.
TEST_F(TaskFileTest, EachNewFileIsSyncedOnceBeforeEitherRename)
{
    Files(Section("1"));
    Task task = NewTask();
    ASSERT_EQ(1, vexaschedule_get_by_id(1, task.get()));
    VEXASchedTaskSetName(task.get(), "Renamed");
    // The recorder starts after the files are set up and the task is read, so it holds only the
    // calls of the write below.
    vexasim::SyncCalls calls;
    ASSERT_EQ(1, vexaschedule_section_write(1, task.get()));
    // Both syncs are measured against the earlier of the two renames. With the order sync A,
    // rename A, sync B, rename B, the sync of B is at 2 and the first rename at 1, which fails. A
    // rename that is missing gives a negative position and is caught by the check inside the loop.
    const int first = std::min(calls.FindRenameTo(kPerm), calls.FindRenameTo(kWork));
    for (const char *path : {kPerm, kWork}) {
        SCOPED_TRACE(path);
        const int renamed = calls.FindRenameTo(path);
        ASSERT_GE(renamed, 0) << calls.Text();
        // The path recorded for the rename is the scratch name, under which the sync of that file
        // was recorded before it took its final name.
        const std::string temp = calls.Calls()[static_cast<size_t>(renamed)].path;
        EXPECT_EQ(1, calls.Count('F', temp)) << calls.Text();
        EXPECT_LT(calls.Find('F', temp), first) << calls.Text();
    }
}

// A write that succeeds leaves the last error as it was, for a new task's
// section as for a stored one's: a caller's error from before is still
// the one it reads.
TEST_F(TaskFileTest, AWriteThatSucceedsLeavesTheLastError)
{
    Files(Section("1"));
    // Id 2 has no section yet and id 1 has one, so the two rounds go through adding and replacing.
    // Both write the record read from section 1.
    for (const int32_t id : {2, 1}) {
        SCOPED_TRACE(id);
        Task task = NewTask();
        ASSERT_EQ(1, vexaschedule_get_by_id(1, task.get()));
        // The marker is set after the read, so only the write could disturb it.
        VLIBCErrorSet(0x4200, "marker", 7);
        ASSERT_EQ(1, vexaschedule_section_write(id, task.get()));
        EXPECT_EQ(0x4200, VLIBCErrorCodeGet());
        EXPECT_STREQ("marker", VLIBCErrorFileGet());
        EXPECT_EQ(7, VLIBCErrorLineGet());
    }
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kPerm).find("[2]\n"));
}

TEST_F(TaskFileTest, RemovingAMissingSectionChangesNothing)
{
    Files(Section("1"));
    const ino_t perm = InodeOf(kPerm);
    // A null task asks for the removal of the section.
    EXPECT_EQ(0, vexaschedule_section_write(4, nullptr));
    EXPECT_EQ(0, vexaschedule_delete(4));
    // Equal content alone would not show that the file was left alone; the unchanged inode also
    // rules out a rename of identical bytes.
    EXPECT_EQ(perm, InodeOf(kPerm));
    EXPECT_EQ(Section("1"), Appliance::ReadFile(kPerm));
    // Task 1 is enabled and has no line yet, so a sync would have added one at 02:30.
    EXPECT_EQ(kForeign, Appliance::ReadFile(kCrontab)) << "no sync without a removal";

    EXPECT_EQ(1, vexaschedule_delete(1));
    // Removing the last section leaves an empty file, not a missing one.
    EXPECT_EQ("", Appliance::ReadFile(kPerm));
    EXPECT_EQ(kForeign, Appliance::ReadFile(kCrontab));
}

TEST_F(TaskFileTest, Listing)
{
    Appliance::WriteFile(kWork,
                         Section("1") + Section("2", {{"run hour", "x"}}) + Section("7", {{"id", "9"}}) + Section("3"));
    TaskList list;
    // Two tasks are in the list beforehand, to show that a listing appends to it and returns only
    // the number of tasks it added.
    list.Push(100);
    list.Push(101);
    ASSERT_EQ(3, vexaschedule_list(list.ptr(), nullptr));
    EXPECT_EQ((std::vector<int>{100, 101, 3, 9, 1}), list.Ids()) << "new tasks in reverse order of their sections";
    // Section 2 has a run hour that is no number. It is logged and skipped, and the sections after
    // it are still read.
    EXPECT_TRUE(app.Logged("parm_table[15].fnFromHashStr failed."));
    // The third node is the first one added by the listing, after 100 and 101. The backend and the
    // next trigger time are filled in by the listing, as the section holds neither.
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXASCHEDULE, list.get()->next->next->backend);
    EXPECT_STRNE("", list.get()->next->next->nextTriggerTime);

    Task task = NewTask();
    // A lookup goes by the section's name and the record takes its id from the key: 7 finds the
    // task that calls itself 9, while 9 finds nothing and marks the record as not existing.
    EXPECT_EQ(1, vexaschedule_get_by_id(7, task.get()));
    EXPECT_EQ(9, task->id);
    EXPECT_EQ(0, vexaschedule_get_by_id(9, task.get()));
    EXPECT_EQ(VEXA_SCHED_STATE_NOT_EXISTED, task->state);

    TaskList only;
    // The filter sees the finished record, so it matches the id key 9 and not the section name 7.
    // A nonzero result keeps the task.
    EXPECT_EQ(1, vexaschedule_list(only.ptr(), [](const VEXA_SCHED_TASK *t) { return t->id == 9 ? 1 : 0; }));
    EXPECT_EQ(std::vector<int>{9}, only.Ids());

    unlink(kWork);
    EXPECT_EQ(0, vexaschedule_list(only.ptr(), nullptr));
}

// Two sections of one id: the listing and the crontab read the id as a
// lookup by it does, so a task is listed and gets a line exactly when the
// lookup finds it.
TEST_F(TaskFileTest, ASecondSectionOfAnIdIsReadAsTheLookupReadsIt)
{
    // A lookup stops at the first section with the name. An empty first [5] therefore hides the
    // full one after it, and with two full ones the listing has two entries that both carry the
    // first one's hour 2.
    struct Case {
        const char *name;
        std::string text;
        std::vector<int> listed;
    } cases[] = {
        {.name = "the first section of the id is empty",
         .text = "[5]\n;left by hand\n" + Section("5") + Section("6"),
         .listed = {6}},
        {.name = "the first section of the id holds the task",
         .text = Section("5") + Section("5", {{"run hour", "7"}}),
         .listed = {5, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Files(c.text);
        Appliance::WriteFile(kCrontab, kForeign);
        TaskList list;
        ASSERT_EQ(static_cast<int>(c.listed.size()), vexaschedule_list(list.ptr(), nullptr));
        EXPECT_EQ(c.listed, list.Ids());
        for (const VEXA_SCHED_TASK *t = list.get(); t; t = t->next) {
            EXPECT_EQ(2, t->runHour) << "the first section's time";
        }
        Task task = NewTask();
        // The expected ids also serve as the flag for whether task 5 can be found: the list starts
        // with 5 in just the case where the lookup succeeds.
        EXPECT_EQ(c.listed.front() == 5 ? 1 : 0, vexaschedule_get_by_id(5, task.get()));
        ASSERT_EQ(0, vexaschedule_sync());
        const std::string crontab = Appliance::ReadFile(kCrontab);
        EXPECT_EQ(c.listed.front() == 5, crontab.find("--run id=5\n") != std::string::npos) << crontab;
        // Hour 7 stands only in the second section, so a line with it would mean that the sync
        // read that section directly.
        EXPECT_EQ(std::string::npos, crontab.find("\t7\t*\t*\t*\troot")) << crontab;
    }
}

// A task is read from its section's own pairs as from the hash that the
// section reader fills: the same task, or the same failure, for sections
// that a hash reads in its own way.
TEST_F(TaskFileTest, ASectionReadsAsTheTaskOfItsHash)
{
    // The length has to be given, since a string built from the literal alone would end at the
    // NUL: 10 bytes of "run hour=3", the NUL, 4 bytes of "junk" and the line break make 16.
    const std::string nul("run hour=3\0junk\n", 16);
    struct Case {
        const char *name;
        std::string body;
        bool reads;
    } cases[] = {
        {.name = "a key written twice keeps its last value", .body = "run hour=4\nrun hour=5\n", .reads = true},
        {.name = "a value cut at a NUL byte", .body = nul, .reads = true},
        {.name = "a quoted, blank-padded key and value", .body = " \"run min\" = \"17\" \n", .reads = true},
        {.name = "an unknown state leaves the field", .body = "state=paused\n", .reads = true},
        {.name = "keys of no row and comments", .body = "# note\nbackend=9\nextra=1\n", .reads = true},
        {.name = "a bad number", .body = "run hour=x\n", .reads = false},
        {.name = "a required key missing", .body = "", .reads = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pairs pairs = StoredPairs();
        // A body can only add lines, so the case of the missing key has to take "app" out of the
        // stored pairs.
        if (std::string(c.name) == "a required key missing") {
            pairs.erase("app");
        }
        std::string text = "[7]\n";
        for (const auto &[k, v] : pairs) {
            text += k + "=" + v + "\n";
        }
        // The body follows the stored pairs, so its keys repeat earlier ones: run hour is 2, then
        // 4, then 5, and 5 counts. Section 8 behind it shows that reading stops at the next
        // header.
        text += c.body + "[8]\nid=8\n";
        Files(text);

        // The first way: the section reader fills a hash, and the task is made from the hash.
        Hash hash;
        ASSERT_LT(0, VLIBCFileGetSection(kWork, "7", hash.ptr()));
        Task fromHash = NewTask();
        ASSERT_EQ(c.reads ? 0 : -1, VEXASchedTaskFromHash(fromHash.get(), hash.get()));

        // The second way: the whole file is loaded once, and the texts of the section's rows are
        // turned into a task without a hash.
        TaskFileImage image;
        ASSERT_EQ(0, image.Load());
        TaskRowTexts rows;
        // Only whether there is anything to read is compared, not the two counts, because the hash
        // also holds keys that belong to no row.
        EXPECT_EQ(static_cast<size_t>(VLIBCSzHashPairNum(hash.get())) > 0, image.RowsOf("7", &rows) > 0);
        Task fromRows = NewTask();
        ASSERT_EQ(c.reads ? 0 : -1, TaskFromRowTexts(fromRows.get(), rows));
        // After a failure the content of the records is not compared, only that both ways refuse
        // the section.
        if (c.reads) {
            ExpectSameTask(*fromHash, *fromRows);
        }
    }
}

TEST_F(TaskFileTest, TaskLines)
{
    struct Case {
        const char *name;
        Pairs pairs;
        // The fields are minute, hour, day, month and weekday. Position n of the week text stands
        // for weekday n counted from Sunday as 0, so "0101010" gives 1,3,5.
        std::string line; // "" none
    } cases[] = {
        {.name = "disabled: no line", .pairs = {{"state", "disabled"}}, .line = ""},
        {.name = "weekly on Monday, Wednesday, Friday",
         .pairs = {{"type", "weekly"}, {"week", "0101010"}},
         .line = "30\t2\t*\t*\t1,3,5"},
        {.name = "weekly without a day: no line", .pairs = {{"type", "weekly"}, {"week", "0000000"}}, .line = ""},
        {.name = "monthly on the 15th", .pairs = {{"type", "monthly"}, {"start day", "15"}}, .line = "30\t2\t15\t*\t*"},
        {.name = "yearly from 2013-03-07",
         .pairs = {{"type", "yearly"}, {"start year", "2013"}, {"start month", "3"}, {"start day", "7"}},
         .line = "30\t2\t7\t3\t*"},
        {.name = "once",
         .pairs = {{"type", "once"}, {"start month", "12"}, {"start day", "24"}},
         .line = "30\t2\t24\t12\t*"},
        {.name = "repeated past the last work hour",
         .pairs = {{"run hour", "8"}, {"repeat hour", "3"}, {"last work hour", "7"}},
         .line = "30\t8\t*\t*\t*"},
        {.name = "repeated beyond the day",
         .pairs = {{"run hour", "20"}, {"repeat hour", "2"}, {"last work hour", "99"}},
         .line = "30\t20,22\t*\t*\t*"},
    };
    // In the repeat cases the first run always stays: 8 + 3 = 11 is past the last work hour 7,
    // which leaves just 8. From 20 in steps of 2 the hours end at 22, as 24 is no hour of the day
    // even though the limit is 99.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kWork, Section("6", c.pairs));
        Appliance::WriteFile(kCrontab, kForeign);
        ASSERT_EQ(0, vexaschedule_sync());
        EXPECT_EQ(kForeign + (c.line.empty() ? "" : c.line + "\troot\t/tmp/vexaschedtask --run id=6\n"),
                  Appliance::ReadFile(kCrontab));
    }
}

TEST_F(TaskFileTest, CrontabRewrite)
{
    Files(Section("2"));
    // A comment that names the runner is the scheduler's own too; a last
    // line without its break is ended.
    Appliance::WriteFile(kCrontab,
                         "# /tmp/vexaschedtask lines below\n1\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=8\n" +
                             kForeign + "5\t5\t*\t*\t*\troot\t/bin/last");
    chmod(kCrontab, 0600);
    ASSERT_EQ(0, vexaschedule_sync());
    // The unfinished last line gets its break first; otherwise the task line would be joined to
    // it. New lines go to the end, wherever the old ones stood.
    EXPECT_EQ(kForeign + "5\t5\t*\t*\t*\troot\t/bin/last\n30\t2\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n",
              Appliance::ReadFile(kCrontab));
    struct stat st {};
    ASSERT_EQ(0, stat(kCrontab, &st));
    EXPECT_EQ(0600u, st.st_mode & 07777) << "the old file's mode is kept";

    // Without a crontab the rewrite fails, and creates none.
    unlink(kCrontab);
    Task task = NewTask();
    ASSERT_EQ(1, vexaschedule_get_by_id(2, task.get()));
    task->name[0] = '\0';
    // Creating writes the section first and syncs afterwards, so -1 does not mean that nothing was
    // stored. Id 1 is used because only 2 is taken.
    EXPECT_EQ(-1, vexaschedule_create(task.get()));
    EXPECT_TRUE(app.Logged("sync crontab failed."));
    EXPECT_FALSE(Appliance::Exists(kCrontab));
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kWork).find("[1]\n")) << "the section was written";
}

// A sync while the working copy is gone rewrites the task lines from the
// stored tasks of the permanent file, as a write does, rather than from no
// task at all.
TEST_F(TaskFileTest, SyncWithoutWorkingCopyStartsFromThePermanentFile)
{
    // The old lines run at 01:01, a time no stored task has, so a line that was kept can be told
    // from one that was rebuilt.
    const std::string oldLines = "1\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
                                 "1\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n";
    struct Case {
        const char *name;
        const char *perm; // nullptr: no permanent file either
        std::string crontab;
    } cases[] = {
        {.name = "stored tasks keep their lines",
         .perm = "tasks",
         .crontab = kForeign + "30\t2\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
                               "30\t4\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n"},
        {.name = "no task stored anywhere", .perm = nullptr, .crontab = kForeign},
    };
    // The sections stand in the order 3, 2, 1, yet the lines are expected as 1, 3: the crontab
    // follows the ids, not the file.
    const std::string tasks = Section("3", {{"run hour", "4"}}) + Section("2", {{"state", "disabled"}}) + Section("1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kPerm);
        unlink(kWork);
        // The member is only a flag here; the text written is that of the tasks above.
        if (c.perm) {
            Appliance::WriteFile(kPerm, tasks);
        }
        Appliance::WriteFile(kCrontab, kForeign + oldLines);
        ASSERT_EQ(0, vexaschedule_sync());
        EXPECT_EQ(c.crontab, Appliance::ReadFile(kCrontab));
        if (c.perm) {
            EXPECT_EQ(tasks, Appliance::ReadFile(kWork)) << "the working copy is made again";
        } else {
            EXPECT_FALSE(Appliance::Exists(kWork));
        }
    }
}

// File-wide because a signal handler is a plain function and a lambda used as one cannot capture a
// local counter.
int gHups = 0;

TEST_F(TaskFileTest, CrondIsSignalledThroughItsPidFile)
{
    Files(Section("1"));
    {
        // The block ends the fixture's life before the cases below put their own text in the pid
        // file.
        Crond crond;
        ASSERT_TRUE(crond.Ready());
        ASSERT_EQ(0, vexaschedule_sync());
        EXPECT_EQ(1, crond.Hups());
    }
    // A pid file naming no daemon must not send the signal to a group of
    // processes (0: the caller's own group, -1: every process).
    struct sigaction count {};
    struct sigaction saved {};
    // Without a handler a SIGHUP that reached this process would end it; counting keeps the test
    // running and shows the mistake.
    count.sa_handler = [](int) { ++gHups; };
    sigaction(SIGHUP, &count, &saved);
    for (const char *pid : {"0\n", "-1\n", "1\n", "junk\n"}) {
        SCOPED_TRACE(pid);
        gHups = 0;
        Appliance::WriteFile("/var/run/crond.pid", pid);
        // The same message is expected in each round, so one left from the round before must not
        // count.
        app.ClearLog();
        // The sync still succeeds: a crond that cannot be signalled is logged but not reported as
        // a failure.
        EXPECT_EQ(0, vexaschedule_sync());
        // A stray signal gets 100 ms to arrive before the counter is read.
        usleep(100000);
        EXPECT_EQ(0, gHups);
        EXPECT_TRUE(app.Logged("Failed to hup crond."));
    }
    sigaction(SIGHUP, &saved, nullptr);
}

TEST_F(TaskFileTest, RunNow)
{
    struct Case {
        const char *name;
        const char *cmd;
        uint32_t owner;
        int cbComment;
        int status;
        std::string comment;
    } cases[] = {
        {.name = "exit 0", .cmd = "true", .owner = 0, .cbComment = 16, .status = VEXA_SCHED_RUN_OK, .comment = ""},
        {.name = "exit 2",
         .cmd = "exit 2",
         .owner = 0,
         .cbComment = 16,
         .status = VEXA_SCHED_RUN_FAILED,
         .comment = "2"},
        {.name = "killed by 9",
         .cmd = "kill -9 $$",
         .owner = 0,
         .cbComment = 16,
         .status = VEXA_SCHED_RUN_SIGNALED,
         .comment = "9"},
        {.name = "comment cut to the caller's size",
         .cmd = "exit 127",
         .owner = 0,
         .cbComment = 2,
         .status = VEXA_SCHED_RUN_FAILED,
         .comment = "1"},
        {.name = "an owner without an account",
         .cmd = "true",
         .owner = 54321,
         .cbComment = 16,
         .status = VEXA_SCHED_RUN_NOT_STARTED,
         .comment = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Task task = NewTask();
        // The commands need a shell: "exit 2" is a builtin, and $$ is the shell's own process id,
        // so the shell itself is what signal 9 ends.
        VEXASchedTaskSetCmd(task.get(), c.cmd);
        task->owner = c.owner;
        int status = -1;
        // Old values in the status and the comment show that each run sets both; a successful run
        // has to empty the comment.
        char comment[16] = "old";
        // The result only says that the call was carried out. A failed command, or one that could
        // not be started, is told by the status. The size includes the NUL, so 2 leaves "1" of
        // "127".
        ASSERT_EQ(0, vexaschedule_run(task.get(), &status, comment, c.cbComment));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.comment, comment);
    }
    int status = 0;
    char comment[4];
    EXPECT_EQ(-1, vexaschedule_run(nullptr, &status, comment, 4));
    // The temporary record lives until the end of the full expression, so the pointer is valid
    // during the call.
    EXPECT_EQ(-1, vexaschedule_run(NewTask().get(), &status, comment, 0));
    EXPECT_TRUE(app.Logged("Invaild Argument (0 < cbComment)"));
}

TEST_F(TaskFileTest, ATaskOfAnotherOwnerRunsAsThatOwner)
{
    Task task = NewTask();
    // "nobody" of the appliance's account files.
    VEXASchedTaskSetCmd(task.get(), "id -u > /tmp/who; id -g >> /tmp/who; touch /etc/owned_by_root 2>/dev/null; true");
    task->owner = 65534;
    // The owner is not root and has to create /tmp/who, so the directory must be writable for
    // everyone.
    chmod("/tmp", 01777);
    int status = -1;
    char comment[8];
    ASSERT_EQ(0, vexaschedule_run(task.get(), &status, comment, sizeof(comment)));
    // The command ends in "true", so the expected failure of touch does not turn into a failed
    // run.
    EXPECT_EQ(VEXA_SCHED_RUN_OK, status);
    // The first line is the user id and the second the group id: both have to change, not just the
    // user.
    EXPECT_EQ("65534\n65534\n", Appliance::ReadFile("/tmp/who"));
    EXPECT_FALSE(Appliance::Exists("/etc/owned_by_root"));
}

} // namespace
