// The schedule steps on the crontab, task files and SMART test list of an
// older release: jobs become scheduled tasks or newer jobs, each step run
// twice, and no old job goes before its replacement is written.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backup_fixture.h"
#include "storage/external/external_int.h"
#include "sync_calls.h"
#include "tests/scheduler/crond_fixture.h"
#include "vexa/migration.h"
#include "vexa/migration_sched.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using namespace backup_test;

// Puts the crontab, task files and disk test list of an older release into a simulated appliance,
// runs a migration step and compares the files, stored tasks and log it leaves. Several tests run
// the step again on its own result, which must change nothing. Two helpers do the work of a batch
// step one task at a time and serve as its measure. The last part stops a step in a forked child
// before one of its syncs or renames, runs it again and compares the end with that of an uncut
// run. The crontabs begin with the line below, which the steps must keep.
constexpr const char *kShell = "SHELL=/bin/sh\n";

// Adds the scheduler's own files to those named, so that a snapshot also shows a task or crontab
// line that a step should not have touched.
std::vector<std::string> With(std::vector<std::string> files)
{
    files.insert(files.end(), kSchedulerFiles.begin(), kSchedulerFiles.end());
    return files;
}

class SchedStepTest : public BackupApplianceTest {};

// Follows three jobs from crontab line to stored task. A section gets its task through the name in
// the line's command, and the id of the task is then written back into the section.
TEST_F(SchedStepTest, BackupJobsOfTheCrontabBecomeScheduledTasks)
{
    // The second job's name holds a quote and a $( ), which a shell would act on if the new
    // command did not quote the name anew. Its hours 8-20/4 stand for 8, 12, 16 and 20.
    Appliance::WriteFile("/etc/crontab", std::string(kShell) +
                                             "30\t3\t*\t*\t1,5\troot\t/usr/vexa/bin/vexalocalbkp -a \"Mon Fri\"\n"
                                             "0\t8-20/4\t*\t*\t*\troot\t/usr/vexa/bin/vexanetbkp -a \"It's $(x)\"\n"
                                             "15\t1\t*\t*\t0\troot\t/usr/vexa/bin/vexalunbkp --eq \"Lun1\"\n");
    // NoLine has no crontab line, so it must end up marked as having no schedule.
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Mon Fri]\n\tdest_share=\"USB\"\n[NoLine]\n\tdest_share=\"USB\"\n");
    Appliance::WriteFile("/etc/vexanetbkp.conf", "[It's $(x)]\n\tbkp_ip=\"192.0.2.7\"\n");
    Appliance::WriteFile("/usr/vexa/etc/lunbkp/lunbkptask.conf", "[Lun1]\n\tbkp_server=\"srv\"\n");
    const std::vector<std::string> files =
        With({"/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf", "/usr/vexa/etc/lunbkp/lunbkptask.conf"});

    // Ids are given in the order local, network, LUN, which is why the new lines run tasks 1, 2
    // and 3.
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    // The old lines are gone; the scheduler runs the tasks now.
    EXPECT_EQ(std::string(kShell) + "30\t3\t*\t*\t1,5\troot\t/tmp/vexaschedtask --run id=1\n"
                                    "0\t8,12,16,20\t*\t*\t0,1,2,3,4,5,6\troot\t/tmp/vexaschedtask --run id=2\n"
                                    "15\t1\t*\t*\t0\troot\t/tmp/vexaschedtask --run id=3\n",
              Appliance::ReadFile("/etc/crontab"));
    // What a crontab line turns into: 8-20/4 gives runHour 8, repeatHour 4 and lastWorkHour 20. A
    // job that runs once a day has repeatHour 0 and lastWorkHour equal to runHour.
    struct Expected {
        const char *section;
        const char *file;
        const char *cmd;
        // One digit a day, beginning with Sunday: days 1,5 give 0100010 and day 0 gives 1000000.
        const char *week;
        // Weekly even for the job that runs on all seven days.
        int type;
        uint32_t runHour, runMin, repeatHour, lastWorkHour;
        const char *app;
        const char *action;
    } expected[] = {
        {.section = "Mon Fri",
         .file = "/etc/vexalocalbkp.conf",
         .cmd = "/usr/vexa/bin/vexalocalbkp -a 'Mon Fri'",
         .week = "0100010",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .runHour = 3,
         .runMin = 30,
         .repeatHour = 0,
         .lastWorkHour = 3,
         .app = "VEXA.KVT.BackupApp.LocalBackup",
         .action = "#tree:leaf_usbbkp#"},
        {.section = "It's $(x)",
         .file = "/etc/vexanetbkp.conf",
         .cmd = "/usr/vexa/bin/vexanetbkp -a 'It'\\''s $(x)'",
         .week = "1111111",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .runHour = 8,
         .runMin = 0,
         .repeatHour = 4,
         .lastWorkHour = 20,
         .app = "VEXA.KVT.BackupApp.VavAzidir",
         .action = "#vavazidir:netbkp_subject#"},
        {.section = "Lun1",
         .file = "/usr/vexa/etc/lunbkp/lunbkptask.conf",
         .cmd = "/usr/vexa/bin/vexalunbkp --eq 'Lun1'",
         .week = "1000000",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .runHour = 1,
         .runMin = 15,
         .repeatHour = 0,
         .lastWorkHour = 1,
         .app = "VEXA.KVT.BackupApp.LUNBackup",
         .action = "#lunbkp:net_lunbkp#"},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.section);
        const Section section = RawSections(e.file).at(e.section);
        // Checked before the value is taken, as at() on a missing key would throw instead of
        // failing with a message.
        ASSERT_EQ(1u, section.count("schedule_id"));
        // The raw value keeps its quotes. Dropping the first one leaves 1" for id 1, and stoi
        // stops at the closing quote.
        Task task = LoadTask(std::stoi(section.at("schedule_id").substr(1)));
        ASSERT_TRUE(task);
        EXPECT_STREQ(e.cmd, task->cmd);
        EXPECT_STREQ(e.section, task->name);
        EXPECT_STREQ(e.week, task->week);
        EXPECT_EQ(e.type, task->type);
        EXPECT_EQ(e.runHour, task->runHour);
        EXPECT_EQ(e.runMin, task->runMin);
        EXPECT_EQ(e.repeatHour, task->repeatHour);
        EXPECT_EQ(e.lastWorkHour, task->lastWorkHour);
        EXPECT_STREQ(e.app, task->app);
        EXPECT_STREQ(e.action, task->action);
        EXPECT_STREQ("#backup:app_name#", task->appName);
        EXPECT_EQ(0, task->canRunFromUI);
        EXPECT_EQ(1, task->canRunTaskSameTime);
    }
    // -1 is the mark for a job without a schedule.
    EXPECT_EQ("\"-1\"", RawSections("/etc/vexalocalbkp.conf").at("NoLine").at("schedule_id"));
    // The section names a bkp_server and had no dest_type, so the step sets a number that the
    // destination step below turns into a word.
    EXPECT_EQ("\"1\"", RawSections("/usr/vexa/etc/lunbkp/lunbkptask.conf").at("Lun1").at("dest_type"));

    // The later step of the same walk names the destination; the next walk
    // finds no line to convert, keeps the ids and the named destination,
    // and adds no task.
    ASSERT_EQ(0, UpdateLunBkpDestType());
    EXPECT_EQ("network", RawSections("/usr/vexa/etc/lunbkp/lunbkptask.conf").at("Lun1").at("dest_type"));
    // Taken after both steps, so that the second walk is measured against the finished state, with
    // the destination already named.
    const auto converted = Snapshot(files);
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    EXPECT_EQ(converted, Snapshot(files));
    ASSERT_EQ(0, UpdateLunBkpDestType());
    EXPECT_EQ(converted, Snapshot(files));
    // Three jobs took ids 1 to 3, so an id 4 would be a job converted twice.
    EXPECT_FALSE(LoadTask(4));
}

// A missing crontab is no error: the step returns 0 and still marks the section with -1.
TEST_F(SchedStepTest, WithoutACrontabEveryTaskHasNoSchedule)
{
    unlink("/etc/crontab");
    Appliance::WriteFile("/etc/vexanetbkps3.conf", "[Cloud]\n\taccesskey=\"a\"\n");
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    EXPECT_EQ("\"-1\"", RawSections("/etc/vexanetbkps3.conf").at("Cloud").at("schedule_id"));
}

TEST_F(SchedStepTest, ALineWhoseTaskWasSavedBeforeMakesNoSecondTask)
{
    // A run stopped after the task and its id were stored, before the line
    // went: the next run only removes the line.
    const int id = SaveTask("Daily", "/usr/vexa/bin/vexalocalbkp -a 'Daily'");
    // Ids are positive; anything else means the preparation failed and the rest would prove
    // nothing.
    ASSERT_LT(0, id);
    Appliance::WriteFile("/etc/crontab",
                         std::string(kShell) + "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Daily\"\n");
    // The section already points to the stored task, which is what tells the step that this job
    // was converted.
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Daily]\n\tschedule_id=\"" + std::to_string(id) + "\"\n");
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vexalocalbkp"));
    EXPECT_EQ("\"" + std::to_string(id) + "\"", RawSections("/etc/vexalocalbkp.conf").at("Daily").at("schedule_id"));
    // The next free id is unused, so the line was removed without a new task being saved.
    EXPECT_FALSE(LoadTask(id + 1));
}

// The files the backup jobs' move changes.
const std::vector<std::string> kJobFiles =
    With({"/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf", "/usr/vexa/etc/lunbkp/lunbkptask.conf"});

// A tree of an older release for the move of its backup jobs.
struct JobTree {
    // Only the job lines; WriteTree puts the SHELL line in front.
    std::string crontab;
    std::string local;
    // Empty unless a case sets it. The file is still written then, so nothing of the case before
    // remains in it.
    std::string net = "";
    std::string lun = "";
    // Tasks stored before the run: name and command.
    std::vector<std::pair<const char *, const char *>> stored = {};
};

// Clears the stored tasks and the working copy, so that ids start at 1 again and two runs from the
// same tree can be compared id by id. The stored tasks are saved last, since writing the crontab
// afterwards would wipe out what a save put there. A failed save ends only this function, not the
// test that called it.
void WriteTree(const JobTree &t)
{
    unlink("/usr/vexa/etc/scheduled_tasks");
    Appliance::WriteFile("/tmp/scheduled_tasks", "");
    Appliance::WriteFile("/etc/crontab", std::string(kShell) + t.crontab);
    Appliance::WriteFile("/etc/vexalocalbkp.conf", t.local);
    Appliance::WriteFile("/etc/vexanetbkp.conf", t.net);
    Appliance::WriteFile("/usr/vexa/etc/lunbkp/lunbkptask.conf", t.lun);
    for (const auto &[name, cmd] : t.stored) {
        ASSERT_LT(0, SaveTask(name, cmd));
    }
}

// The one-task function called for each section in turn, as the step
// called it before it moved a whole file at once.
void OneTaskAtATime()
{
    struct Kind {
        const char *file;
        const char *tool;
        // 0 for a local job, 1 for a network job and 3 for a LUN job, which may become 4 below.
        int type;
    };
    for (const Kind k : {Kind{"/etc/vexalocalbkp.conf", "/usr/vexa/bin/vexalocalbkp -a", 0},
                         Kind{"/etc/vexanetbkp.conf", "/usr/vexa/bin/vexanetbkp -a", 1},
                         Kind{"/usr/vexa/etc/lunbkp/lunbkptask.conf", "/usr/vexa/bin/vexalunbkp --eq", 3}}) {
        vlibc::OwnedList names(VLIBCSzListAlloc(1024));
        ASSERT_TRUE(names);
        VLIBCFileEnumSection(k.file, names.ptr());
        for (int i = 0; i < names->count; ++i) {
            const std::string name = VLIBCSzListGet(names.get(), i);
            // Starts empty, so a section without bkp_server keeps its type.
            char server[1024] = "";
            VLIBCFileGetSectionValue(k.file, name.c_str(), "bkp_server", server, sizeof(server));
            // A LUN job with a server is type 4: L1 with bkp_server "srv" gives 4, and L2 without
            // one stays 3.
            const int type = k.type == 3 && *server ? 4 : k.type;
            // The command is given as the old crontab spells it, with the name in double quotes,
            // because that is the line to be found.
            BackupSchedToTask((std::string(k.tool) + " \"" + name + "\"").c_str(), k.file, name.c_str(), type);
        }
    }
}

// Sorted because the batch may log the same messages in another order; repeated messages stay, so
// their number is compared too. A message without a space is kept whole, as npos + 1 is 0.
std::vector<std::string> SortedLog(const std::vector<vexasim::LogLine> &lines)
{
    std::vector<std::string> messages;
    for (const vexasim::LogLine &l : lines) {
        // Without the source line, which differs between the two forms.
        messages.push_back(l.message.substr(l.message.find(' ') + 1));
    }
    std::sort(messages.begin(), messages.end());
    return messages;
}

// Runs both forms from the same tree and demands equal files and equal messages, the failures
// included. A change to the batch that shifts an id or drops a message shows up here.
TEST_F(SchedStepTest, TheStepLeavesWhatTheOneTaskFunctionLeavesForEachSection)
{
    // Ends inside the open quote; a case adds the name, the closing quote and the newline.
    const std::string daily = "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"";
    // More jobs than the step takes at a time, with a line that does not
    // read, a section without pairs and a kept task among them.
    JobTree many{.crontab = "", .local = "", .stored = {{"J150", "/usr/vexa/bin/vexalocalbkp -a 'J150'"}}};
    // J133 has hour 25, which does not read, J140 has no pairs, and J150 points to the stored task
    // 1. They sit far inside the list so that the batch meets them among jobs that do move.
    for (int i = 0; i < 300; ++i) {
        const std::string name = "J" + std::to_string(i);
        many.crontab +=
            i == 133 ? "0\t25\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"" + name + "\"\n" : daily + name + "\"\n";
        // J140 gets a bare section header, J150 its kept id, and the others one unrelated pair.
        many.local += "[" + name + "]\n" + (i == 140 ? "" : i == 150 ? "\tschedule_id=\"1\"\n" : "\tk=\"1\"\n");
    }
    struct Case {
        const char *name;
        JobTree tree;
    } cases[] = {
        {.name = "lines, no lines, kept ids, ids of tasks gone, LUN destinations",
         .tree = {.crontab = daily + "A\"\n" + daily + "C\"\n" + daily + "E\"\n" + daily + "F\"\n" +
                             "5\t1\t*\t*\t3\troot\t/usr/vexa/bin/vexalunbkp --eq \"L1\"\n"
                             "6\t1\t*\t*\t3\troot\t/usr/vexa/bin/vexalunbkp --eq \"L2\"\n",
                  .local = "[A]\n\tdest_share=\"USB\"\n[B]\n\tdest_share=\"USB\"\n[C]\n\tschedule_id=\"-1\"\n"
                           "[D]\n\tschedule_id=\"1\"\n[E]\n\tschedule_id=\"99\"\n"
                           "[F]\n# kept\n\tbkp_folders=\"/a\"\n; kept too\n",
                  .net = "[N]\n\tbkp_ip=\"192.0.2.7\"\n",
                  .lun = "[L1]\n\tbkp_server=\"srv\"\n[L2]\n\tdest_type=\"internal\"\n\tfull_path=\"p/x\"\n",
                  .stored = {{"D", "/usr/vexa/bin/vexalocalbkp -a 'D'"}}}},
        {.name = "a section without pairs: its task is saved, its id cannot be stored, its line stays",
         .tree = {.crontab = daily + "Empty\"\n" + daily + "A\"\n", .local = "[Empty]\n[A]\n\tk=\"1\"\n"}},
        {.name = "a line that does not read: that job is left, the others move",
         .tree = {.crontab = "0\t25\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Bad\"\n" + daily + "A\"\n",
                  .local = "[Bad]\n\tk=\"1\"\n[A]\n\tk=\"1\"\n"}},
        {.name = "a section named twice: read from the first",
         .tree = {.crontab = daily + "A\"\n", .local = "[A]\n\tk=\"1\"\n[B]\n\tk=\"1\"\n[A]\n\tk=\"2\"\n"}},
        {.name = "more jobs than a run of saves", .tree = many},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteTree(c.tree);
        // Cleared after the tree is written, so that messages of the preparing saves are not
        // compared.
        app.ClearLog();
        OneTaskAtATime();
        // Copied before the tree is written again, which overwrites the files.
        const auto one = Snapshot(kJobFiles);
        const std::vector<std::string> oneLog = SortedLog(app.LogLines());

        // The batch starts from the same state and the same next id as the run before.
        WriteTree(c.tree);
        app.ClearLog();
        ASSERT_EQ(0, UpdateBackupSchedToTask());
        EXPECT_EQ(one, Snapshot(kJobFiles));
        EXPECT_EQ(oneLog, SortedLog(app.LogLines()));
    }
    // The first case, spelt out: tasks for A, C, E, F and the LUN jobs,
    // D keeps its task, B and N have no line.
    WriteTree(cases[0].tree);
    // Task 1 is D's. New ids follow the order of the sections: A, C, E and F get 2 to 5, then L1
    // and L2 get 6 and 7.
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    const Sections local = RawSections("/etc/vexalocalbkp.conf");
    EXPECT_EQ("\"2\"", local.at("A").at("schedule_id"));
    EXPECT_EQ("\"-1\"", local.at("B").at("schedule_id"));
    // An id of -1 does not hold a job back when the crontab has a line for it.
    EXPECT_EQ("\"3\"", local.at("C").at("schedule_id"));
    EXPECT_EQ("\"1\"", local.at("D").at("schedule_id"));
    // Id 99 names no stored task, so the line is converted and the id replaced.
    EXPECT_EQ("\"4\"", local.at("E").at("schedule_id"));
    // Both comment lines of F survive, but the pair that stood between them is now written
    // elsewhere, so they follow each other.
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/vexalocalbkp.conf").find("# kept\n; kept too\n"));
    const Sections lun = RawSections("/usr/vexa/etc/lunbkp/lunbkptask.conf");
    // L1 had no dest_type and gets the number for a server; L2 keeps the word it had.
    EXPECT_EQ("\"1\"", lun.at("L1").at("dest_type"));
    EXPECT_EQ("\"internal\"", lun.at("L2").at("dest_type"));
    EXPECT_EQ(std::string(kShell) + "", Appliance::ReadFile("/etc/crontab").substr(0, std::strlen(kShell)));
    // The old tools all have bkp in their names, while the lines of the new tasks run the
    // scheduler by id.
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("bkp"));
    // One stored task and six converted jobs make ids 1 to 7.
    EXPECT_FALSE(LoadTask(8));
}

TEST_F(SchedStepTest, ARunStoppedBeforeTheIdsWereStoredMakesNoSecondTask)
{
    // The state a run leaves when it stops after saving the new tasks and
    // before storing their ids: the tasks are there, the sections have no
    // id, the lines are still in the crontab. A task of the same name that
    // runs another tool is not the job's.
    WriteTree({.crontab = "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Daily0\"\n"
                          "0\t3\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Daily1\"\n"
                          "0\t4\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Other\"\n",
               .local = "[Daily0]\n\tk=\"1\"\n[Daily1]\n\tk=\"1\"\n[Other]\n\tk=\"1\"\n",
               .stored = {{"Daily0", "/usr/vexa/bin/vexalocalbkp -a 'Daily0'"},
                          {"Daily1", "/usr/vexa/bin/vexalocalbkp -a 'Daily1'"},
                          {"Other", "/usr/vexa/bin/vexanetbkp -a 'Other'"}}});
    // A job is matched to a task without an id by name and command together: Daily0 and Daily1
    // find tasks 1 and 2. Task 3 is named Other but runs the network tool, so that job gets a new
    // task, 4.
    ASSERT_EQ(0, UpdateBackupSchedToTask());
    const Sections local = RawSections("/etc/vexalocalbkp.conf");
    EXPECT_EQ("\"1\"", local.at("Daily0").at("schedule_id"));
    EXPECT_EQ("\"2\"", local.at("Daily1").at("schedule_id"));
    EXPECT_EQ("\"4\"", local.at("Other").at("schedule_id"));
    EXPECT_FALSE(LoadTask(5));
    // The lines go for the jobs that were matched as well as for the new one.
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vexalocalbkp"));
}

// Stored commands are written anew from the section name, whatever they held before, with the name
// in single quotes so that a blank or a semicolon stays part of it.
TEST_F(SchedStepTest, ScheduledBackupTasksRunTheToolWithTheNameAsOneWord)
{
    const int local = SaveTask("a b", "/usr/vexa/bin/vexalocalbkp -a \"a b\"");
    const int lun = SaveTask("l;x", "/old/lunbkp l;x");
    ASSERT_LT(0, local);
    ASSERT_LT(0, lun);
    // NoTask has id -1 and must be passed over without an error.
    Appliance::WriteFile("/etc/vexalocalbkp.conf",
                         "[a b]\n\tschedule_id=\"" + std::to_string(local) + "\"\n[NoTask]\n\tschedule_id=\"-1\"\n");
    Appliance::WriteFile("/usr/vexa/etc/lunbkp/lunbkptask.conf",
                         "[l;x]\n\tschedule_id=\"" + std::to_string(lun) + "\"\n");
    // A task the user removed since: that file's walk ends, the others go on.
    Appliance::WriteFile("/etc/vexanetbkp.conf", "[Gone]\n\tschedule_id=\"99\"\n");

    // The step returns 0 although the network file failed: that failure is only logged.
    ASSERT_EQ(0, UpdateBackupSchedCommands());
    EXPECT_TRUE(app.Logged("UpdateBackupSchedSetting() failed, network backup."));
    // Both came from different old commands and end in the same form, each with the tool and
    // option of its own file.
    for (const auto &[id, cmd] : {std::pair{local, "/usr/vexa/bin/vexalocalbkp -a 'a b'"},
                                  std::pair{lun, "/usr/vexa/bin/vexalunbkp --eq 'l;x'"}}) {
        Task task = LoadTask(id);
        ASSERT_TRUE(task);
        EXPECT_STREQ(cmd, task->cmd);
        // The re-pointing also allows parallel runs; a task with the right command but without
        // these flags would still be changed.
        EXPECT_EQ(1, task->canRunAppSameTime);
        EXPECT_EQ(1, task->canRunTaskSameTime);
    }
    // A task that is already right must not be altered by a second run.
    const auto once = Snapshot(kSchedulerFiles);
    ASSERT_EQ(0, UpdateBackupSchedCommands());
    EXPECT_EQ(once, Snapshot(kSchedulerFiles));
}

// The re-pointing of a task file's tasks a section at a time, each task
// loaded and saved alone: what the step did before it loaded and saved a
// whole file's tasks at once, kept here as the measure of the batch.
int RepointOneAtATime(const char *file, const char *tool)
{
    vlibc::OwnedList names(VLIBCSzListAlloc(1024));
    // A missing file or one without sections has nothing to re-point, which counts as success.
    if (VLIBCFileIsRegFile(file) != 1 || VLIBCFileEnumSection(file, names.ptr()) <= 0) {
        return 0;
    }
    for (int i = 0; i < names->count; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        char value[1024] = "";
        // A section without the key has never had a schedule and is passed over.
        if (VLIBCFileGetSectionValue(file, name.c_str(), "schedule_id", value, sizeof(value)) != 0) {
            continue;
        }
        char *end = nullptr;
        const long id = std::strtol(value, &end, 10);
        // The whole value must be a positive number: an empty one leaves end at its start, 2x
        // leaves an x behind, and -1 is the mark for no schedule.
        if (end == value || *end || id <= 0) {
            continue;
        }
        Task task = LoadTask(static_cast<int>(id));
        // Ends the walk at once. The tasks before this section are saved already and stay
        // re-pointed.
        if (!task) {
            return -1;
        }
        // Plain single quotes are enough, as the names given to this helper hold no quote
        // themselves.
        const std::string cmd = std::string(tool) + " -a '" + name + "'";
        // A task that is already right is not saved again.
        if (cmd == task->cmd && task->canRunAppSameTime == 1 && task->canRunTaskSameTime == 1) {
            continue;
        }
        // The setters change the loaded copy; the save below stores it.
        VEXASchedTaskSetCmd(task.get(), cmd.c_str());
        VEXASchedTaskSetCanRunAppSameTime(task.get(), 1);
        VEXASchedTaskSetCanRunTaskSameTime(task.get(), 1);
        VEXASchedTaskSave(task.get());
    }
    return 0;
}

TEST_F(SchedStepTest, RepointingLeavesWhatRepointingEachTaskAloneLeaves)
{
    // The three tasks in turn, more often than the step loads at a time; a
    // task that is gone ends the walk in the third run.
    std::string many;
    // Section Si points to task 1 + i % 3, but S260 to the missing task 9. The last section before
    // it decides each task's command: S258 for task 1, S259 for task 2 and S257 for task 3. A
    // batch that applied them in another order would end differently.
    for (int i = 0; i < 300; ++i) {
        many +=
            "[S" + std::to_string(i) + "]\n\tschedule_id=\"" + (i == 260 ? "9" : std::to_string(1 + i % 3)) + "\"\n";
    }
    const char *tool = "/usr/vexa/bin/vexalocalbkp";
    // Stored in this order after a reset, they get ids 1, 2 and 3, which the sections of the cases
    // refer to.
    const std::vector<std::pair<const char *, const char *>> stored = {
        {"A", "/old/localbkp -t A"}, {"B", "/usr/vexa/bin/vexalocalbkp -a 'B'"}, {"C", "/old/localbkp -t C"}};
    // The ret of -1 belongs to a walk that met a missing task; values such as 2x or an empty id
    // are skipped and do not make the run fail.
    struct Case {
        const char *name;
        std::string file;
        int ret;
    } cases[] = {
        {.name = "tasks to re-point, one re-pointed before, sections without a task",
         .file =
             "[A]\n\tschedule_id=\"1\"\n[B]\n\tschedule_id=\"2\"\n[N]\n\tschedule_id=\"-1\"\n"
             "[X]\n\tschedule_id=\"2x\"\n[E]\n\tschedule_id=\"\"\n[C]\n\tschedule_id=\"3\"\n[A]\n\tschedule_id=\"3\"\n",
         .ret = 0},
        {.name = "a task that is gone ends the walk, the tasks before it are re-pointed",
         .file = "[A]\n\tschedule_id=\"1\"\n[G]\n\tschedule_id=\"9\"\n[C]\n\tschedule_id=\"3\"\n",
         .ret = -1},
        {.name = "more sections than a run of loads, a task that is gone in the third", .file = many, .ret = -1},
        {.name = "a file without sections", .file = "# nothing\n", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the inner loop, because the pass without the batch fills it and the next
        // pass compares with it.
        std::map<std::string, std::string> one;
        // The order matters: false first, so that the measure exists when the batch is checked.
        for (bool batch : {false, true}) {
            // Stores the three tasks anew, as the pass before has changed their commands.
            WriteTree({.crontab = "", .local = c.file, .stored = stored});
            app.ClearLog();
            EXPECT_EQ(c.ret, batch ? UpdateBackupSchedSetting("/etc/vexalocalbkp.conf", tool, "-a")
                                   : RepointOneAtATime("/etc/vexalocalbkp.conf", tool));
            if (!batch) {
                one = Snapshot(kJobFiles);
            } else {
                EXPECT_EQ(one, Snapshot(kJobFiles));
                // The message has to appear exactly when the walk fails; the helper logs no such
                // text itself, so only the batch is checked.
                EXPECT_EQ(c.ret != 0, app.Logged("Failed to load schedule."));
            }
        }
    }
    Task c = LoadTask(3);
    ASSERT_TRUE(c);
    EXPECT_STREQ("/old/localbkp -t C", c->cmd) << "after the task that is gone";
}

// Minute, hour and days are kept and only the command changes.
TEST_F(SchedStepTest, PowerOffJobsAskFirstAndCrondIsNotSignalled)
{
    schedtest::Crond crond;
    ASSERT_TRUE(crond.Ready());
    Appliance::WriteFile("/etc/crontab", std::string(kShell) + "0\t23\t*\t*\t1,2\troot\t/sbin/poweroff\n"
                                                               "#0 1 * * * root /sbin/poweroff\n"
                                                               "30\t22\t*\t*\t6\troot\t/sbin/poweroff\n");
    // Rewritten lines go to the end in their old order, while the commented-out job is no job and
    // stays where it was.
    const std::string converted = std::string(kShell) +
                                  "#0 1 * * * root /sbin/poweroff\n"
                                  "0\t23\t*\t*\t1,2\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n"
                                  "30\t22\t*\t*\t6\troot\t/usr/vexa/bin/vexa_poweroff_feasible_check\n";
    // The second run finds no line with the old command, so the text must come out the same.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdatePoweroffSchedule()) << "run " << run;
        EXPECT_EQ(converted, Appliance::ReadFile("/etc/crontab"));
    }
    // Counts the hangup signals over both runs: the step changes the crontab without telling the
    // running crond.
    EXPECT_EQ(0, crond.Hups());
}

TEST_F(SchedStepTest, AJobThatCannotBeRewrittenStaysAsItWas)
{
    // Day 7 names no day the writer takes: the new line is refused. Hour
    // 25 does not read back at all. Either way the step ends at once and
    // the old line is still there.
    struct Case {
        const char *name;
        // Lets both steps go through the same checks.
        int (*step)();
        const char *line;
        // Tells where the automatic update gave up: on day 7 the old line reads and the new one is
        // refused, at hour 25 the old line itself cannot be handled for removal.
        const char *logged;
    } cases[] = {
        {.name = "power-off on day 7",
         .step = UpdatePoweroffSchedule,
         .line = "0\t23\t*\t*\t7\troot\t/sbin/poweroff\n",
         .logged = "Failed to get poweroff task"},
        {.name = "power-off at hour 25",
         .step = UpdatePoweroffSchedule,
         .line = "0\t25\t*\t*\t1\troot\t/sbin/poweroff\n",
         .logged = "Failed to get poweroff task"},
        {.name = "automatic update on day 7",
         .step = UpdateAutoUpdateSchedule,
         .line = "0\t23\t*\t*\t7\troot\t/usr/vexa/bin/autoupdate.php\n",
         .logged = "Fail to set autoupdate schedule."},
        {.name = "automatic update at hour 25",
         .step = UpdateAutoUpdateSchedule,
         .line = "0\t25\t*\t*\t1\troot\t/usr/vexa/bin/autoupdate.php\n",
         .logged = "Fail to remove autoupdate schedule."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string crontab = std::string(kShell) + c.line;
        Appliance::WriteFile("/etc/crontab", crontab);
        // Two cases expect the same message, so one left over from the case before would hide a
        // missing one.
        app.ClearLog();
        EXPECT_EQ(-1, c.step());
        EXPECT_TRUE(app.Logged(c.logged));
        // The whole text is compared, so a half-written or doubled line fails too.
        EXPECT_EQ(crontab, Appliance::ReadFile("/etc/crontab"));
    }
}

// The time 4:10 is carried over and the line moves behind the other job. The php interpreter in
// front of the old command goes with it.
TEST_F(SchedStepTest, TheAutomaticUpdateFetchesWithTheUpgradeToolAtTheSameTime)
{
    Appliance::WriteFile("/etc/crontab", std::string(kShell) +
                                             "10\t4\t*\t*\t*\troot\t/usr/bin/php /usr/vexa/bin/autoupdate.php\n"
                                             "0\t1\t*\t*\t*\troot\t/bin/other\n");
    const std::string converted = std::string(kShell) +
                                  "0\t1\t*\t*\t*\troot\t/bin/other\n"
                                  "10\t4\t*\t*\t*\troot\t/usr/vexa/sbin/vexaupgrade --fetch-all\n";
    // After the first run no autoupdate.php line is left; that is no error, and the new line must
    // not be doubled.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateAutoUpdateSchedule()) << "run " << run;
        EXPECT_EQ(converted, Appliance::ReadFile("/etc/crontab"));
    }
}

class SmartScheduleTest : public BackupApplianceTest {
protected:
    // The port settings are read once by a process and kept: each test
    // starts with those it writes.
    SmartScheduleTest()
    {
        // No USB port and eight internal ones, 0xff having eight bits set. With these settings sda
        // and sdb count as disks of the appliance.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0x0\"\ninternalportcfg=\"0xff\"\n");
        // Forgets masks read by an earlier test, so that the next reader takes them from the file
        // just written.
        storage::internal::ExternalPortMasksReset();
    }
    // Leaves no masks behind for a later test in the same process.
    ~SmartScheduleTest() override { storage::internal::ExternalPortMasksReset(); }
};

// The tasks come from the list; the crontab's smartctl lines are only removed, and the job of
// another program stays.
TEST_F(SmartScheduleTest, TestsOfKnownDisksBecomeTasksAndTheOldJobsGo)
{
    // Fields are device, test type, days as a hex mask, and time. 7f sets all seven bits; 22 sets
    // bits 1 and 5 and ends as 0100010, Monday and Friday. The last three rows must be refused for
    // their device or type.
    Appliance::WriteFile("/usr/vexa/etc/smarttasks.info", "sda\tquick\t7f\t2:00\n"
                                                          "sdb\textend\t22\t3:15\n"
                                                          "sdc;reboot\tquick\t7f\t1:00\n"
                                                          "sdd\t$(reboot)\t7f\t1:00\n"
                                                          "md0\tquick\t7f\t1:00\n");
    Appliance::WriteFile("/etc/crontab", std::string(kShell) +
                                             "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n"
                                             "15\t3\t*\t*\t1,5\troot\t/usr/vexa/bin/smartctl -t long /dev/sdb\n"
                                             "0\t1\t*\t*\t*\troot\t/bin/other\n");
    // Rows that are refused do not make the step fail as long as others were converted.
    ASSERT_EQ(0, UpdateSmartTestSchedule());
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smarttasks.info"));
    EXPECT_EQ(std::string(kShell) + "0\t1\t*\t*\t*\troot\t/bin/other\n"
                                    "0\t2\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
                                    "15\t3\t*\t*\t1,5\troot\t/tmp/vexaschedtask --run id=2\n",
              Appliance::ReadFile("/etc/crontab"));

    // The row sdb, extend, 22, 3:15 gives a weekly task at hour 3, minute 15, and its device and
    // type reappear in args, action and cmd.
    struct Expected {
        const char *name;
        // Daily when the mask names all seven days, otherwise weekly. The backup jobs above
        // differ: they are weekly even then.
        int type;
        const char *week;
        uint32_t runHour, runMin;
        // A JSON text that must agree with cmd, since both name the disk and the type.
        const char *args;
        const char *action;
        const char *cmd;
    } expected[] = {
        {.name = "Test on disk 1",
         .type = VEXA_SCHED_TYPE_DAILY,
         .week = "1111111",
         .runHour = 2,
         .runMin = 0,
         .args = "{\"selected_disks\":\"sda\",\"test_range\":\"sel\",\"test_style\":\"quick\"}",
         .action = "\"#smart:smart_desc_quick_sel#\"",
         .cmd = "/usr/vexa/bin/vexa_smart_test --type=quick --disk=sel sda"},
        {.name = "Test on disk 2",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "0100010",
         .runHour = 3,
         .runMin = 15,
         .args = "{\"selected_disks\":\"sdb\",\"test_range\":\"sel\",\"test_style\":\"extend\"}",
         .action = "\"#smart:smart_desc_extend_sel#\"",
         .cmd = "/usr/vexa/bin/vexa_smart_test --type=extend --disk=sel sdb"},
    };
    for (int i = 0; i < 2; ++i) {
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        // Ids start at 1 and follow the order of the list.
        Task task = LoadTask(i + 1);
        ASSERT_TRUE(task);
        EXPECT_STREQ(e.name, task->name);
        EXPECT_EQ(e.type, task->type);
        EXPECT_STREQ(e.week, task->week);
        EXPECT_EQ(e.runHour, task->runHour);
        // A test runs once a day, so its last hour is its first.
        EXPECT_EQ(e.runHour, task->lastWorkHour);
        EXPECT_EQ(e.runMin, task->runMin);
        EXPECT_STREQ(e.args, task->appArgs);
        // The action is a quoted text in the task file.
        EXPECT_EQ(e.action, RawSections("/usr/vexa/etc/scheduled_tasks").at(std::to_string(i + 1)).at("action"));
        EXPECT_STREQ(e.cmd, task->cmd);
        EXPECT_STREQ("VEXA.KVT.TaskScheduler.SMART", task->app);
        EXPECT_EQ(1, task->canEditName);
    }
    // Names and types that could carry a command, and a device that is no
    // disk, make no task.
    EXPECT_FALSE(LoadTask(3));
    // The refused row is logged whole, tabs included.
    EXPECT_TRUE(app.Logged("Skip the SMART test [sdc;reboot\tquick\t7f\t1:00]"));

    // The list is gone by now, so a second run has nothing to convert and must succeed without
    // touching tasks or crontab.
    const auto once = Snapshot(kSchedulerFiles);
    ASSERT_EQ(0, UpdateSmartTestSchedule());
    EXPECT_EQ(once, Snapshot(kSchedulerFiles));
}

// A list of which no test could be converted stays where it is, and so do
// the crontab's jobs that run its tests; the step says so. A list without
// tests is done with.
TEST_F(SmartScheduleTest, AListOfWhichNothingCouldBeConvertedStaysWithItsJobs)
{
    const std::string ports = "usbportcfg=\"0x0\"\ninternalportcfg=\"0xff\"\n";
    const struct {
        const char *what;
        // The text of the port settings and of the test list.
        std::string defaults, list;
        // Whether list and smartctl jobs must still be there after the step.
        bool kept;
    } cases[] = {
        {.what = "the settings of the disk ports are missing",
         .defaults = "",
         .list = "sda\tquick\t7f\t2:00\nsdb\textend\t22\t3:15\n",
         .kept = true},
        {.what = "no line names a disk of this appliance",
         .defaults = ports,
         .list = "md0\tquick\t7f\t1:00\n",
         .kept = true},
        {.what = "a list without tests", .defaults = ports, .list = "\n \n", .kept = false},
    };
    const std::string jobs = std::string(kShell) + "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n" +
                             "15\t3\t*\t*\t1,5\troot\t/usr/vexa/bin/smartctl -t long /dev/sdb\n";
    // All three cases return 0 and make no task; they differ in what is left. Without port
    // settings even sda is no known disk, so its row cannot be converted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The message that the list is kept must come from this case, and the last case checks
        // that it is absent.
        app.ClearLog();
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        // The masks read for the case before would otherwise still decide which disks are known.
        storage::internal::ExternalPortMasksReset();
        Appliance::WriteFile("/usr/vexa/etc/smarttasks.info", c.list);
        Appliance::WriteFile("/etc/crontab", jobs);
        EXPECT_EQ(0, UpdateSmartTestSchedule());
        EXPECT_FALSE(LoadTask(1));
        if (c.kept) {
            // Unchanged to the byte, so a later run can still convert the list once the disks are
            // known.
            EXPECT_EQ(c.list, Appliance::ReadFile("/usr/vexa/etc/smarttasks.info"));
            EXPECT_EQ(jobs, Appliance::ReadFile("/etc/crontab"));
            EXPECT_TRUE(app.Logged("No SMART test could be moved to task scheduler; smarttasks.info is kept"));
        } else {
            // A list of blank lines holds no tests, so the list goes and the smartctl jobs with
            // it, leaving only the SHELL line.
            EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smarttasks.info"));
            EXPECT_EQ(kShell, Appliance::ReadFile("/etc/crontab"));
            EXPECT_FALSE(app.Logged("smarttasks.info is kept"));
        }
    }
}

TEST_F(SmartScheduleTest, TheOldJobsStayWhenATestCouldNotBeSaved)
{
    // The scheduler's working copy cannot be read: no task is saved.
    unlink("/tmp/scheduled_tasks");
    // A folder where the file belongs makes the read fail.
    Appliance::MakeDirs("/tmp/scheduled_tasks");
    Appliance::WriteFile("/usr/vexa/etc/smarttasks.info", "sda\tquick\t7f\t2:00\n");
    const std::string crontab = std::string(kShell) + "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n";
    Appliance::WriteFile("/etc/crontab", crontab);
    // A save that fails is an error, unlike a list in which no row names a known disk, which
    // returns 0.
    EXPECT_EQ(-1, UpdateSmartTestSchedule());
    EXPECT_TRUE(app.Logged("Failed to move smarttasks.info to task scheduler"));
    // The smartctl job is now the only thing that still runs the test, so it must not be removed.
    EXPECT_EQ(crontab, Appliance::ReadFile("/etc/crontab"));
    // The list goes in every case; the test keeps running from the crontab.
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smarttasks.info"));
}

// The list's removal is lasting before the step reports success: its folder
// is synced once the list is gone, so that a power cut cannot bring back a
// list whose tests are tasks already; a list without tests likewise.
TEST_F(SmartScheduleTest, TheListsRemovalIsSyncedBeforeTheStepEnds)
{
    for (const char *list : {"sda\tquick\t7f\t2:00\n", "\n"}) {
        SCOPED_TRACE(list);
        Appliance::WriteFile("/usr/vexa/etc/smarttasks.info", list);
        // Made anew for each list, so the calls printed on a failure belong to this run alone.
        vexasim::SyncCalls calls;
        // The step's last call: the folder synced with the list gone.
        bool syncedGone = false;
        // Each call overwrites the flag, so its final value speaks of the last one only. A sync of
        // the folder while the list still exists, or any other call after the right one, leaves it
        // false.
        calls.onCall = [&syncedGone](const vexasim::SyncCall &c) {
            syncedGone =
                c.kind == 'F' && c.path == "/usr/vexa/etc" && !Appliance::Exists("/usr/vexa/etc/smarttasks.info");
        };
        ASSERT_EQ(0, UpdateSmartTestSchedule());
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/smarttasks.info"));
        EXPECT_TRUE(syncedGone) << calls.Text();
    }
}

// ---- steps stopped part way -------------------------------------------------

void Restore(const std::map<std::string, std::string> &files)
{
    for (const auto &[path, text] : files) {
        // The mark for a file that did not exist. Such a file is removed, or one created by the
        // stopped run would remain for the next.
        if (text == "<none>") {
            unlink(path.c_str());
        } else {
            Appliance::WriteFile(path, text);
        }
    }
}

// The step stopped before each of the syncs and renames that an uncut run of
// it makes (as a kill there stops it: what it wrote stays), then run again
// as the next boot runs it, the scheduler's working copy made from the
// stored tasks: a line for each stop after which the files end otherwise
// than after the uncut run.
std::vector<std::string> StopsThatEndOtherwise(int (*step)(), const std::vector<std::string> &paths)
{
    // The state that is restored before each stop, so that the stops do not build on one another.
    const auto start = Snapshot(paths);
    std::vector<vexasim::SyncCall> uncutCalls;
    {
        // In a block of its own, so that the recording ends before the stopped runs begin.
        vexasim::SyncCalls calls;
        // Without a good uncut run there is nothing to compare with, so a single line is returned
        // in place of the stops.
        if (step() != 0) {
            return {"the uncut run fails"};
        }
        uncutCalls = calls.Calls();
    }
    const auto uncut = Snapshot(paths);
    std::vector<std::string> otherwise;
    // An uncut run with five calls gives five stops, numbered 0 to 4: stop 0 ends before anything
    // was synced or renamed.
    for (size_t stop = 0; stop < uncutCalls.size(); ++stop) {
        const std::string at = "stopped before " + uncutCalls[stop].Text() + " (call " + std::to_string(stop) + ")";
        Restore(start);
        // The child shares the files but has its own memory, so its end leaves the test process as
        // it was, while what it wrote to the files stays.
        const pid_t child = fork();
        if (child == 0) {
            vexasim::SyncCalls calls;
            size_t n = 0;
            calls.onCall = [&n, stop](const vexasim::SyncCall &) {
                // Counts the child's calls and ends it when the wanted one is about to be made.
                // _exit runs no destructors and flushes no buffers, much as a kill would.
                if (n++ == stop) {
                    _exit(0);
                }
            };
            step();
            // Reached only when the step made fewer calls than expected; the 1 tells the parent
            // that the stop did not happen.
            _exit(1);
        }
        int status = -1;
        // Status 0 is the sign of a stop at the wanted call. A failed fork, a crash or a step that
        // ran to its end is noted and its files are not compared.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            otherwise.push_back(at + ": the stop was not reached");
            continue;
        }
        // Drops what the stopped run had only in the working copy. If no tasks were ever stored,
        // the working copy stays as it is.
        if (Appliance::Exists("/usr/vexa/etc/scheduled_tasks")) {
            Appliance::WriteFile("/tmp/scheduled_tasks", Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks"));
        }
        const int again = step();
        const auto finished = Snapshot(paths);
        // Noted without leaving the round, so that the files of a failed second run are compared
        // too.
        if (again != 0) {
            otherwise.push_back(at + ": the next run fails");
        }
        // Both snapshots cover the same paths, so at() finds each of them.
        for (const auto &[path, text] : uncut) {
            if (finished.at(path) != text) {
                otherwise.push_back(at + ": " + path + " holds\n" + finished.at(path) + "--- not\n" + text);
            }
        }
    }
    return otherwise;
}

// Built on the SMART fixture because one of the steps needs the port settings to know sda and sdb.
class StoppedStepTest : public SmartScheduleTest {};

// Every step that moves a job to a new place stopped anywhere: the next run
// makes no second task or line of a job that the stopped run moved, and
// ends where an uncut run ends.
TEST_F(StoppedStepTest, TheNextRunEndsWhereAnUncutRunEnds)
{
    // The SMART list names the sda test twice, so the next run has to tell a repeated row from a
    // test that the stopped run already moved.
    const struct {
        const char *name;
        int (*step)();
        std::string crontab;
        // Task files or lists the step reads, as path and text; the crontab steps need none.
        std::vector<std::pair<std::string, std::string>> files = {};
    } cases[] = {
        {.name = "SMART tests",
         .step = UpdateSmartTestSchedule,
         .crontab = "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n"
                    "0\t1\t*\t*\t*\troot\t/bin/other\n"
                    "15\t3\t*\t*\t1,5\troot\t/usr/vexa/bin/smartctl -t long /dev/sdb\n",
         .files = {{"/usr/vexa/etc/smarttasks.info", "sda\tquick\t7f\t2:00\nsdb\textend\t22\t3:15\n"
                                                     "sda\tquick\t7f\t2:00\n"}}},
        {.name = "power-off jobs",
         .step = UpdatePoweroffSchedule,
         .crontab = "0\t23\t*\t*\t1,2\troot\t/sbin/poweroff\n"
                    "0\t1\t*\t*\t*\troot\t/bin/other\n"
                    "30\t22\t*\t*\t6\troot\t/sbin/poweroff\n"},
        {.name = "the automatic update",
         .step = UpdateAutoUpdateSchedule,
         .crontab = "10\t4\t*\t*\t*\troot\t/usr/bin/php /usr/vexa/bin/autoupdate.php\n"
                    "0\t1\t*\t*\t*\troot\t/bin/other\n"},
        {.name = "backup jobs",
         .step = UpdateBackupSchedToTask,
         .crontab = "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/vexalocalbkp -a \"Daily\"\n"
                    "0\t1\t*\t*\t*\troot\t/bin/other\n"
                    "30\t4\t*\t*\t1\troot\t/usr/vexa/bin/vexanetbkp -a \"Weekly\"\n",
         .files = {{"/etc/vexalocalbkp.conf", "[Daily]\n\tdest_share=\"USB\"\n"},
                   {"/etc/vexanetbkp.conf", "[Weekly]\n\tbkp_ip=\"192.0.2.7\"\n"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Tasks of the case before would change the ids and could be taken for jobs already moved.
        unlink("/usr/vexa/etc/scheduled_tasks");
        Appliance::WriteFile("/tmp/scheduled_tasks", "");
        Appliance::WriteFile("/etc/crontab", std::string(kShell) + c.crontab);
        // The case's own files are added below, so the ids written into them are compared as well
        // as the tasks and the crontab.
        std::vector<std::string> paths = kSchedulerFiles;
        for (const auto &[path, text] : c.files) {
            Appliance::WriteFile(path, text);
            paths.push_back(path);
        }
        // Each stop that ends otherwise is a failure of its own, so one run of the test shows them
        // all.
        for (const std::string &failure : StopsThatEndOtherwise(c.step, paths)) {
            ADD_FAILURE() << failure;
        }
        // Takes away the case's files, so that the next step does not find jobs that are not its
        // own.
        for (const auto &[path, text] : c.files) {
            unlink(path.c_str());
        }
    }
}

} // namespace
