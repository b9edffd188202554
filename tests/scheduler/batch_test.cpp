// Saving, loading and editing many tasks in one call: what each task leaves
// in the task files and the crontab (ids, names, lines), its result, and
// the plug-in stages around its write.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "backends/backends_int.h"
#include "bios_fixtures.h"
#include "crond_fixture.h"
#include "plugin_fixture.h"
#include "task_fixture.h"
#include "tests/core/file_fixture.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/error_state.h"

namespace {

using namespace schedtest;
using vexasim::Appliance;

constexpr const char *kPerm = "/usr/vexa/etc/scheduled_tasks";
constexpr const char *kWork = "/tmp/scheduled_tasks";
constexpr const char *kCrontab = "/etc/crontab";
constexpr const char *kPowerConf = "/etc/power_sched.conf";

// A stored task's section, with the pairs given over those of StoredPairs.
std::string Section(int id, const Pairs &over = {})
{
    Pairs pairs = StoredPairs();
    pairs["id"] = std::to_string(id);
    for (const auto &[k, v] : over) {
        pairs[k] = v;
    }
    std::string text = "[" + std::to_string(id) + "]\n";
    for (const auto &[k, v] : pairs) {
        text += k + "=" + v + "\n";
    }
    return text;
}

const std::string kForeignCron = "SHELL=/bin/sh\n17\t*\t*\t*\t*\troot\t/usr/bin/other --job\n";

std::string RunnerLine(int id)
{
    return "root\t/tmp/vexaschedtask --run id=" + std::to_string(id) + "\n";
}

size_t CountOf(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// The section headers of a task file, in file order.
std::vector<std::string> Headers(const std::string &text)
{
    std::vector<std::string> headers;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        if (text[at] == '[') {
            headers.push_back(text.substr(at, nl - at));
        }
        at = nl + 1;
    }
    return headers;
}

// A new task of "/bin/other" saved on its own: its id, or -1.
int32_t SaveOther()
{
    Task other(VEXASchedTaskAlloc());
    VEXASchedTaskSetCmd(other.get(), "/bin/other");
    VEXASchedTaskSetApp(other.get(), "VEXA.KVT.TaskScheduler.App");
    EXPECT_EQ(0, VEXASchedTaskSave(other.get()));
    return other->id;
}

ino_t InodeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(0, stat(path, &st)) << path;
    return st.st_ino;
}

// The folder made read-only where it stands (it is no mount point).
void BindReadOnly(const std::string &dir)
{
    ASSERT_EQ(0, mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr)) << std::strerror(errno);
    ASSERT_EQ(0, mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
        << std::strerror(errno);
}

// One task of a batch, as the caller builds it before the saves.
struct Item {
    enum Kind {
        New,       // a new ordinary task
        Edit,      // a stored task loaded by id, then changed
        NoBackend, // a new task of backend 5, which no backend takes
        Null,      // no record at all
        Unknown,   // an edit of an id that has no section
        Power,     // a new power-off schedule
    } kind;
    int id = 0;            // Edit, Unknown
    int storeAs = 0;       // Edit: the id the record is saved under, when not the one it read
    unsigned hour = 3;     // the run hour set on the task
    const char *name = ""; // New: the name set ("" keeps the default, or none)
    bool keepDefaultName = true;
    bool enabled = true;
};

class BatchTest : public vexasim::ApplianceTest {
protected:
    BatchTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        vexasim::InstallBiosDriver();
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
        Plugins(false);
    }

    // The scripts of both actions, or no plug-in folder at all.
    static void Plugins(bool on)
    {
        for (const char *action : {"task_create", "task_edit"}) {
            if (on) {
                InstallTaskPlugin(action);
            } else {
                std::filesystem::remove_all(std::string("/usr/libexec/") + action);
            }
        }
    }

    struct Fixture {
        std::string tasks; // both task files
        std::string crontab = kForeignCron;
        std::string power = "[Power On schedule]\n[Power Off schedule]\n";
    };

    void Lay(const Fixture &f)
    {
        app.ClearLog();
        Appliance::WriteFile(kPerm, f.tasks, 0640);
        Appliance::WriteFile(kWork, f.tasks);
        Appliance::WriteFile(kCrontab, f.crontab, 0600);
        Appliance::WriteFile(kPowerConf, f.power);
        unlink(kPluginRuns);
    }

    // The records of the batch, built as a caller would before saving.
    static std::vector<Task> Build(const std::vector<Item> &items)
    {
        std::vector<Task> tasks;
        for (const Item &item : items) {
            Task t;
            switch (item.kind) {
            case Item::New:
                t.reset(VEXASchedTaskAlloc());
                if (!item.keepDefaultName) {
                    VEXASchedTaskSetName(t.get(), item.name);
                }
                VEXASchedTaskSetCmd(t.get(), ("/bin/job --hour " + std::to_string(item.hour)).c_str());
                VEXASchedTaskSetApp(t.get(), "VEXA.KVT.TaskScheduler.App");
                break;
            case Item::Edit:
                t = NewTask();
                EXPECT_EQ(0, VEXASchedTaskLoad(item.id, t.get())) << item.id;
                if (item.storeAs != 0) {
                    t->id = item.storeAs;
                }
                break;
            case Item::NoBackend:
                t.reset(VEXASchedTaskAlloc());
                t->backend = 5;
                break;
            case Item::Null:
                break;
            case Item::Unknown:
                t.reset(VEXASchedTaskAlloc());
                t->id = item.id;
                break;
            case Item::Power:
                t = NewTask();
                t->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
                EXPECT_EQ(0, VEXASchedTaskLoad(-1, t.get()));
                VEXASchedTaskSetAppArgs(t.get(), "poweroff");
                VEXASchedTaskSetWeek(t.get(), "0100010");
                t->runMin = 5;
                break;
            }
            if (t) {
                t->runHour = item.hour;
                VEXASchedTaskSetEnabled(t.get(), item.enabled ? 1 : 0);
            }
            tasks.push_back(std::move(t));
        }
        return tasks;
    }

    static std::vector<VEXA_SCHED_TASK *> Pointers(const std::vector<Task> &tasks)
    {
        std::vector<VEXA_SCHED_TASK *> ptrs;
        for (const Task &t : tasks) {
            ptrs.push_back(t.get());
        }
        return ptrs;
    }

    static std::vector<int> Ids(const std::vector<Task> &tasks)
    {
        std::vector<int> ids;
        for (const Task &t : tasks) {
            ids.push_back(t ? t->id : -99);
        }
        return ids;
    }

    // Every ordinary task saved is stored as it was saved, once, in both
    // files alike, with a crontab line when it is enabled and none else;
    // the other programs' lines stay.
    static void ExpectStored(const std::vector<Task> &tasks, const std::vector<int> &results)
    {
        const std::string work = Appliance::ReadFile(kWork);
        EXPECT_EQ(work, Appliance::ReadFile(kPerm));
        const std::vector<std::string> headers = Headers(work);
        EXPECT_EQ(headers.size(), std::set<std::string>(headers.begin(), headers.end()).size()) << "ids are unique";
        const std::string crontab = Appliance::ReadFile(kCrontab);
        EXPECT_EQ(0u, crontab.rfind(kForeignCron, 0)) << crontab;
        std::map<int, const VEXA_SCHED_TASK *> last; // a task saved twice ends as its last save
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (results[i] == 0 && tasks[i]->backend == VEXA_SCHED_BACKEND_VEXASCHEDULE) {
                last[tasks[i]->id] = tasks[i].get();
            }
        }
        for (const auto &[id, saved] : last) {
            SCOPED_TRACE(id);
            Task stored = NewTask();
            ASSERT_EQ(0, VEXASchedTaskLoad(id, stored.get()));
            EXPECT_STREQ(saved->name, stored->name);
            EXPECT_EQ(saved->runHour, stored->runHour);
            EXPECT_EQ(saved->state, stored->state);
            EXPECT_EQ(saved->state == VEXA_SCHED_STATE_ENABLED ? 1u : 0u, CountOf(crontab, RunnerLine(id)));
        }
    }
};

TEST_F(BatchTest, NewTasksTakeTheFreeIdsInOrder)
{
    Lay({.tasks = Section(1) + Section(3)});
    std::vector<Task> tasks = Build({{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}});
    std::vector<int> results(3, 42);
    ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), results);
    EXPECT_EQ((std::vector<int>{2, 4, 5}), Ids(tasks));
    // Each new task is in both files, with a crontab line of its own.
    for (int id : {2, 4, 5}) {
        const std::string header = "[" + std::to_string(id) + "]\n";
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kPerm).find(header)) << id;
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kWork).find(header)) << id;
        EXPECT_EQ(1u, CountOf(Appliance::ReadFile(kCrontab), RunnerLine(id))) << id;
    }
}

TEST_F(BatchTest, TheFilesAreRewrittenOnceForTheBatch)
{
    Lay({.tasks = Section(1)});
    const ino_t before = InodeOf(kWork);
    Crond crond;
    ASSERT_TRUE(crond.Ready());
    std::vector<Task> tasks =
        Build({{.kind = Item::New}, {.kind = Item::Edit, .id = 1, .hour = 9}, {.kind = Item::New}});
    std::vector<int> results(3, 42);
    ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));
    // crond is told once, after the one rewrite of the crontab.
    EXPECT_EQ(1, crond.Hups());
    EXPECT_NE(before, InodeOf(kWork)) << "the working copy is replaced by a rename";
}

TEST_F(BatchTest, AnInvalidTaskFailsAlone)
{
    Lay({.tasks = Section(1)});
    std::vector<Task> tasks = Build({{.kind = Item::New, .hour = 4},
                                     {.kind = Item::NoBackend},
                                     {.kind = Item::Null},
                                     {.kind = Item::Unknown, .id = 42},
                                     {.kind = Item::Edit, .id = 1, .hour = 9}});
    std::vector<int> results(tasks.size(), 42);
    ClearError();
    EXPECT_EQ(-1, scheduler::SaveTasks(Pointers(tasks), results));
    EXPECT_EQ((std::vector<int>{0, -1, -1, -1, 0}), results);
    EXPECT_EQ(2, tasks[0]->id);
    EXPECT_TRUE(app.Logged("No create backend (5) is found for task [-1] "));
    EXPECT_TRUE(app.Logged("Add task failed."));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != pTask)"));
    EXPECT_TRUE(app.Logged("get task failed. id:[42] "));
    EXPECT_TRUE(app.Logged("Set task failed. [42]"));
    EXPECT_EQ(std::string::npos, Appliance::ReadFile(kWork).find("[42]"));
    EXPECT_NE(std::string::npos,
              Appliance::ReadFile(kCrontab).find("30\t9\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"));
}

TEST_F(BatchTest, ResultsNeedRoomForEveryTask)
{
    Lay({});
    std::vector<Task> tasks = Build({{.kind = Item::New}, {.kind = Item::New}});
    std::vector<int> results(1, 42);
    ClearError();
    EXPECT_EQ(-1, scheduler::SaveTasks(Pointers(tasks), results));
    EXPECT_EQ(VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("", Appliance::ReadFile(kWork)) << "nothing is saved";
    EXPECT_EQ(0, scheduler::SaveTasks({}, {})) << "an empty batch saves nothing and succeeds";
}

// What a batch leaves: each task under its id (new ones in the free ids,
// in order, named after their id when they have no name), as saved.
TEST_F(BatchTest, EachTaskIsStoredUnderItsId)
{
    const std::string three = Section(1) + Section(2, {{"state", "disabled"}}) + Section(4);
    struct Case {
        const char *name;
        Fixture fixture;
        std::vector<Item> items;
        std::vector<int> ids;
        std::vector<int> results;
        std::vector<std::string> names = {}; // of the tasks, when given
    } cases[] = {
        {.name = "creates into an empty file",
         .fixture = {},
         .items = {{.kind = Item::New, .hour = 1}, {.kind = Item::New, .hour = 2}, {.kind = Item::New, .hour = 3}},
         .ids = {1, 2, 3},
         .results = {0, 0, 0}},
        {.name = "creates filling a gap, then past the end",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}},
         .ids = {3, 5, 6},
         .results = {0, 0, 0}},
        {.name = "creates with names of their own and none",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New, .name = "Backup", .keepDefaultName = false},
                   {.kind = Item::New, .name = "", .keepDefaultName = false}},
         .ids = {3, 5},
         .results = {0, 0},
         .names = {"Backup", "Task 5"}},
        {.name = "edits, one disabling its task",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 4, .hour = 8},
                   {.kind = Item::Edit, .id = 1, .hour = 9, .enabled = false},
                   {.kind = Item::Edit, .id = 2, .hour = 10}},
         .ids = {4, 1, 2},
         .results = {0, 0, 0}},
        {.name = "the same task edited twice",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 1, .hour = 8}, {.kind = Item::Edit, .id = 1, .hour = 11}},
         .ids = {1, 1},
         .results = {0, 0}},
        {.name = "mixed creates and edits",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 2, .hour = 5},
                   {.kind = Item::New, .hour = 6},
                   {.kind = Item::Edit, .id = 4, .hour = 7, .enabled = false},
                   {.kind = Item::New, .hour = 8}},
         .ids = {2, 3, 4, 5},
         .results = {0, 0, 0, 0}},
        {.name = "invalid tasks among valid ones",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New},
                   {.kind = Item::NoBackend},
                   {.kind = Item::Edit, .id = 1, .hour = 12},
                   {.kind = Item::Null},
                   {.kind = Item::Unknown, .id = 42},
                   {.kind = Item::New}},
         .ids = {3, -1, 1, -99, 42, 5},
         .results = {0, -1, 0, -1, -1, 0}},
        {.name = "power schedules among ordinary tasks",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New, .hour = 1}, {.kind = Item::Power, .hour = 23}, {.kind = Item::New, .hour = 2}},
         .ids = {3, 90342305, 5},
         .results = {0, 0, 0}},
        // Section 3 says id 5: until it is edited, 5 is taken.
        {.name = "an edit that frees an id",
         .fixture = {.tasks = Section(1) + Section(2) + Section(3, {{"id", "5"}})},
         .items = {{.kind = Item::New}, {.kind = Item::Edit, .id = 3, .storeAs = 3}, {.kind = Item::New}},
         .ids = {4, 3, 5},
         .results = {0, 0, 0}},
        {.name = "a task file whose last line has no line break",
         .fixture = {.tasks = Section(1) + "[2]\nid=2\nname=x"},
         .items = {{.kind = Item::New}, {.kind = Item::Edit, .id = 1, .hour = 4}},
         .ids = {3, 1},
         .results = {0, 0}},
        {.name = "a crontab with old task lines and no final line break",
         .fixture = {.tasks = three,
                     .crontab = kForeignCron + "1\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=9\n# end"},
         .items = {{.kind = Item::New}},
         .ids = {3},
         .results = {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.fixture);
        std::vector<Task> tasks = Build(c.items);
        std::vector<int> results(tasks.size(), 42);
        const int ret = scheduler::SaveTasks(Pointers(tasks), results);
        EXPECT_EQ(c.results, results);
        EXPECT_EQ(std::count(results.begin(), results.end(), 0) == static_cast<long>(results.size()) ? 0 : -1, ret);
        EXPECT_EQ(c.ids, Ids(tasks));
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_STREQ(c.names[i].c_str(), tasks[i]->name) << i;
        }
        ExpectStored(tasks, results);
    }
    // The last case left the old task line of id 9 out, and the comment.
    const std::string crontab = Appliance::ReadFile(kCrontab);
    EXPECT_EQ(0u, CountOf(crontab, RunnerLine(9)));
    EXPECT_NE(std::string::npos, crontab.find("# end\n"));
}

// Each task's plug-in stages come in its own turn, PRE before its write and
// POST after it, and see the files as they are for that task: the tasks
// before it written, those after it not yet.
TEST_F(BatchTest, PluginStagesSeeTheFilesOfTheirOwnTask)
{
    const std::string record = "echo \"sections=$(grep -c '^\\[' /tmp/scheduled_tasks)\" >> /tmp/plugin_runs\n"
                               "echo \"hour=$(sed -n \"/^\\[$NEW_TASK_ID\\]/,/^\\[/s/^run hour=//p\" "
                               "/tmp/scheduled_tasks)\" >> /tmp/plugin_runs\n";
    InstallTaskPlugin("task_create", record);
    InstallTaskPlugin("task_edit", record);
    Lay({.tasks = Section(1, {{"run hour", "2"}}) + Section(2, {{"run hour", "2"}})});
    std::vector<Task> tasks = Build({{.kind = Item::Edit, .id = 1, .hour = 7},
                                     {.kind = Item::New, .hour = 5},
                                     {.kind = Item::Edit, .id = 2, .hour = 9}});
    std::vector<int> results(3, 42);
    ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));
    struct Run {
        std::string stage, id, sections, hour;
        bool operator==(const Run &) const = default;
    };
    std::vector<Run> runs;
    for (const auto &run : PluginRuns()) {
        runs.push_back({run.at("stage"), run.at("NEW_TASK_ID"), run.at("sections"), run.at("hour")});
    }
    const std::vector<Run> expected = {
        {"--pre", "1", "2", "2"},  {"--post", "1", "2", "7"}, // task 1 written between its stages
        {"--post", "3", "3", "5"},                            // the new task, in the file at its POST
        {"--pre", "2", "3", "2"},  {"--post", "2", "3", "9"},
    };
    ASSERT_EQ(expected.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_TRUE(expected[i] == runs[i]) << i << ": " << runs[i].stage << " " << runs[i].id << " sections "
                                            << runs[i].sections << " hour " << runs[i].hour;
    }
    const auto all = PluginRuns();
    EXPECT_EQ("2", all[1].at("ORG_HOUR"));
    EXPECT_EQ("0", all[1].at("RESULT"));
    EXPECT_EQ(0u, all[2].count("ORG_TASK_ID")) << "a new task has no stored version";
}

// A task saved while a batch runs, from the caller's callback or by a
// plug-in script, stays in both task files and the crontab, and no task of
// the batch takes its id.
TEST_F(BatchTest, ATaskSavedDuringTheBatchStays)
{
    const auto expectKept = [](int kept, const std::vector<int> &batchIds) {
        const std::string work = Appliance::ReadFile(kWork);
        EXPECT_EQ(work, Appliance::ReadFile(kPerm));
        EXPECT_EQ(1u, CountOf(work, "[" + std::to_string(kept) + "]\n")) << work;
        EXPECT_EQ(1u, CountOf(Appliance::ReadFile(kCrontab), RunnerLine(kept)));
        for (int id : batchIds) {
            EXPECT_NE(kept, id);
            EXPECT_EQ(1u, CountOf(work, "[" + std::to_string(id) + "]\n")) << id;
        }
    };
    {
        SCOPED_TRACE("saved from the callback that makes the batch's tasks");
        Lay({.tasks = Section(1)});
        Task record = NewTask();
        std::vector<int> results(3, 42);
        std::vector<int32_t> ids(3, 42);
        int32_t saved = -1;
        ASSERT_EQ(0, scheduler::SaveTasks(
                         3, record.get(),
                         [&](size_t i, VEXA_SCHED_TASK *task) {
                             if (i == 1) {
                                 saved = SaveOther();
                             }
                             Task made(VEXASchedTaskAlloc());
                             scheduler::CopyTask(task, *made);
                             VEXASchedTaskSetCmd(task, "/bin/job");
                             return true;
                         },
                         results, ids));
        EXPECT_EQ((std::vector<int>{0, 0, 0}), results);
        EXPECT_EQ(3, saved) << "the batch's first task was written before it";
        EXPECT_EQ((std::vector<int32_t>{2, 4, 5}), ids);
        expectKept(saved, {ids.begin(), ids.end()});
    }
    {
        SCOPED_TRACE("saved by an edit's PRE script");
        InstallTaskPlugin("task_edit", "[ \"$1\" = --pre ] && [ \"$NEW_TASK_ID\" = 1 ] && for f in " +
                                           std::string(kWork) + " " + kPerm + "; do printf '" + Section(7) +
                                           "' >> $f; done\n");
        Lay({.tasks = Section(1) + Section(2) + Section(3) + Section(4) + Section(5) + Section(6)});
        std::vector<Task> tasks = Build({{.kind = Item::Edit, .id = 1, .hour = 8}, {.kind = Item::New}});
        std::vector<int> results(2, 42);
        ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));
        EXPECT_EQ(8, tasks[1]->id);
        expectKept(7, {1, 8});
        Task one = NewTask();
        ASSERT_EQ(0, VEXASchedTaskLoad(1, one.get()));
        EXPECT_EQ(8u, one->runHour);
    }
}

// The edits of one record take their tasks in turn: each load sees what
// the saves before it in the record stored, a task left out or
// failing to load is not saved, and a task may move to another id or be
// saved as a new one.
TEST_F(BatchTest, EditsLoadWhatTheSavesBeforeThemStored)
{
    const Fixture fixture = {.tasks = Section(1, {{"run hour", "2"}}) + Section(2) + Section(4) +
                                      Section(5, {{"name", ""}})};
    enum Move { Leave, Later, ToId, AsNew, Broken };
    struct Step {
        int32_t id;
        Move move = Later;
        int32_t to = 0;
    };
    const struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<int> loads, results;
        std::map<int32_t, uint32_t> hours; // run hours stored afterwards (0: no such task)
    } cases[] = {
        {.name = "one task twice, one missing, one left, one failing",
         .steps = {{4}, {1}, {3}, {2, Leave}, {1}, {5, Broken}},
         .loads = {0, 0, -1, 0, 0, 0},
         .results = {0, 0, -1, -1, 0, -1},
         .hours = {{1, 4}, {2, 2}, {4, 3}, {5, 2}}},
        {.name = "a task saved under the id of a later one, which then loads it",
         .steps = {{1}, {2, ToId, 4}, {4}},
         .loads = {0, 0, 0},
         .results = {0, 0, 0},
         .hours = {{1, 3}, {2, 2}, {4, 4}}},
        {.name = "a task saved as a new one, which takes the id a later load asks for",
         .steps = {{1}, {2, AsNew}, {3}},
         .loads = {0, 0, 0},
         .results = {0, 0, 0},
         .hours = {{1, 3}, {2, 2}, {3, 4}}},
    };
    for (const bool plugins : {false, true}) {
        SCOPED_TRACE(plugins ? "with plug-ins" : "without plug-in folders");
        Plugins(plugins);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Lay(fixture);
            std::vector<int32_t> ids;
            for (const Step &s : c.steps) {
                ids.push_back(s.id);
            }
            Task one = NewTask();
            std::vector<int> loads, results(ids.size(), 42);
            const int ret = scheduler::EditTasks(
                ids, one.get(),
                [&](size_t i, int loaded, VEXA_SCHED_TASK *task) {
                    loads.push_back(loaded);
                    const Step &s = c.steps[i];
                    if (loaded != 0 || s.move == Leave) {
                        return false;
                    }
                    task->runHour += 1;
                    if (s.move == ToId) {
                        task->id = s.to;
                    } else if (s.move == AsNew) {
                        task->id = VEXA_SCHED_TASK_NEW_ID;
                    } else if (s.move == Broken) {
                        task->state = 99; // no state the file can hold: the save fails
                    }
                    return true;
                },
                results);
            EXPECT_EQ(c.loads, loads);
            EXPECT_EQ(c.results, results);
            EXPECT_EQ(std::count(results.begin(), results.end(), 0) == static_cast<long>(results.size()) ? 0 : -1, ret);
            for (const auto &[id, hour] : c.hours) {
                Task stored = NewTask();
                ASSERT_EQ(0, VEXASchedTaskLoad(id, stored.get())) << id;
                EXPECT_EQ(hour, stored->runHour) << id;
            }
            EXPECT_EQ(Appliance::ReadFile(kWork), Appliance::ReadFile(kPerm));
            if (plugins) {
                // Every task saved, failed or not, has its stages; one left
                // out or not loaded has none.
                size_t saved = 0;
                for (size_t i = 0; i < results.size(); ++i) {
                    saved += loads[i] == 0 && c.steps[i].move != Leave ? 1 : 0;
                }
                size_t creates = 0;
                for (const Step &s : c.steps) {
                    creates += s.move == AsNew ? 1 : 0;
                }
                EXPECT_EQ(2 * saved - creates, PluginRuns().size());
            }
        }
    }
}

// The edits save into the task file the loads read: a task saved while the
// edits run (here by their own callback) is in the file they write.
TEST_F(BatchTest, ATaskSavedDuringTheEditsStaysInTheFile)
{
    Lay({.tasks = Section(1) + Section(2)});
    Task one = NewTask();
    std::vector<int> results(2, 42);
    int32_t added = -1;
    EXPECT_EQ(0, scheduler::EditTasks(
                     std::vector<int32_t>{1, 2}, one.get(),
                     [&](size_t i, int loaded, VEXA_SCHED_TASK *task) {
                         if (i == 1) {
                             added = SaveOther();
                         }
                         task->runHour = 7;
                         return loaded == 0;
                     },
                     results));
    EXPECT_EQ((std::vector<int>{0, 0}), results);
    ASSERT_EQ(3, added);
    for (const char *path : {kPerm, kWork}) {
        const std::string text = Appliance::ReadFile(path);
        EXPECT_EQ(1u, CountOf(text, "[3]\n")) << path;
        EXPECT_NE(std::string::npos, text.find("cmd=L2Jpbi9vdGhlcg==")) << path << ": /bin/other in Base64";
    }
    EXPECT_EQ(1u, CountOf(Appliance::ReadFile(kCrontab), RunnerLine(3)));
    for (int32_t id : {1, 2}) {
        Task stored = NewTask();
        ASSERT_EQ(0, VEXASchedTaskLoad(id, stored.get()));
        EXPECT_EQ(7u, stored->runHour) << id;
    }
}

// Another writer of the task files and where it comes in the saves of one
// call: each row run as one call and as the same saves one by one gives the
// same files, ids, results, loads and plug-in runs.
TEST_F(BatchTest, InterleavingsGiveWhatTheSavesOneByOneGive)
{
    enum class Form {
        Make, // SaveTasks of new tasks made in one record by the callback
        List, // SaveTasks of records made before
        Edit, // EditTasks of ids 1, 2, 1
    };
    enum class Other {
        None,
        SavesHere,       // a task saved in this process, from the callback
        SavesInChild,    // a task saved by a forked child, from the callback
        AppendsSection,  // a section "[9]" appended to both task files, from the callback
        MakesFolder,     // the "task_create" plug-in folder made, from the callback
        EditMakesFolder, // the same made by the POST script of the edit of task 1
        ReadOnly,        // the permanent file's folder read-only throughout
    };
    struct Row {
        const char *name;
        Form form;
        Other other = Other::None;
        bool loadPrevious = false; // the callback loads the task saved before
        bool defaults = false;     // each new task starts from the default task
    };
    const Row rows[] = {
        {"new tasks", Form::Make},
        {"a task saved between two", Form::Make, Other::SavesHere},
        {"a task saved by another process between two", Form::Make, Other::SavesInChild},
        {"a section written into both files between two", Form::Make, Other::AppendsSection},
        {"the task saved before loaded", Form::Make, Other::None, true},
        {"new tasks from the default task", Form::Make, Other::None, false, true},
        {"the create folder made between two", Form::Make, Other::MakesFolder},
        {"a read-only folder, tasks made in turn", Form::Make, Other::ReadOnly},
        {"a read-only folder, tasks made before", Form::List, Other::ReadOnly},
        {"the create folder made by an edit's script", Form::List, Other::EditMakesFolder},
        {"edits, a task saved by another process between two", Form::Edit, Other::SavesInChild},
        {"edits, a section written into both files between two", Form::Edit, Other::AppendsSection},
        {"edits, the task saved before loaded", Form::Edit, Other::None, true},
    };
    struct Seen {
        std::vector<int> results;
        std::vector<int32_t> ids;
        std::vector<std::string> notes; // loads in the callbacks
        std::string work, perm, crontab, runs;
        // All of it, to be compared whole.
        std::string Text() const
        {
            std::string text = "results";
            for (int r : results) {
                text += " " + std::to_string(r);
            }
            text += "\nids";
            for (int32_t id : ids) {
                text += " " + std::to_string(id);
            }
            text += "\nnotes\n";
            for (const std::string &note : notes) {
                text += note + "\n";
            }
            return text + "work\n" + work + "perm\n" + perm + "crontab\n" + crontab + "runs\n" + runs;
        }
    };
    const auto saveOtherTask = [] {
        Task other(VEXASchedTaskAlloc());
        VEXASchedTaskSetName(other.get(), "Other");
        VEXASchedTaskSetCmd(other.get(), "/bin/other");
        return VEXASchedTaskSave(other.get());
    };
    const auto run = [&](const Row &row, bool batch) {
        Plugins(false);
        if (row.other == Other::EditMakesFolder) {
            InstallTaskPlugin("task_edit", "[ \"$1\" = --post ] && mkdir -p /usr/libexec/task_create && "
                                           "cp /usr/libexec/task_edit/hook /usr/libexec/task_create/hook\n");
        }
        Lay({.tasks = Section(1) + Section(2)});
        if (row.other == Other::ReadOnly) {
            BindReadOnly("/usr/vexa/etc");
        }
        Seen seen;
        const size_t n = 3;
        seen.results.assign(n, 42);
        seen.ids.assign(n, 42);
        // What the caller's code does before the task of index i.
        const auto before = [&](size_t i, int32_t previous) {
            if (i == 1 && row.other == Other::SavesHere) {
                EXPECT_EQ(0, saveOtherTask());
            } else if (i == 1 && row.other == Other::SavesInChild) {
                const pid_t child = fork();
                if (child == 0) {
                    _exit(saveOtherTask() == 0 ? 0 : 1);
                }
                int status = -1;
                ASSERT_EQ(child, waitpid(child, &status, 0));
                EXPECT_EQ(0, status);
            } else if (i == 1 && row.other == Other::AppendsSection) {
                for (const char *path : {kPerm, kWork}) {
                    Appliance::WriteFile(path, Appliance::ReadFile(path) + Section(9));
                }
            } else if (i == 1 && row.other == Other::MakesFolder) {
                InstallTaskPlugin("task_create");
            }
            if (row.loadPrevious && i > 0) {
                Task probe = NewTask();
                const int loaded = VEXASchedTaskLoad(previous, probe.get());
                seen.notes.push_back(std::to_string(previous) + ": " + std::to_string(loaded) + " " + probe->name +
                                     " hour " + std::to_string(probe->runHour));
            }
        };
        const auto make = [&](size_t i, VEXA_SCHED_TASK *task) {
            before(i, task->id);
            if (row.defaults) {
                task->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
                EXPECT_EQ(0, VEXASchedTaskLoad(-1, task));
                seen.notes.push_back(task->name);
            } else {
                Task fresh(VEXASchedTaskAlloc());
                scheduler::CopyTask(task, *fresh);
                VEXASchedTaskSetName(task, "");
            }
            VEXASchedTaskSetCmd(task, ("/bin/job " + std::to_string(i)).c_str());
            task->runHour = static_cast<uint32_t>(4 + i);
            return true;
        };
        const std::vector<int32_t> editIds = {1, 2, 1};
        const auto change = [&](size_t i, int loaded, VEXA_SCHED_TASK *task) {
            before(i, i > 0 ? editIds[i - 1] : 0);
            seen.notes.push_back("loaded " + std::to_string(loaded) + " hour " + std::to_string(task->runHour));
            task->runHour += 1;
            return loaded == 0;
        };
        Task record = NewTask();
        if (row.form == Form::Make && batch) {
            scheduler::SaveTasks(n, record.get(), make, seen.results, seen.ids);
        } else if (row.form == Form::Make) {
            for (size_t i = 0; i < n; ++i) {
                make(i, record.get());
                seen.results[i] = VEXASchedTaskSave(record.get());
                seen.ids[i] = record->id;
            }
        } else if (row.form == Form::Edit && batch) {
            scheduler::EditTasks(editIds, record.get(), change, seen.results);
        } else if (row.form == Form::Edit) {
            const Task given = NewTask();
            for (size_t i = 0; i < n; ++i) {
                scheduler::CopyTask(record.get(), *given);
                const int loaded = VEXASchedTaskLoad(editIds[i], record.get());
                seen.results[i] = change(i, loaded, record.get()) ? VEXASchedTaskSave(record.get()) : -1;
            }
        } else {
            std::vector<Task> tasks =
                row.other == Other::EditMakesFolder
                    ? Build({{.kind = Item::New}, {.kind = Item::Edit, .id = 1, .hour = 7}, {.kind = Item::New}})
                    : Build({{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}});
            if (batch) {
                scheduler::SaveTasks(Pointers(tasks), seen.results);
            } else {
                for (size_t i = 0; i < n; ++i) {
                    seen.results[i] = VEXASchedTaskSave(tasks[i].get());
                }
            }
            const std::vector<int> ids = Ids(tasks);
            seen.ids.assign(ids.begin(), ids.end());
        }
        if (row.other == Other::ReadOnly) {
            umount("/usr/vexa/etc");
        }
        seen.work = Appliance::ReadFile(kWork);
        seen.perm = Appliance::ReadFile(kPerm);
        seen.crontab = Appliance::ReadFile(kCrontab);
        for (const auto &r : PluginRuns()) {
            seen.runs += r.at("stage") + " " + r.at("NEW_TASK_ID") + " " + r.at("RESULT") + "\n";
        }
        return seen;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Seen one = run(row, false);
        const Seen batch = run(row, true);
        EXPECT_EQ(one.Text(), batch.Text());
        // What another writer stored stays, once.
        if (row.other == Other::SavesHere || row.other == Other::SavesInChild) {
            EXPECT_EQ(1u, CountOf(batch.work, "name=Other\n")) << batch.work;
        } else if (row.other == Other::AppendsSection) {
            EXPECT_EQ(1u, CountOf(batch.work, "[9]\n")) << batch.work;
        } else if (row.other == Other::ReadOnly) {
            EXPECT_EQ((std::vector<int32_t>{3, 3, 3}), batch.ids) << "no create stored its id";
        } else if (row.other == Other::MakesFolder || row.other == Other::EditMakesFolder) {
            EXPECT_NE(std::string::npos, batch.runs.find("--post " + std::to_string(batch.ids.back()) + " 0\n"))
                << "the last new task's scripts ran: " << batch.runs;
        }
        if (row.defaults) {
            EXPECT_EQ((std::vector<std::string>{"Task 3", "Task 4", "Task 5"}), batch.notes);
        }
        if (row.loadPrevious && row.form == Form::Make) {
            EXPECT_EQ((std::vector<std::string>{"3: 0 Task 3 hour 4", "4: 0 Task 4 hour 5"}), batch.notes);
        }
    }
}

// The crontab a batch makes is the one its sections give: a sync that reads
// every section back leaves it as it is, also where the read gives a task
// back otherwise than it was written (a week text it trims, a command it
// cannot decode), and a task whose read fails has no line.
TEST_F(BatchTest, TheCrontabOfABatchIsTheOneItsSectionsGive)
{
    const auto weekly = [](std::string week) {
        return [week](VEXA_SCHED_TASK *t) {
            t->type = VEXA_SCHED_TYPE_WEEKLY;
            std::memset(t->week, 0, sizeof(t->week));
            std::memcpy(t->week, week.data(), std::min(week.size(), sizeof(t->week)));
        };
    };
    const struct Case {
        const char *name;
        std::function<void(VEXA_SCHED_TASK *)> set;
    } cases[] = {
        {"weekly on three days", weekly("1010100")},
        {"weekly on no day", weekly("0000000")},
        {"a week with a space first, which the read trims", weekly(" 100000")},
        {"a week in quotes, which the read takes off", weekly("\"11000\"")},
        {"a week with a line break", weekly("11\n0000")},
        {"a week of other marks", weekly("2000001")},
        {"a week filling its field", weekly("11111111")},
        {"disabled", [](VEXA_SCHED_TASK *t) { VEXASchedTaskSetEnabled(t, 0); }},
        {"hours repeated up to a last one",
         [](VEXA_SCHED_TASK *t) {
             t->runHour = 2;
             t->runMin = 15;
             t->repeatHour = 3;
             t->lastWorkHour = 20;
         }},
        {"monthly on the last day",
         [](VEXA_SCHED_TASK *t) {
             t->type = VEXA_SCHED_TYPE_MONTHLY;
             t->startDay = 31;
         }},
        {"yearly on a leap day",
         [](VEXA_SCHED_TASK *t) {
             t->type = VEXA_SCHED_TYPE_YEARLY;
             t->startMonth = 2;
             t->startDay = 29;
         }},
        {"once, later",
         [](VEXA_SCHED_TASK *t) {
             t->type = VEXA_SCHED_TYPE_ONCE;
             t->startYear = 2040;
             t->startMonth = 6;
             t->startDay = 1;
         }},
        {"a day no month has, so no next run",
         [](VEXA_SCHED_TASK *t) {
             t->type = VEXA_SCHED_TYPE_MONTHLY;
             t->startDay = 4000000000u;
         }},
        {"the longest command",
         [](VEXA_SCHED_TASK *t) {
             std::memset(t->cmd, 'c', sizeof(t->cmd) - 1);
             t->cmd[sizeof(t->cmd) - 1] = '\0';
         }},
        {"a command that fills its field without an end",
         [](VEXA_SCHED_TASK *t) { std::memset(t->cmd, 'c', sizeof(t->cmd)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lay({.tasks = Section(1) + Section(2, {{"state", "disabled"}})});
        std::vector<Task> tasks;
        for (const bool special : {true, false}) {
            Task t(VEXASchedTaskAlloc());
            VEXASchedTaskSetCmd(t.get(), "/bin/job");
            VEXASchedTaskSetApp(t.get(), "VEXA.KVT.TaskScheduler.App");
            t->runHour = 4;
            if (special) {
                c.set(t.get());
            }
            tasks.push_back(std::move(t));
        }
        Task edit = NewTask();
        ASSERT_EQ(0, VEXASchedTaskLoad(1, edit.get()));
        edit->runHour = 6;
        tasks.push_back(std::move(edit));
        std::vector<int> results(tasks.size(), 42);
        scheduler::SaveTasks(Pointers(tasks), results);
        EXPECT_EQ(0, results[1]);
        const std::string crontab = Appliance::ReadFile(kCrontab);
        EXPECT_NE(std::string::npos, crontab.find("30\t6\t*\t*\t*\t" + RunnerLine(1)));
        ASSERT_EQ(0, scheduler::internal::vexaschedule_sync());
        EXPECT_EQ(crontab, Appliance::ReadFile(kCrontab));
    }
}

// A write that cannot be done fails every task, with the failure lines of
// its save and the error of the write, leaves every file as it was, byte
// for byte, and tells the plug-ins RESULT -1.
TEST_F(BatchTest, AFailedWriteLeavesTheFiles)
{
    enum Where { PermReadOnly, PermFull, WorkFull };
    struct Case {
        const char *name;
        Where where;
        bool batch;
    } cases[] = {
        {.name = "permanent file's folder read-only, batch", .where = PermReadOnly, .batch = true},
        {.name = "permanent file's folder read-only, one save", .where = PermReadOnly, .batch = false},
        {.name = "permanent file's file system full, batch", .where = PermFull, .batch = true},
        // The permanent file could be written, the working copy not: the
        // permanent file is not replaced either.
        {.name = "working copy's file system full, batch", .where = WorkFull, .batch = true},
        {.name = "working copy's file system full, one save", .where = WorkFull, .batch = false},
    };
    const std::string tasks = Section(1) + Section(2);
    for (const bool plugins : {false, true}) {
        SCOPED_TRACE(plugins ? "with plug-ins" : "without plug-in folders");
        Plugins(plugins);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Appliance::MakeDirs("/usr/vexa/etc");
            if (c.where == PermFull) {
                filetest::MountTmpfs("/usr/vexa/etc", 64 * 1024);
            }
            if (c.where == WorkFull) {
                // The working copy's folder on a small file system of its own.
                filetest::MountTmpfs("/tmp", 64 * 1024);
            }
            Lay({.tasks = tasks});
            std::vector<Task> list = Build({{.kind = Item::New}, {.kind = Item::Edit, .id = 2, .hour = 9}});
            if (c.where == PermReadOnly) {
                BindReadOnly("/usr/vexa/etc");
            } else {
                filetest::FillUp(c.where == PermFull ? "/usr/vexa/etc" : "/tmp");
            }
            const std::string perm = Appliance::ReadFile(kPerm);
            const std::string crontab = Appliance::ReadFile(kCrontab);
            app.ClearLog();
            std::vector<int> results(list.size(), 42);
            if (c.batch) {
                EXPECT_EQ(-1, scheduler::SaveTasks(Pointers(list), results));
            } else {
                for (size_t i = 0; i < list.size(); ++i) {
                    results[i] = VEXASchedTaskSave(list[i].get());
                }
            }
            EXPECT_EQ((std::vector<int>{-1, -1}), results);
            EXPECT_EQ(perm, Appliance::ReadFile(kPerm));
            EXPECT_EQ(tasks, Appliance::ReadFile(kWork));
            EXPECT_EQ(crontab, Appliance::ReadFile(kCrontab));
            EXPECT_TRUE(app.Logged("Copy sched conf failed."));
            EXPECT_TRUE(app.Logged("set task failed. [3] [0x"));
            EXPECT_TRUE(app.Logged("Failed to create for backend [0] id:[3]"));
            EXPECT_TRUE(app.Logged("Add task failed."));
            EXPECT_TRUE(app.Logged("Set task failed. [2]"));
            // The scripts' record is in the folder that is full there.
            if (plugins && c.where != WorkFull) {
                const auto runs = PluginRuns();
                ASSERT_EQ(3u, runs.size()) << "the create's POST, the edit's PRE and POST";
                EXPECT_EQ("-1", runs[0].at("RESULT"));
                EXPECT_EQ("-1", runs[2].at("RESULT"));
            }
            umount("/usr/vexa/etc");
            umount("/tmp");
        }
    }
}

// The crontab cannot be rewritten: the tasks are in the task file, and
// every save reports the failure.
TEST_F(BatchTest, AFailedCrontabFailsEveryTask)
{
    InstallTaskPlugin("task_create");
    Lay({.tasks = Section(1)});
    ASSERT_EQ(0, unlink(kCrontab)); // a rewrite never creates it
    std::vector<Task> list = Build({{.kind = Item::New}, {.kind = Item::New}});
    std::vector<int> results(list.size(), 42);
    EXPECT_EQ(-1, scheduler::SaveTasks(Pointers(list), results));
    EXPECT_EQ((std::vector<int>{-1, -1}), results);
    EXPECT_FALSE(Appliance::Exists(kCrontab));
    EXPECT_NE(std::string::npos, Appliance::ReadFile(kWork).find("[3]\n"));
    EXPECT_TRUE(app.Logged("sync crontab failed."));
    EXPECT_TRUE(app.Logged("Failed to create for backend [0] id:[3]"));
    const auto runs = PluginRuns();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("-1", runs[0].at("RESULT"));
    EXPECT_EQ("-1", runs[1].at("RESULT"));
}

TEST_F(BatchTest, LoadingManyTasks)
{
    Lay({.tasks = Section(1, {{"run hour", "4"}}) + Section(2, {{"run hour", "x"}}) + Section(5, {{"name", "Five"}})});
    const std::vector<int32_t> ids = {5, 3, 1, -1, 2};
    std::vector<Task> tasks;
    for (size_t i = 0; i < ids.size(); ++i) {
        tasks.push_back(NewTask());
    }
    std::vector<int> results(ids.size(), 42);
    ClearError();
    EXPECT_EQ(-1, scheduler::LoadTasks(ids, Pointers(tasks), results));
    // Id 3 has no section, -1 is no stored task, the section of 2 does not
    // read as a task: each fails alone.
    EXPECT_EQ((std::vector<int>{0, -1, 0, -1, -1}), results);
    EXPECT_STREQ("Five", tasks[0]->name);
    EXPECT_EQ(5, tasks[0]->id);
    EXPECT_EQ(4u, tasks[2]->runHour);
    EXPECT_STREQ("Clean up", tasks[2]->name);
    EXPECT_STREQ("/bin/cleanup", tasks[2]->cmd) << "decoded from Base64";
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXASCHEDULE, tasks[2]->backend);
    EXPECT_STRNE("", tasks[2]->nextTriggerTime);
    EXPECT_TRUE(app.Logged("get task failed. [3] "));
    EXPECT_TRUE(app.Logged("Invaild Argument (-1 < id)"));
    EXPECT_TRUE(app.Logged("get task failed. [2] "));

    std::vector<int> few(2);
    EXPECT_EQ(-1, scheduler::LoadTasks(ids, Pointers(tasks), few));
    EXPECT_TRUE(app.Logged("Invaild Argument (results.size() >= ids.size())"));
}

// Loading one task after the other into one record: each load starts from
// the record as it was handed over, not from the task loaded before (a
// type the section does not name stays the given record's), and sees a
// task saved meanwhile.
TEST_F(BatchTest, LoadingManyTasksIntoOneRecord)
{
    Lay({.tasks = Section(1, {{"type", "weekly"}, {"name", "One"}}) + Section(2, {{"type", "fortnightly"}}) +
                  Section(5, {{"name", "Five"}, {"run hour", "9"}})});
    const std::vector<int32_t> ids = {1, 3, 2, 5, 3};
    Task one = NewTask();
    one->type = VEXA_SCHED_TYPE_DAILY;
    std::vector<int> results;
    std::vector<Task> seen;
    EXPECT_EQ(-1, scheduler::LoadTasks(ids, one.get(), [&](size_t i, int result) {
        EXPECT_EQ(results.size(), i);
        results.push_back(result);
        seen.push_back(NewTask());
        std::memcpy(seen.back().get(), one.get(), sizeof(VEXA_SCHED_TASK));
        // What the caller does to the record does not reach the next load.
        one->type = VEXA_SCHED_TYPE_YEARLY;
        one->runHour = 23;
        if (i == 3) {
            Task other(VEXASchedTaskAlloc());
            VEXASchedTaskSetName(other.get(), "Three");
            ASSERT_EQ(0, VEXASchedTaskSave(other.get()));
            ASSERT_EQ(3, other->id);
        }
    }));
    EXPECT_EQ((std::vector<int>{0, -1, 0, 0, 0}), results);
    EXPECT_EQ(VEXA_SCHED_TYPE_WEEKLY, seen[0]->type);
    EXPECT_STREQ("One", seen[0]->name);
    EXPECT_EQ(VEXA_SCHED_TYPE_DAILY, seen[2]->type) << "the given record's, not the task before";
    EXPECT_EQ(2u, seen[2]->runHour);
    EXPECT_STREQ("Five", seen[3]->name);
    EXPECT_EQ(9u, seen[3]->runHour);
    EXPECT_STREQ("Three", seen[4]->name) << "saved after the loads began";
}

} // namespace
