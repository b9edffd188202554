// Saving and loading many tasks in one call: each task gets what a save or
// load of its own would give it (ids, results, plug-in runs), and the files
// end byte for byte as after the same saves one after the other.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "crond_fixture.h"
#include "plugin_fixture.h"
#include "task_fixture.h"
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

struct Outcome {
    std::map<std::string, std::string> files; // path -> content ("<none>" when missing)
    std::map<std::string, mode_t> modes;
    std::vector<int> ids;
    std::vector<int> results;
    int ret = 0;
    std::vector<std::map<std::string, std::string>> runs; // sorted
    std::set<std::string> logs;                           // the messages, without the places they come from
    std::set<std::string> errors;                         // the messages with the error codes and places they carry
};

// A log message without its "file:line " prefix and the places inside its
// "[0x%04X file:line]" error suffixes: what the line says, not where.
std::string Said(const std::string &message)
{
    static const std::regex prefix("^[A-Za-z0-9_./-]+:[0-9]+ ");
    static const std::regex place("(\\[0x[0-9A-F]{4}) [^\\]]*\\]");
    return std::regex_replace(std::regex_replace(message, prefix, ""), place, "$1]");
}

// A log message without its "file:line " prefix, its error suffixes whole:
// what the line says and the error (code and place) it reports.
std::string SaidWithError(const std::string &message)
{
    static const std::regex prefix("^[A-Za-z0-9_./-]+:[0-9]+ ");
    return std::regex_replace(message, prefix, "");
}

ino_t InodeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(0, stat(path, &st)) << path;
    return st.st_ino;
}

std::map<std::string, std::string> Snapshot(std::map<std::string, mode_t> *modes = nullptr)
{
    std::map<std::string, std::string> files;
    for (const char *path : {kPerm, kWork, kCrontab, kPowerConf}) {
        files[path] = Appliance::Exists(path) ? Appliance::ReadFile(path) : "<none>";
        struct stat st {};
        if (modes && stat(path, &st) == 0) {
            (*modes)[path] = st.st_mode;
        }
    }
    return files;
}

class BatchTest : public vexasim::ApplianceTest {
protected:
    BatchTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        vexasim::InstallBiosDriver();
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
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

    using Change = std::function<bool(size_t i, VEXA_SCHED_TASK *task)>;

    // The tasks of the ids loaded into records of their own, then those the
    // change takes saved in one batch, as callers did before EditTasks: each
    // load's result, and each task's save result (-1 where none was saved).
    std::vector<int> LoadThenSave(const Fixture &f, const std::vector<int32_t> &ids, const Change &change,
                                  std::vector<int> *pLoads)
    {
        Lay(f);
        std::vector<Task> own;
        for (size_t i = 0; i < ids.size(); ++i) {
            own.push_back(NewTask());
        }
        pLoads->assign(ids.size(), 42);
        scheduler::LoadTasks(ids, Pointers(own), *pLoads);
        std::vector<VEXA_SCHED_TASK *> changed;
        std::vector<size_t> of;
        for (size_t i = 0; i < ids.size(); ++i) {
            if ((*pLoads)[i] == 0 && change(i, own[i].get())) {
                changed.push_back(own[i].get());
                of.push_back(i);
            }
        }
        std::vector<int> saves(changed.size(), 42);
        scheduler::SaveTasks(changed, saves);
        std::vector<int> results(ids.size(), -1);
        for (size_t k = 0; k < of.size(); ++k) {
            results[of[k]] = saves[k];
        }
        return results;
    }

    // The same with EditTasks in one record: what each load gave the change,
    // and each task's result (*pResults); EditTasks' own result.
    int EditInOneRecord(const Fixture &f, const std::vector<int32_t> &ids, const Change &change,
                        std::vector<int> *pSeen, std::vector<int> *pResults)
    {
        Lay(f);
        Task one = NewTask();
        pSeen->clear();
        pResults->assign(ids.size(), 42);
        return scheduler::EditTasks(
            ids, one.get(),
            [&](size_t i, int loaded, VEXA_SCHED_TASK *task) {
                pSeen->push_back(loaded);
                return loaded == 0 && change(i, task);
            },
            *pResults);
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

    Outcome Collect(const std::vector<Task> &tasks, std::vector<int> results, int ret)
    {
        Outcome out;
        for (const vexasim::LogLine &line : app.LogLines()) {
            out.logs.insert(Said(line.message));
            out.errors.insert(SaidWithError(line.message));
        }
        out.files = Snapshot(&out.modes);
        for (const Task &t : tasks) {
            out.ids.push_back(t ? t->id : -99);
        }
        out.results = std::move(results);
        out.ret = ret;
        out.runs = PluginRuns();
        std::sort(out.runs.begin(), out.runs.end());
        return out;
    }

    // The tasks saved one after the other with VEXASchedTaskSave; the fault,
    // when given, is made once the files are laid.
    Outcome OneByOne(const Fixture &f, const std::vector<Item> &items, const std::function<void()> &fault = {})
    {
        Lay(f);
        if (fault) {
            fault();
        }
        std::vector<Task> tasks = Build(items);
        unlink(kPluginRuns);
        app.ClearLog();
        std::vector<int> results;
        int ret = 0;
        for (const Task &t : tasks) {
            results.push_back(VEXASchedTaskSave(t.get()) == 0 ? 0 : -1);
            ret = results.back() != 0 ? -1 : ret;
        }
        return Collect(tasks, results, ret);
    }

    static std::vector<VEXA_SCHED_TASK *> Pointers(const std::vector<Task> &tasks)
    {
        std::vector<VEXA_SCHED_TASK *> ptrs;
        for (const Task &t : tasks) {
            ptrs.push_back(t.get());
        }
        return ptrs;
    }

    // The same tasks saved with one call of SaveTasks.
    Outcome Batched(const Fixture &f, const std::vector<Item> &items, const std::function<void()> &fault = {})
    {
        Lay(f);
        if (fault) {
            fault();
        }
        std::vector<Task> tasks = Build(items);
        unlink(kPluginRuns);
        app.ClearLog();
        const std::vector<VEXA_SCHED_TASK *> ptrs = Pointers(tasks);
        std::vector<int> results(tasks.size(), 42);
        const int ret = scheduler::SaveTasks(ptrs, results);
        return Collect(tasks, results, ret);
    }

    // The same tasks made one after the other in one record lent to the
    // batch: each record built as above is copied into it when its turn
    // comes, and none is left for a missing record.
    Outcome Lent(const Fixture &f, const std::vector<Item> &items)
    {
        Lay(f);
        std::vector<Task> tasks = Build(items);
        unlink(kPluginRuns);
        app.ClearLog();
        Task record = NewTask();
        std::vector<int> results(tasks.size(), 42);
        std::vector<int32_t> ids(tasks.size(), 42);
        const int ret = scheduler::SaveTasks(
            tasks.size(), record.get(),
            [&](size_t i, VEXA_SCHED_TASK *pTask) {
                if (!tasks[i]) {
                    return false;
                }
                scheduler::CopyTask(pTask, *tasks[i]);
                return true;
            },
            results, ids);
        Outcome out = Collect(tasks, results, ret);
        for (size_t i = 0; i < tasks.size(); ++i) {
            out.ids[i] = tasks[i] ? ids[i] : (ids[i] == VEXA_SCHED_TASK_NEW_ID ? -99 : ids[i]);
        }
        return out;
    }
};

TEST_F(BatchTest, NewTasksTakeTheFreeIdsInOrder)
{
    Lay({.tasks = Section(1) + Section(3)});
    std::vector<Task> tasks = Build({{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}});
    std::vector<int> results(3, 42);
    ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), results);
    EXPECT_EQ(2, tasks[0]->id);
    EXPECT_EQ(4, tasks[1]->id);
    EXPECT_EQ(5, tasks[2]->id);
    // Each new task is in both files, with a crontab line of its own.
    for (int id : {2, 4, 5}) {
        const std::string header = "[" + std::to_string(id) + "]\n";
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kPerm).find(header)) << id;
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kWork).find(header)) << id;
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kCrontab).find("--run id=" + std::to_string(id) + "\n")) << id;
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
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != pTask)"));
    EXPECT_TRUE(app.Logged("get task failed. id:[42] "));
    const std::string work = Appliance::ReadFile(kWork);
    EXPECT_EQ(std::string::npos, work.find("[42]"));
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

TEST_F(BatchTest, ThePluginsRunForEveryTask)
{
    InstallTaskPlugin("task_create");
    InstallTaskPlugin("task_edit");
    Lay({.tasks = Section(1, {{"run hour", "2"}})});
    std::vector<Task> tasks = Build(
        {{.kind = Item::New, .hour = 5}, {.kind = Item::Edit, .id = 1, .hour = 7}, {.kind = Item::New, .hour = 6}});
    std::vector<int> results(3, 42);
    ASSERT_EQ(0, scheduler::SaveTasks(Pointers(tasks), results));

    // By task: the creates have one POST run each, the edit PRE then POST.
    std::map<std::string, std::vector<std::map<std::string, std::string>>> byTask;
    for (const auto &run : PluginRuns()) {
        byTask[run.at("NEW_TASK_ID")].push_back(run);
    }
    ASSERT_EQ(3u, byTask.size());
    for (const char *created : {"2", "3"}) {
        ASSERT_EQ(1u, byTask[created].size()) << created;
        EXPECT_EQ("--post", byTask[created][0].at("stage"));
        EXPECT_EQ("0", byTask[created][0].at("RESULT"));
        EXPECT_EQ(0u, byTask[created][0].count("ORG_TASK_ID"));
    }
    EXPECT_EQ("5", byTask["2"][0].at("NEW_HOUR"));
    EXPECT_EQ("6", byTask["3"][0].at("NEW_HOUR"));
    const auto &edit = byTask["1"];
    ASSERT_EQ(2u, edit.size());
    EXPECT_EQ("--pre", edit[0].at("stage"));
    EXPECT_EQ("--post", edit[1].at("stage"));
    EXPECT_EQ("0", edit[1].at("RESULT"));
    EXPECT_EQ("2", edit[1].at("ORG_HOUR"));
    EXPECT_EQ("7", edit[1].at("NEW_HOUR"));
}

// The batch and the same saves one after the other end alike: the same
// bytes and modes in every file, the same ids, results and plug-in runs.
TEST_F(BatchTest, SameAsSavingOneAfterTheOther)
{
    const std::string three = Section(1) + Section(2, {{"state", "disabled"}}) + Section(4);
    struct Case {
        const char *name;
        Fixture fixture;
        std::vector<Item> items;
        std::vector<int> ids;         // what the saves give, in both forms
        const char *logged = nullptr; // a message both forms log
    } cases[] = {
        {.name = "creates into an empty file",
         .fixture = {},
         .items = {{.kind = Item::New, .hour = 1}, {.kind = Item::New, .hour = 2}, {.kind = Item::New, .hour = 3}},
         .ids = {1, 2, 3}},
        {.name = "creates filling a gap, then past the end",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}},
         .ids = {3, 5, 6}},
        {.name = "creates with names of their own and none",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New, .name = "Backup", .keepDefaultName = false},
                   {.kind = Item::New, .name = "", .keepDefaultName = false}},
         .ids = {3, 5}},
        {.name = "edits only",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 4, .hour = 8},
                   {.kind = Item::Edit, .id = 1, .hour = 9, .enabled = false},
                   {.kind = Item::Edit, .id = 2, .hour = 10}},
         .ids = {4, 1, 2}},
        {.name = "the same task edited twice",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 1, .hour = 8}, {.kind = Item::Edit, .id = 1, .hour = 11}},
         .ids = {1, 1}},
        {.name = "mixed creates and edits",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::Edit, .id = 2, .hour = 5},
                   {.kind = Item::New, .hour = 6},
                   {.kind = Item::Edit, .id = 4, .hour = 7, .enabled = false},
                   {.kind = Item::New, .hour = 8}},
         .ids = {2, 3, 4, 5}},
        {.name = "invalid tasks among valid ones",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New},
                   {.kind = Item::NoBackend},
                   {.kind = Item::Edit, .id = 1, .hour = 12},
                   {.kind = Item::Null},
                   {.kind = Item::Unknown, .id = 42},
                   {.kind = Item::New}},
         .ids = {3, -1, 1, -99, 42, 5},
         .logged = "No create backend (5) is found for task [-1] "},
        {.name = "power schedules among ordinary tasks",
         .fixture = {.tasks = three},
         .items = {{.kind = Item::New, .hour = 1}, {.kind = Item::Power, .hour = 23}, {.kind = Item::New, .hour = 2}},
         .ids = {3, 90342305, 5}},
        // Section 3 says id 5: until it is edited, 5 is taken.
        {.name = "an edit that frees an id",
         .fixture = {.tasks = Section(1) + Section(2) + Section(3, {{"id", "5"}})},
         .items = {{.kind = Item::New}, {.kind = Item::Edit, .id = 3, .storeAs = 3}, {.kind = Item::New}},
         .ids = {4, 3, 5}},
        {.name = "a task file whose last line has no line break",
         .fixture = {.tasks = Section(1) + "[2]\nid=2\nname=x"},
         .items = {{.kind = Item::New}, {.kind = Item::Edit, .id = 1, .hour = 4}},
         .ids = {3, 1}},
        {.name = "a crontab with old task lines and no final line break",
         .fixture = {.tasks = three,
                     .crontab = "SHELL=/bin/sh\n1\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=9\n# end"},
         .items = {{.kind = Item::New}},
         .ids = {3}},
    };
    // With scripts of both actions, and without any plug-in folder, where
    // a batch opens no plug-in handle for its tasks at all.
    for (const bool plugins : {true, false}) {
        SCOPED_TRACE(plugins ? "with plug-ins" : "without plug-in folders");
        if (plugins) {
            InstallTaskPlugin("task_create");
            InstallTaskPlugin("task_edit");
        } else {
            for (const char *dir : {"/usr/libexec/task_create", "/usr/libexec/task_edit"}) {
                std::filesystem::remove_all(dir);
            }
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const Outcome one = OneByOne(c.fixture, c.items);
            EXPECT_EQ(c.ids, one.ids);
            EXPECT_EQ(plugins, !one.runs.empty());
            // A lent record is never missing: the argument check of a
            // missing one is not logged there.
            std::set<std::string> lentLogs = one.logs;
            lentLogs.erase("Invaild Argument (((void *)0) != pTask)=[0]");
            const std::pair<Outcome, bool> forms[] = {{Batched(c.fixture, c.items), false},
                                                      {Lent(c.fixture, c.items), true}};
            for (const auto &[batch, lent] : forms) {
                SCOPED_TRACE(lent ? "in one lent record" : "in records of their own");
                EXPECT_EQ(one.files, batch.files);
                EXPECT_EQ(one.modes, batch.modes);
                EXPECT_EQ(one.ids, batch.ids);
                EXPECT_EQ(one.results, batch.results);
                EXPECT_EQ(one.ret, batch.ret);
                EXPECT_EQ(one.runs, batch.runs);
                EXPECT_EQ(lent ? lentLogs : one.logs, batch.logs) << "the same lines are logged, if not as often";
                if (c.logged) {
                    EXPECT_EQ(1u, batch.logs.count(c.logged)) << c.logged;
                }
            }
        }
    }
}

// Edits in one record against the same loads and saves one after the other,
// over many sequences of ids: ids loaded again, ids with no section, tasks
// left as they are, moved to another id or saved as new ones. Each later
// load must read the file as it was before the batch, whatever the saves
// before it wrote.
TEST_F(BatchTest, EditsOfAnySequenceGiveWhatTheLoadsAndSavesOneAfterTheOtherGive)
{
    std::filesystem::remove_all("/usr/libexec/task_edit");
    std::filesystem::remove_all("/usr/libexec/task_create");
    const Fixture fixture = {.tasks = Section(1) + Section(2) + Section(4) + Section(5)};
    enum Move { Leave, Hour, ToId, AsNew };
    std::mt19937 random(51);
    for (int round = 0; round < 40; ++round) {
        std::vector<int32_t> ids(3 + random() % 5);
        std::vector<std::pair<Move, int32_t>> moves;
        for (int32_t &id : ids) {
            id = static_cast<int32_t>(1 + random() % 7);
            moves.emplace_back(static_cast<Move>(random() % 4), static_cast<int32_t>(1 + random() % 7));
        }
        std::string trace;
        for (size_t i = 0; i < ids.size(); ++i) {
            trace += std::to_string(ids[i]) + ":" + std::to_string(moves[i].first) + "/" +
                     std::to_string(moves[i].second) + " ";
        }
        SCOPED_TRACE(trace);
        const auto change = [&](size_t i, VEXA_SCHED_TASK *task) {
            task->runHour = static_cast<uint32_t>(i);
            switch (moves[i].first) {
            case Leave:
                return false;
            case Hour:
                break;
            case ToId:
                task->id = moves[i].second;
                break;
            case AsNew:
                task->id = VEXA_SCHED_TASK_NEW_ID;
                break;
            }
            return true;
        };

        std::vector<int> loads, seen, results;
        const std::vector<int> expected = LoadThenSave(fixture, ids, change, &loads);
        const std::map<std::string, std::string> files = Snapshot();
        EditInOneRecord(fixture, ids, change, &seen, &results);
        EXPECT_EQ(loads, seen);
        EXPECT_EQ(expected, results);
        EXPECT_EQ(files, Snapshot());
    }
}

// The edits save into the task file the loads read while it is the one on
// disk: a task saved while the edits run (here by their own callback) is
// in the file they write, not lost to the copy read before it.
TEST_F(BatchTest, ATaskSavedDuringTheEditsStaysInTheFile)
{
    Lay({.tasks = Section(1) + Section(2)});
    Task one = NewTask();
    std::vector<int> results(2, 42);
    int32_t added = -1;
    EXPECT_EQ(0, scheduler::EditTasks(
                     std::vector<int32_t>{1, 2}, one.get(),
                     [&](size_t i, int loaded, VEXA_SCHED_TASK *task) {
                         if (i == 0) {
                             Task other(VEXASchedTaskAlloc());
                             VEXASchedTaskSetCmd(other.get(), "/bin/other");
                             VEXASchedTaskSetApp(other.get(), "VEXA.KVT.TaskScheduler.App");
                             EXPECT_EQ(0, VEXASchedTaskSave(other.get()));
                             added = other->id;
                         }
                         task->runHour = 7;
                         return loaded == 0;
                     },
                     results));
    EXPECT_EQ((std::vector<int>{0, 0}), results);
    ASSERT_EQ(3, added);
    for (const char *path : {kPerm, kWork}) {
        const std::string text = Appliance::ReadFile(path);
        EXPECT_NE(std::string::npos, text.find("[3]\n")) << path;
        EXPECT_NE(std::string::npos, text.find("cmd=L2Jpbi9vdGhlcg==")) << path << ": /bin/other in Base64";
    }
    Task stored = NewTask();
    ASSERT_EQ(0, VEXASchedTaskLoad(2, stored.get()));
    EXPECT_EQ(7u, stored->runHour);
}

// The crontab a batch makes takes the tasks it wrote from its records, not
// from their sections read back: each line is still the one a read of the
// section gives, also where the read gives the task back otherwise than it
// was written (a week text it trims, a command it cannot decode), and a
// task whose read fails has none.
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
        const Fixture fixture{.tasks = Section(1) + Section(2, {{"state", "disabled"}})};
        const auto save = [&](bool batched) {
            Lay(fixture);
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
            EXPECT_EQ(0, VEXASchedTaskLoad(1, edit.get()));
            edit->runHour = 6;
            tasks.push_back(std::move(edit));
            app.ClearLog();
            std::vector<int> results;
            int ret = 0;
            if (batched) {
                results.assign(tasks.size(), 42);
                ret = scheduler::SaveTasks(Pointers(tasks), results);
            } else {
                for (const Task &t : tasks) {
                    results.push_back(VEXASchedTaskSave(t.get()) == 0 ? 0 : -1);
                    ret = results.back() != 0 ? -1 : ret;
                }
            }
            return Collect(tasks, results, ret);
        };
        const Outcome one = save(false);
        const Outcome batch = save(true);
        EXPECT_EQ(one.files, batch.files);
        EXPECT_EQ(one.results, batch.results);
        EXPECT_EQ(one.logs, batch.logs);
    }
}

// A tmpfs of `bytes` on the folder, filled to the last byte.
void MountFull(const std::string &dir, size_t bytes)
{
    Appliance::MakeDirs(dir);
    const std::string opts = "size=" + std::to_string(bytes);
    ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str())) << std::strerror(errno);
}

void FillUp(const std::string &dir)
{
    FILE *f = std::fopen((dir + "/filler").c_str(), "w");
    ASSERT_NE(nullptr, f);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::clearerr(f);
    while (std::fwrite("f", 1, 1, f) == 1 && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

void RemountReadOnly(const std::string &dir)
{
    ASSERT_EQ(0, mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr)) << std::strerror(errno);
    ASSERT_EQ(0, mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr))
        << std::strerror(errno);
}

// A write that cannot be done fails every task and leaves every file as it
// was, byte for byte, for the batch and for a single save alike.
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::MakeDirs("/usr/vexa/etc");
        if (c.where == PermFull) {
            MountFull("/usr/vexa/etc", 64 * 1024);
        }
        if (c.where == WorkFull) {
            // The working copy's folder on a small file system of its own.
            MountFull("/tmp", 64 * 1024);
        }
        Lay({.tasks = tasks});
        std::vector<Task> list = Build({{.kind = Item::New}, {.kind = Item::Edit, .id = 2, .hour = 9}});
        if (c.where == PermReadOnly) {
            RemountReadOnly("/usr/vexa/etc");
        } else if (c.where == PermFull) {
            FillUp("/usr/vexa/etc");
        } else {
            FillUp("/tmp");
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
        EXPECT_TRUE(app.Logged("Add task failed."));
        EXPECT_TRUE(app.Logged("Set task failed. [2]"));
        umount("/usr/vexa/etc");
        umount("/tmp");
    }
}

// A batch whose write fails gives each task what its own save gives when
// the write fails: a new task the free id of the file as it stands (no
// earlier task of the batch got into it), that id to the plug-ins, and
// failure lines with the error of its own failure.
TEST_F(BatchTest, AFailedWriteGivesWhatTheSavesOneByOneGive)
{
    InstallTaskPlugin("task_create");
    InstallTaskPlugin("task_edit");
    enum Where { ReadOnly, Full };
    struct Case {
        const char *name;
        Where where;
        std::vector<Item> items;
        std::vector<int> ids; // what the saves give, in both forms
    } cases[] = {
        {.name = "new tasks, read-only folder",
         .where = ReadOnly,
         .items = {{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}},
         .ids = {2, 2, 2}},
        {.name = "new tasks, full file system",
         .where = Full,
         .items = {{.kind = Item::New}, {.kind = Item::New}, {.kind = Item::New}},
         .ids = {2, 2, 2}},
        {.name = "a task failing on its own among them, read-only folder",
         .where = ReadOnly,
         .items = {{.kind = Item::Unknown, .id = 42},
                   {.kind = Item::New},
                   {.kind = Item::Edit, .id = 1, .hour = 9},
                   {.kind = Item::New, .name = "Named", .keepDefaultName = false}},
         .ids = {42, 2, 1, 2}},
        {.name = "a task failing on its own among them, full file system",
         .where = Full,
         .items = {{.kind = Item::New},
                   {.kind = Item::Unknown, .id = 42},
                   {.kind = Item::Edit, .id = 3, .hour = 9},
                   {.kind = Item::New, .name = "", .keepDefaultName = false}},
         .ids = {2, 42, 3, 2}},
        // The second save of a task reads it from the file, which the
        // failed first save left as it was: its plug-ins see the stored
        // values (ORG_), not those of the first save; an edit of the id a
        // failed new task was given finds no task.
        {.name = "a task edited twice, read-only folder",
         .where = ReadOnly,
         .items = {{.kind = Item::Edit, .id = 1, .hour = 9}, {.kind = Item::Edit, .id = 1, .hour = 11}},
         .ids = {1, 1}},
        {.name = "a task edited twice, full file system",
         .where = Full,
         .items = {{.kind = Item::Edit, .id = 3, .hour = 9},
                   {.kind = Item::New},
                   {.kind = Item::Edit, .id = 3, .hour = 11}},
         .ids = {3, 2, 3}},
        {.name = "the id of a failed new task edited, read-only folder",
         .where = ReadOnly,
         .items = {{.kind = Item::New}, {.kind = Item::Unknown, .id = 2}},
         .ids = {2, 2}},
    };
    const Fixture fixture{.tasks = Section(1) + Section(3)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto fault = [&] {
            if (c.where == ReadOnly) {
                RemountReadOnly("/usr/vexa/etc");
            } else {
                FillUp("/usr/vexa/etc");
            }
        };
        Outcome outcomes[2];
        for (int batch = 0; batch < 2; ++batch) {
            if (c.where == Full) {
                MountFull("/usr/vexa/etc", 64 * 1024);
            }
            outcomes[batch] = batch ? Batched(fixture, c.items, fault) : OneByOne(fixture, c.items, fault);
            umount("/usr/vexa/etc");
        }
        const Outcome &one = outcomes[0];
        const Outcome &batch = outcomes[1];
        EXPECT_EQ(c.ids, one.ids);
        EXPECT_EQ(one.ids, batch.ids);
        EXPECT_EQ(std::vector<int>(c.items.size(), -1), batch.results);
        EXPECT_EQ(one.results, batch.results);
        EXPECT_EQ(one.ret, batch.ret);
        EXPECT_EQ(one.runs, batch.runs) << "the plug-ins see the same ids and names";
        EXPECT_EQ(one.files, batch.files);
        EXPECT_EQ(one.errors, batch.errors) << "each failure line carries the error of its own task";
    }
}

// The crontab cannot be rewritten: the tasks are in the task file, as after
// the same saves one by one, and every save reports the failure.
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
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXASCHEDULE, tasks[2]->backend);
    EXPECT_TRUE(app.Logged("get task failed. [3] "));
    EXPECT_TRUE(app.Logged("Invaild Argument (-1 < id)"));
    EXPECT_TRUE(app.Logged("get task failed. [2] "));

    // Each loaded record is what VEXASchedTaskLoad gives.
    for (size_t i : {0u, 2u}) {
        Task single = NewTask();
        ASSERT_EQ(0, VEXASchedTaskLoad(ids[i], single.get()));
        // The next trigger time follows the clock, which may have moved on.
        EXPECT_STRNE("", tasks[i]->nextTriggerTime);
        std::memset(single->nextTriggerTime, 0, sizeof(single->nextTriggerTime));
        std::memset(tasks[i]->nextTriggerTime, 0, sizeof(tasks[i]->nextTriggerTime));
        ExpectSameTask(*single, *tasks[i], std::to_string(ids[i]));
    }

    std::vector<int> few(2);
    EXPECT_EQ(-1, scheduler::LoadTasks(ids, Pointers(tasks), few));
    EXPECT_TRUE(app.Logged("Invaild Argument (results.size() >= ids.size())"));
}

// Loading one task after the other into one record gives each task what a
// record of its own gives it: each load starts from the record as it was
// handed over, not from the task loaded before (a type the section does
// not name stays the given record's).
TEST_F(BatchTest, LoadingManyTasksIntoOneRecord)
{
    Lay({.tasks = Section(1, {{"type", "weekly"}, {"name", "One"}}) + Section(2, {{"type", "fortnightly"}}) +
                  Section(5, {{"name", "Five"}, {"run hour", "9"}})});
    const std::vector<int32_t> ids = {1, 3, 2, 5};
    std::vector<Task> own;
    for (size_t i = 0; i < ids.size(); ++i) {
        own.push_back(NewTask());
        own.back()->type = VEXA_SCHED_TYPE_DAILY;
    }
    std::vector<int> ownResults(ids.size(), 42);
    scheduler::LoadTasks(ids, Pointers(own), ownResults);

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
    }));
    EXPECT_EQ((std::vector<int>{0, -1, 0, 0}), results);
    EXPECT_EQ(ownResults, results);
    EXPECT_EQ(VEXA_SCHED_TYPE_WEEKLY, seen[0]->type);
    EXPECT_EQ(VEXA_SCHED_TYPE_DAILY, seen[2]->type) << "the given record's, not the task before";
    EXPECT_STREQ("Five", seen[3]->name);
    for (size_t i : {0u, 2u, 3u}) {
        // The next trigger time follows the clock, which may have moved on.
        std::memset(seen[i]->nextTriggerTime, 0, sizeof(seen[i]->nextTriggerTime));
        std::memset(own[i]->nextTriggerTime, 0, sizeof(own[i]->nextTriggerTime));
        ExpectSameTask(*own[i], *seen[i], std::to_string(ids[i]));
    }
}

// Loading, changing and saving in one lent record ends as loading every
// task into a record of its own and then saving the changed ones: the same
// files, results and plug-in runs (the stored task each edit's scripts
// see), also for a task changed twice, one that does not load and one the
// caller leaves out.
TEST_F(BatchTest, EditingManyTasksInOneRecord)
{
    const Fixture fixture = {.tasks = Section(1, {{"run hour", "2"}}) + Section(2) + Section(4) +
                                      Section(5, {{"name", ""}})};
    const struct Case {
        const char *name;
        std::vector<int32_t> ids;
        Change change;
        std::vector<int> loads, results; // when given
        size_t runs = 0;                 // the plug-in runs, when given
    } cases[] = {
        {"edits, one twice, one left, one that fails",
         {4, 1, 3, 2, 1, 5},
         [](size_t i, VEXA_SCHED_TASK *task) {
             task->runHour = static_cast<uint32_t>(10 + i);
             if (i == 5) {
                 task->state = 99; // no state the file can hold: the save fails
             }
             return i != 3; // task 2 is left as it is
         },
         {0, 0, -1, 0, 0, 0},
         {0, 0, -1, -1, 0, -1},
         8}, // PRE and POST of four edits
        // Each later load reads the file as it was before the batch, also
        // where an earlier save wrote the section it reads.
        {"a task saved under the id of a later one",
         {1, 2, 4},
         [](size_t i, VEXA_SCHED_TASK *task) {
             task->runHour = static_cast<uint32_t>(10 + i);
             if (i == 1) {
                 task->id = 4;
             }
             return true;
         },
         {},
         {}},
        {"a task saved as a new one, which takes the id a later load asks for",
         {1, 2, 3},
         [](size_t i, VEXA_SCHED_TASK *task) {
             task->runHour = static_cast<uint32_t>(10 + i);
             if (i == 1) {
                 task->id = VEXA_SCHED_TASK_NEW_ID;
             }
             return true;
         },
         {0, 0, -1},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> &ids = c.ids;
        const Change &change = c.change;
        // With the scripts of edits, and without any plug-in folder, where
        // an edit does not read again a task that the batch read before.
        for (const bool plugins : {true, false}) {
            SCOPED_TRACE(plugins ? "with plug-ins" : "without plug-in folders");
            if (plugins) {
                InstallTaskPlugin("task_edit");
                InstallTaskPlugin("task_create");
            } else {
                std::filesystem::remove_all("/usr/libexec/task_edit");
                std::filesystem::remove_all("/usr/libexec/task_create");
            }
            std::vector<int> loads, seen, results;
            const std::vector<int> expected = LoadThenSave(fixture, ids, change, &loads);
            const std::map<std::string, std::string> files = Snapshot();
            std::vector<std::map<std::string, std::string>> runs = PluginRuns();
            std::set<std::string> logs;
            for (const vexasim::LogLine &line : app.LogLines()) {
                logs.insert(Said(line.message));
            }

            const int ret = EditInOneRecord(fixture, ids, change, &seen, &results);
            EXPECT_EQ(std::count(expected.begin(), expected.end(), 0) == static_cast<long>(ids.size()) ? 0 : -1, ret);
            EXPECT_EQ(loads, seen);
            if (!c.loads.empty()) {
                EXPECT_EQ(c.loads, loads);
            }
            EXPECT_EQ(expected, results);
            if (!c.results.empty()) {
                EXPECT_EQ(c.results, results);
            }
            EXPECT_EQ(files, Snapshot());
            EXPECT_EQ(runs, PluginRuns()) << "the same runs in the same order";
            if (c.runs != 0) {
                EXPECT_EQ(plugins ? c.runs : 0u, runs.size());
            }
            std::set<std::string> lines;
            for (const vexasim::LogLine &line : app.LogLines()) {
                lines.insert(Said(line.message));
            }
            EXPECT_EQ(logs, lines);
        }
    }
}

} // namespace
