// Task operations through the backend registry: saving, loading and
// looking up tasks of both backends, the "task_scheduler" plug-ins around
// creating and editing, and the power-schedule backend's tasks.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "backends/backends_int.h"
#include "bios_fixtures.h"
#include "crond_fixture.h"
#include "plugin_fixture.h"
#include "task_fixture.h"
#include "vexa/autopower.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/error_state.h"

namespace {

using namespace schedtest;
using vexasim::Appliance;
using namespace scheduler::internal;

// Power entries sit one number to a line under the two section headings, and an entry's place in
// its section supplies the number in its task's name, counted from 0.
constexpr const char *kConf = "/etc/power_sched.conf";
constexpr const char *kRuns = kPluginRuns;

// One entry as the conf file stores it: the enabled flag from bit 24 up, the day mask from bit 16,
// the hour from bit 8 and the minute lowest. Bit 0 of the mask is Sunday, so 34 (bits 1 and 5) is
// Monday and Friday and 127 is every day. Packed(1, 34, 23, 5) gives 16777216 + 2228224 + 5888 + 5
// = 19011333. Nothing is masked, so an argument too large for its field would spill into the next
// one.
std::string Packed(int enabled, int mask, int hour, int minute)
{
    return std::to_string(enabled << 24 | mask << 16 | hour << 8 | minute);
}

// Gives each test a crontab with one unrelated line, which later comparisons expect to survive, an
// empty scheduled_tasks file and a BIOS driver whose calls can be read back.
class BackendTest : public vexasim::ApplianceTest {
protected:
    BackendTest()
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::WriteFile("/etc/crontab", "SHELL=/bin/sh\n");
        Appliance::WriteFile("/tmp/scheduled_tasks", "");
        vexasim::InstallBiosDriver();
        // unlink removes a link or plain file but never a directory, so what MakeDirs leaves here
        // is a real directory for the plug-ins.
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
    }
    static void Plugin(const std::string &action) { InstallTaskPlugin(action); }
    static std::vector<std::map<std::string, std::string>> Runs() { return PluginRuns(); }
};

// An unsaved task has id -1, and saving it creates it and writes the new id back. The plug-in sees
// only the post stage, with NEW_ values alone, since there is no earlier task to fill ORG_ values.
TEST_F(BackendTest, CreatingRunsTheCreatePlugins)
{
    Plugin("task_create");
    Task task(VEXASchedTaskAlloc());
    ASSERT_TRUE(task);
    VEXASchedTaskSetName(task.get(), std::string(40, 'n').c_str());
    VEXASchedTaskSetOwner(task.get(), 1026);
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(1, task->id);

    const auto runs = Runs();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("--post", runs[0].at("stage"));
    EXPECT_EQ("0", runs[0].at("RESULT"));
    EXPECT_EQ("1", runs[0].at("NEW_TASK_ID"));
    EXPECT_EQ("-2", runs[0].at("NEW_BACKEND"));
    EXPECT_EQ("1026", runs[0].at("NEW_OWNER"));
    // The 40-character name is cut to 31.
    EXPECT_EQ(std::string(31, 'n'), runs[0].at("NEW_NAME"));
    EXPECT_EQ("1111111", runs[0].at("NEW_WEEK"));
    EXPECT_EQ(0u, runs[0].count("ORG_TASK_ID"));
}

// The post stage runs even when no backend takes the task, and RESULT carries the failure to the
// script.
TEST_F(BackendTest, ANewTaskOfNoBackendFails)
{
    Plugin("task_create");
    Task task(VEXASchedTaskAlloc());
    ASSERT_TRUE(task);
    task->backend = 5;
    ClearError();
    EXPECT_EQ(-1, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(VEXA_SCHED_BACKEND_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("No create backend (5) is found for task [-1] "));
    const auto runs = Runs();
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("-1", runs[0].at("RESULT"));
}

TEST_F(BackendTest, EditingRunsPreAndPostWithBothTasks)
{
    // Only the edit action has a plug-in, so the first save, a create, adds nothing to the runs
    // counted below.
    Plugin("task_edit");
    Task task(VEXASchedTaskAlloc());
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    // The task now has an id, which turns the next save into an edit. ORG_HOUR is later 0 although
    // the task in memory already says 5, so the original values come from the stored task.
    ASSERT_EQ(0, VEXASchedTaskLoad(task->id, task.get()));
    VEXASchedTaskSetRunHour(task.get(), 5);
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));

    const auto runs = Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ("--pre", runs[0].at("stage"));
    EXPECT_EQ("0", runs[0].at("RESULT"));
    EXPECT_EQ("--post", runs[1].at("stage"));
    EXPECT_EQ("0", runs[1].at("ORG_HOUR"));
    EXPECT_EQ("5", runs[1].at("NEW_HOUR"));
    EXPECT_EQ("1", runs[1].at("ORG_TASK_ID"));

    // A task that no backend knows fails before any script runs.
    unlink(kRuns);
    task->id = 42;
    EXPECT_EQ(-1, VEXASchedTaskEdit(task.get()));
    EXPECT_TRUE(Runs().empty());
}

// An id of -1 asks for the default task of the backend set in the task, a lower one is refused,
// and any other id is looked up across the backends.
TEST_F(BackendTest, Loading)
{
    Task task = NewTask();
    ClearError();
    EXPECT_EQ(-1, VEXASchedTaskLoad(-2, task.get()));
    EXPECT_EQ(VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Invaild Argument (-1 <= id)"));

    task->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
    ASSERT_EQ(0, VEXASchedTaskLoad(-1, task.get()));
    EXPECT_STREQ("Power", task->name);
    EXPECT_STREQ("#schedule:power_on_off#", task->appName);
    EXPECT_STREQ("1111111", task->week);
    EXPECT_EQ(0u, task->startYear) << "the default task starts on 0-0-0";

    // A power task's id is asked of the ordinary backend first, then found
    // by the power backend.
    Appliance::WriteFile(kConf, "[Power On schedule]\n[Power Off schedule]\n" + Packed(1, 34, 23, 5) + "\n" +
                                    Packed(0, 1, 4, 0) + "\n");
    // A power task's id is built from its entry: a leading digit, three digits of day mask, then
    // hour and minute. 80010400 is 8, 001, 04, 00: a disabled power-off on Sunday at 4:00. It is
    // the second entry of its section, hence "Poweroff 1". The id ending in 01 matches no entry,
    // because the minute differs.
    ASSERT_EQ(0, VEXASchedTaskLoad(80010400, task.get()));
    EXPECT_STREQ("Poweroff 1", task->name);
    EXPECT_EQ(VEXA_SCHED_STATE_DISABLED, task->state);
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXAAUTOPOWER, task->backend);
    EXPECT_STREQ("poweroff", task->appArgs);
    EXPECT_EQ(-1, VEXASchedTaskLoad(80010401, task.get()));
    EXPECT_TRUE(app.Logged("No get_by_id backend is found for task [80010401] "));
}

// The list comes out in reverse of the file, so its head is the last power-off entry. The leading
// digit of the id is 7 for an enabled power-on, 9 for an enabled power-off and 8 for a disabled
// one. Names here differ from those a load by id gives ("PowerOff task 1" against "Poweroff 1").
TEST_F(BackendTest, PowerTasksListed)
{
    Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n[Power Off schedule]\n" +
                                    Packed(0, 34, 23, 5) + "\n" + Packed(1, 1, 22, 0) + "\n");
    TaskList list;
    ASSERT_EQ(3, vexaautopower_list(list.ptr(), nullptr));
    EXPECT_EQ((std::vector<int>{90012200, 80342305, 71270730}), list.Ids());
    EXPECT_EQ((std::vector<std::string>{"PowerOff task 1", "PowerOff task 0", "PowerOn task 0"}), list.Names());
    const VEXA_SCHED_TASK *on = list.get()->next->next;
    // Mask 127 has all seven days and makes the task daily; mask 34 below makes it weekly.
    EXPECT_EQ(VEXA_SCHED_TYPE_DAILY, on->type);
    EXPECT_EQ(0, on->canRunFromUI);
    EXPECT_STREQ("#schedule:power_on#", on->action);
    const VEXA_SCHED_TASK *off = list.get()->next;
    EXPECT_EQ(VEXA_SCHED_TYPE_WEEKLY, off->type);
    EXPECT_STREQ("0100010", off->week);
    EXPECT_EQ(1, off->canRunFromUI);
}

// Since the id is derived from the days and time, an edit gives the task a new id. Delete returns
// the number of entries removed, so an unknown id yields 0 and not an error.
TEST_F(BackendTest, PowerTasksCreatedEditedDeleted)
{
    Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n[Power Off schedule]\n");
    Task task = NewTask();
    task->backend = VEXA_SCHED_BACKEND_VEXAAUTOPOWER;
    // The backend must be set before this call, as it decides whose defaults are filled in.
    ASSERT_EQ(0, VEXASchedTaskGetDefault(task.get()));
    task->runHour = 7;
    task->runMin = 30;
    VEXASchedTaskSetAppArgs(task.get(), "shutdown");
    EXPECT_EQ(-1, vexaautopower_create(task.get()));
    EXPECT_TRUE(app.Logged("Invalid app args for power [shutdown]"));

    // The same entry again replaces it.
    VEXASchedTaskSetAppArgs(task.get(), "poweron");
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(71270730, task->id);
    EXPECT_EQ("[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n[Power Off schedule]\n", Appliance::ReadFile(kConf));

    // A power-off task on Monday and Friday at 23:05, then edited to 22:00.
    task->id = -1;
    // With the id back at -1 the next save creates a task instead of editing the power-on one, and
    // the emptied name lets the backend supply "Power task".
    task->name[0] = '\0';
    VEXASchedTaskSetAppArgs(task.get(), "poweroff");
    VEXASchedTaskSetWeek(task.get(), "0100010");
    task->runHour = 23;
    task->runMin = 5;
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ(90342305, task->id);
    EXPECT_STREQ("Power task", task->name);
    EXPECT_EQ("SHELL=/bin/sh\n5\t23\t*\t*\t1,5\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n",
              Appliance::ReadFile("/etc/crontab"));
    task->runHour = 22;
    task->runMin = 0;
    ASSERT_EQ(0, VEXASchedTaskSave(task.get()));
    EXPECT_EQ("SHELL=/bin/sh\n0\t22\t*\t*\t1,5\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n",
              Appliance::ReadFile("/etc/crontab"));

    // A time that is no time of day is refused, not cut to 8 bits.
    task->runHour = 256;
    // Cut to 8 bits, 256 would become hour 0; left whole, 256 << 8 would set the lowest bit of the
    // day mask, Sunday.
    EXPECT_EQ(-1, vexaautopower_edit(task.get()));

    EXPECT_EQ(0, vexaautopower_delete(90342305)) << "the entry has another id since its edit";
    EXPECT_EQ(1, vexaautopower_delete(90342200));
    EXPECT_EQ("SHELL=/bin/sh\n", Appliance::ReadFile("/etc/crontab"));
    EXPECT_EQ("[Power On schedule]\n" + Packed(1, 127, 7, 30) + "\n[Power Off schedule]\n", Appliance::ReadFile(kConf));
    EXPECT_EQ(0, vexaautopower_delete(5));
}

// Sync rebuilds the power-off lines from the conf file. Both stale lines with the exact command
// go, the one with an extra argument stays, and only the enabled entry gets a line, with "*" for
// mask 127. The power-on entry goes to the BIOS driver instead of the crontab.
TEST_F(BackendTest, PowerSync)
{
    Appliance::WriteFile("/etc/crontab",
                         "SHELL=/bin/sh\n1\t1\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n"
                         "2\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n"
                         "3\t3\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check --other\n");
    Appliance::WriteFile(kConf, "[Power On schedule]\n" + Packed(1, 2, 0, 30) + "\n[Power Off schedule]\n" +
                                    Packed(1, 127, 23, 0) + "\n" + Packed(0, 1, 1, 0) + "\n");
    Crond crond;
    ASSERT_TRUE(crond.Ready());
    ASSERT_EQ(0, vexaautopower_sync());
    EXPECT_EQ("SHELL=/bin/sh\n3\t3\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check --other\n"
              "0\t23\t*\t*\t*\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n",
              Appliance::ReadFile("/etc/crontab"));
    EXPECT_GE(crond.Hups(), 1);
    bool programmed = false;
    for (const vexasim::BiosCall &c : vexasim::BiosCalls()) {
        programmed = programmed || c.request == VPLAT_BIOS_AUTOPOWERON_SET;
    }
    EXPECT_TRUE(programmed);

    // A power-off entry without a day cannot have a crontab line.
    Appliance::WriteFile(kConf, "[Power On schedule]\n[Power Off schedule]\n" + Packed(1, 0, 23, 0) + "\n");
    EXPECT_EQ(-1, vexaautopower_sync());
    EXPECT_TRUE(app.Logged("Set Power Off Schedule ERROR!"));
}

// The return value tells whether the run was carried out, and status tells how it ended. A
// power-on task succeeds with an empty comment, which is why the buffer starts as "x"; a power-off
// task runs the check script, and its exit code 2 becomes the comment.
TEST_F(BackendTest, PowerRunNow)
{
    Appliance::MakeDirs("/usr/vexa/bin");
    Appliance::InstallScript("/usr/vexa/bin/vexa_poweroff_feasible_check", "exit 2\n");
    Task task = NewTask();
    int status = 0;
    char comment[8] = "x";
    VEXASchedTaskSetAppArgs(task.get(), "poweron");
    ASSERT_EQ(0, vexaautopower_run(task.get(), &status, comment, sizeof(comment)));
    EXPECT_EQ(VEXA_SCHED_RUN_OK, status);
    EXPECT_STREQ("", comment);
    VEXASchedTaskSetAppArgs(task.get(), "poweroff");
    ASSERT_EQ(0, vexaautopower_run(task.get(), &status, comment, sizeof(comment)));
    EXPECT_EQ(VEXA_SCHED_RUN_FAILED, status);
    EXPECT_STREQ("2", comment);
}

// A second init must not add the backends again, so the count stays 2. The order matters too: the
// ordinary backend comes first and has no fnIsOwnId, while the power backend has one.
TEST_F(BackendTest, RegistryHoldsBothBackends)
{
    ASSERT_EQ(0, VEXASchedBackendInit());
    ASSERT_EQ(0, VEXASchedBackendInit());
    int count = 0;
    const VEXA_SCHED_BACKEND *table = BackendTable(&count);
    ASSERT_EQ(2, count);
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXASCHEDULE, table[0].id);
    EXPECT_STREQ("vexaschedule", table[0].name);
    EXPECT_EQ(nullptr, table[0].fnIsOwnId);
    EXPECT_EQ(VEXA_SCHED_BACKEND_VEXAAUTOPOWER, table[1].id);
    EXPECT_STREQ("vexaautopower", table[1].name);
    EXPECT_NE(nullptr, table[1].fnIsOwnId);

    VEXA_SCHED_BACKEND record{};
    // Each init function accepts only its own backend's name; another name or null is refused.
    EXPECT_EQ(-1, vexaschedule_init("vexaautopower", &record));
    EXPECT_TRUE(app.Logged("backend name is mismatch for vexaschedule!! [vexaautopower]"));
    EXPECT_EQ(-1, vexaautopower_init(nullptr, &record));
}

} // namespace
