// The backup configuration steps on the task files of an older release:
// the conversion into the new backup configuration, the folder lists and
// the LUN backup destinations, each run twice.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "backup_fixture.h"
#include "local_zone.h"
#include "migration/backup/backup_int.h"
#include "tests/core/file_fixture.h"
#include "tests/shares/share_records.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"
#include "vexa/migration_step.h"

namespace {

using namespace backup_test;

// The conversion's result, with numbered [repo_N] and [task_N] sections; a task points to its
// repository through repo_id. Runs that find this file already in place leave it as it is.
constexpr const char *kConf = "/usr/vexa/etc/vexabackup.conf";
// The last run of each task, under the same [task_N] name as in the configuration. A task without
// a recorded run has no section here, so the numbers may have gaps.
constexpr const char *kLast = "/usr/vexa/etc/backup.last";

std::vector<std::string> ConvertFiles()
{
    // A copy, because the shared list is const and the conversion's own files are added to it. The
    // scheduler's files belong in the list since the conversion also rewrites the commands of
    // stored tasks.
    std::vector<std::string> files = kSchedulerFiles;
    for (const char *p : {kConf, kLast, "/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf", "/etc/vexanetbkps3.conf",
                          "/usr/vexa/etc/vexabackup/vexalocalbkp.conf", "/usr/vexa/etc/vexabackup/vexanetbkp.conf",
                          "/usr/vexa/etc/vexabackup/vexanetbkps3.conf"}) {
        files.emplace_back(p);
    }
    return files;
}

// Adds to the appliance a fixed time zone, a filter for the step's log lines and a way to start
// over. Tests that loop over cases call Clear() themselves, as the fixture is built once per test
// and not once per case.
class BackupConvertTest : public BackupApplianceTest {
protected:
    // The step's own log lines in order, without their place in the source.
    std::vector<std::string> StepLines() const
    {
        // A message belongs to the step when it starts with the prefix; rfind with position 0
        // tests just the start. Everything through the first blank is cut off, so that a moved
        // source line does not break the expected texts. In a message without a blank, find gives
        // npos, npos + 1 wraps to 0, and the whole message is kept.
        std::vector<std::string> lines;
        for (const vexasim::LogLine &l : app.LogLines()) {
            if (l.message.rfind("updater_lib", 0) == 0) {
                lines.push_back(l.message.substr(l.message.find(' ') + 1));
            }
        }
        return lines;
    }

    // The old files hold dates as local time without a zone, so the expected seconds depend on the
    // zone. In UTC, "2014/03/01 10:30" is day 16130 after the epoch: 16130 * 86400 + 37800 =
    // 1393669800.
    migration_test::LocalZone utc{"UTC0"};

    // The new files gone, so that a case starts from the old release.
    static void Clear()
    {
        // The results of unlink are ignored, since a case may have left some of these files
        // unwritten. Copies already moved to /usr/vexa/etc/vexabackup and the stored scheduler
        // tasks are not touched, so a test that compares those has to restore them itself.
        for (const char *p :
             {kConf, kLast, "/etc/vexalocalbkp.conf", "/etc/vexanetbkp.conf", "/etc/vexanetbkps3.conf"}) {
            unlink(p);
        }
    }
};

// Follows one task of each kind through the whole conversion: sections, last runs, file mode,
// scheduled commands and the move of the old files. The second run at the end must find nothing
// more to do.
TEST_F(BackupConvertTest, OneLocalAndOneNetworkFileBecomeTwoRepositoriesAndTasks)
{
    // The ids come from the scheduler and are written into schedule_id below. That key is the link
    // by which the conversion finds the stored task whose command it must replace.
    const int localId = SaveTask("Daily", "/usr/vexa/bin/vexalocalbkp -a 'Daily'");
    const int netId = SaveTask("Offsite", "/usr/vexa/bin/vexanetbkp -a 'Offsite'");
    ASSERT_LT(0, localId);
    ASSERT_LT(0, netId);
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Daily]\n"
                                                   "\tdest_share=\"USBDisk1\"\n"
                                                   "\tdest_directory=\"nas/daily\"\n"
                                                   "\ttask_id=\"NAS_001132ABCDEF_0\"\n"
                                                   "\tbkp_folders=\"/music:/photo\"\n"
                                                   "\tbkp_apps=\"imagecellar\"\n"
                                                   "\tschedule_id=\"" +
                                                       std::to_string(localId) +
                                                       "\"\n"
                                                       "\tincrbkp=\"1\"\n"
                                                       "\tlast_bkp_result=\"0\"\n"
                                                       "\tlast_bkp_time=\"2014/03/01 10:30\"\n");
    // The password holds a quote and a backslash, which a JSON reader
    // must get back as they are.
    Appliance::WriteFile("/etc/vexanetbkp.conf", "[Offsite]\n"
                                                 "\tbkp_ip=\"192.0.2.7\"\n"
                                                 "\tbkp_server=\"backup.example.com\"\n"
                                                 "\tbkp_module=\"NetBackup\"\n"
                                                 "\tbkp_auth_user=\"admin\"\n"
                                                 "\tserver_pass2=\"pa\"ss\\\"\n"
                                                 "\tserver_type=\"0\"\n"
                                                 "\ttask_id=\"link-2\"\n"
                                                 "\tdest_directory=\"offsite\"\n"
                                                 "\tbkp_folders=\"/docs\"\n"
                                                 "\tschedule_id=\"" +
                                                     std::to_string(netId) +
                                                     "\"\n"
                                                     "\tcompression=\"1\"\n"
                                                     "\tlast_bkp_status=\"4\"\n"
                                                     "\tlast_bkp_time=\"2014/03/02 01:00\"\n");
    const Sections conf = {
        {"repo_1",
         {{"trans_type", "\"local\""},
          {"remote_share", "\"USBDisk1\""},
          {"target_type", "\"share\""},
          {"name", "\"Local Storage 1\""}}},
        {"task_1",
         {{"target_dir", "\"nas/daily\""},
          {"enable_thumb", "true"},
          {"linkkey", "\"NAS_001132ABCDEF_0\""},
          {"enable_delete", "false"},
          {"backup_folders", "[\"/music\",\"/photo\"]"},
          {"backup_apps", "[\"photo\"]"},
          {"sched_id", std::to_string(localId)},
          {"max_qcs_version", "1"},
          {"name", "\"Daily\""},
          {"enable_meta", "true"},
          {"repo_id", "1"}}},
        {"repo_2",
         {{"trans_type", "\"rsync_qc\""},
          {"remote_rsync_compatible", "false"},
          {"remote_ip", "\"192.0.2.7\""},
          {"remote_addr", "\"backup.example.com\""},
          {"remote_user", "\"admin\""},
          {"remote_pass", "\"pa\\\"ss\\\\\""},
          {"remote_share", "\"NetBackup\""},
          {"target_type", "\"share\""},
          {"name", "\"Network Storage 2\""}}},
        {"task_2",
         {{"target_dir", "\"offsite\""},
          {"enable_thumb", "true"},
          {"linkkey", "\"link-2\""},
          {"enable_delete", "true"},
          {"backup_folders", "[\"/docs\"]"},
          {"backup_apps", "[]"},
          {"sched_id", std::to_string(netId)},
          {"max_qcs_version", "1"},
          {"name", "\"Offsite\""},
          {"enable_meta", "true"},
          {"trans_compress", "true"},
          {"trans_encrypt", "false"},
          {"trans_delta", "false"},
          {"data_version", "\"krm_3_0\""},
          {"repo_id", "2"}}},
    };
    // The two kinds of task record their outcome differently: a local last_bkp_result of 0 is
    // "done", while a network last_bkp_status of 4 is "cancel". The second time is 16131 * 86400 +
    // 3600 = 1393722000, one in the morning on 2 March in UTC.
    const Sections last = {
        {"task_1", {{"start_time", "1393669800"}, {"result", "\"done\""}}},
        {"task_2", {{"start_time", "1393722000"}, {"result", "\"cancel\""}}},
    };

    ASSERT_EQ(0, UpdateBackupConfConvert());
    // Whole maps are compared, so a section or key too many fails the test just as one too few
    // does.
    EXPECT_EQ(conf, RawSections(kConf));
    EXPECT_EQ(last, RawSections(kLast));
    // The configuration holds the backup server's password.
    struct stat st = {};
    // The mask keeps the permission bits with setuid, setgid and sticky and drops the file type,
    // so the comparison covers the full mode and not just the read and write bits.
    ASSERT_EQ(0, stat(kConf, &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // Each scheduled task now runs the new tool for its task.
    for (const auto &[id, task] : {std::pair{localId, 1}, std::pair{netId, 2}}) {
        Task stored = LoadTask(id);
        ASSERT_TRUE(stored);
        EXPECT_STREQ(("/usr/vexa/bin/vexabackup --backup " + std::to_string(task)).c_str(), stored->cmd);
    }
    // The old file is moved and not deleted: it disappears from /etc and its copy stays in the
    // vexabackup folder.
    EXPECT_FALSE(Appliance::Exists("/etc/vexalocalbkp.conf"));
    EXPECT_TRUE(Appliance::Exists("/usr/vexa/etc/vexabackup/vexalocalbkp.conf"));
    EXPECT_TRUE(Appliance::Exists("/usr/vexa/etc/vexabackup/vexanetbkp.conf"));

    // Taken after the first run and over the scheduler's files as well, so the second run may
    // neither number the tasks again nor rewrite a command or move a file.
    const auto converted = Snapshot(ConvertFiles());
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_EQ(converted, Snapshot(ConvertFiles()));
}

// Two network tasks are put in one repository when their server, module, user and password agree.
// The host name in bkp_server does not count: in the first case one task has it and the other does
// not, and they still share.
TEST_F(BackupConvertTest, NetworkTasksShareARepositoryOnlyWhenEverythingMatches)
{
    struct Case {
        const char *name;
        // Appended after the common keys, so a key given here overrides the same key above it. The
        // first task never sees it.
        const char *secondExtra; // the second task's keys beyond the first's
        const char *serverPass;  // both tasks' server_pass, nullptr: none
        // The repo_id of task_1 and of task_2, in that order. {"1", "1"} means a shared
        // repository, {"1", "2"} one for each task.
        std::vector<std::string> repoIds;
        std::string firstAddr;
    } cases[] = {
        {.name = "same server, module and user: one repository, the longer address kept",
         .secondExtra = "\tbkp_server=\"backup.example.com\"\n",
         .serverPass = "s3cret",
         .repoIds = {"1", "1"},
         .firstAddr = "\"backup.example.com\""},
        {.name = "a missing server_pass compares unequal",
         .secondExtra = "",
         .serverPass = nullptr,
         .repoIds = {"1", "2"},
         .firstAddr = "\"192.0.2.7\""},
        {.name = "another module is another repository",
         .secondExtra = "\tbkp_module=\"Other\"\n",
         .serverPass = "s3cret",
         .repoIds = {"1", "2"},
         .firstAddr = "\"192.0.2.7\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // With nullptr the whole line is left out, which is not the same as an empty password: the
        // case needs both sections to lack the key, so that two otherwise equal tasks still end in
        // two repositories.
        const std::string pass = c.serverPass ? "\tserver_pass=\"" + std::string(c.serverPass) + "\"\n" : "";
        const std::string common = "\tbkp_ip=\"192.0.2.7\"\n\tbkp_auth_user=\"admin\"\n\tdest_directory=\"d\"\n"
                                   "\ttask_id=\"k\"\n" +
                                   pass;
        // Later keys of a section win, so the second task's module
        // replaces the common one.
        Appliance::WriteFile("/etc/vexanetbkp.conf", "[First]\n\tbkp_module=\"NetBackup\"\n" + common +
                                                         "[Second]\n\tbkp_module=\"NetBackup\"\n" + common +
                                                         c.secondExtra);
        ASSERT_EQ(0, UpdateBackupConfConvert());
        const Sections conf = RawSections(kConf);
        EXPECT_EQ(c.repoIds,
                  (std::vector<std::string>{conf.at("task_1").at("repo_id"), conf.at("task_2").at("repo_id")}));
        EXPECT_EQ(c.firstAddr, conf.at("repo_1").at("remote_addr"));
        // Ties the ids to the sections: repo_2 must exist exactly when the second task refers to
        // it, so a shared repository leaves no unused section behind.
        EXPECT_EQ(c.repoIds.back() == "2", conf.count("repo_2") == 1);
    }
}

// Each case converts a single section named [Job], which therefore becomes task_1 in repo_1. The
// cases pin down defaults, the reading of result codes, escaping and units.
TEST_F(BackupConvertTest, ValueRulesOfLocalAndS3Tasks)
{
    struct Case {
        const char *name;
        const char *file;
        const char *section; // old section keys
        // The keys listed here and in repo are a subset, and others may be present. The last run
        // below is compared as a whole, so an empty one asserts that no run was written. The
        // result code is hexadecimal: C0000000 has bits 31 and 30 set and gives "cancel", 80000000
        // has bit 31 alone and gives "failed". The part size is 10485760 / 1048576 = 10.
        Section task;        // keys of task_1 that must be so
        Section repo;        // keys of repo_1 that must be so
        Section last;        // last run, empty: none
    } cases[] = {
        {.name = "local defaults",
         .file = "/etc/vexalocalbkp.conf",
         .section = "\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tvexaeabkp=\"0\"\n\tmetadatabkp=\"0\"\n",
         .task = {{"target_dir", "\"LocalBackup\""},
                  {"sched_id", "-1"},
                  {"max_qcs_version", "1"},
                  {"enable_thumb", "false"},
                  {"enable_meta", "false"},
                  {"enable_delete", "true"},
                  {"backup_folders", "[]"}},
         .repo = {{"remote_share", "\"USB\""}},
         .last = {}},
        {.name = "bit 30 of the local result is a cancelled run",
         .file = "/etc/vexalocalbkp.conf",
         .section = "\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tlast_bkp_result=\"C0000000\"\n"
                    "\tlast_bkp_time=\"2014/03/01 10:30\"\n",
         .task = {},
         .repo = {},
         .last = {{"start_time", "1393669800"}, {"result", "\"cancel\""}}},
        {.name = "bit 31 alone is a failed run",
         .file = "/etc/vexalocalbkp.conf",
         .section = "\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tlast_bkp_result=\"80000000\"\n"
                    "\tlast_bkp_time=\"2014/03/01 10:30\"\n",
         .task = {},
         .repo = {},
         .last = {{"start_time", "1393669800"}, {"result", "\"failed\""}}},
        {.name = "a name with a quote and a tab stays one JSON string",
         .file = "/etc/vexalocalbkp.conf",
         .section = "\tdest_share=\"US\"B\"\n\ttask_id=\"k\"\n\tdest_directory=\"a\tb\"\n",
         .task = {{"target_dir", "\"a\\u0009b\""}},
         .repo = {{"remote_share", "\"US\\\"B\""}},
         .last = {}},
        {.name = "S3 part size in mebibytes, secret escaped",
         .file = "/etc/vexanetbkps3.conf",
         .section = "\taccesskey=\"AK\"\n\tsecretkey=\"se\\cret\"\n\tbucket_name=\"b\"\n\ttask_id=\"k\"\n"
                    "\tdest_directory=\"d\"\n\tmultipart_size=\"10485760\"\n\tRRS=\"1\"\n",
         .task = {{"trans_part_size", "10"}, {"trans_is_rrs", "true"}, {"trans_encrypt", "false"}},
         .repo = {{"trans_type", "\"aws_s3\""}, {"remote_secret", "\"se\\\\cret\""}, {"target_type", "\"cloud\""}},
         .last = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // The stored section text starts right after the header, so all cases share the name [Job]
        // and differ only in their keys and in the file they are written to.
        Appliance::WriteFile(c.file, std::string("[Job]\n") + c.section);
        ASSERT_EQ(0, UpdateBackupConfConvert());
        const Sections conf = RawSections(kConf);
        // Checked with ASSERT because at() below would throw on a missing section and end the test
        // without naming what was wrong.
        ASSERT_EQ(1u, conf.count("task_1"));
        for (const auto &[key, value] : c.task) {
            EXPECT_EQ(value, conf.at("task_1").count(key) ? conf.at("task_1").at(key) : "<none>") << key;
        }
        for (const auto &[key, value] : c.repo) {
            EXPECT_EQ(value, conf.at("repo_1").count(key) ? conf.at("repo_1").at(key) : "<none>") << key;
        }
        const Sections last = RawSections(kLast);
        // A missing [task_1] is treated as an empty section. This lets one comparison cover both a
        // run that must be recorded exactly and a run that must not be recorded at all.
        EXPECT_EQ(c.last, last.count("task_1") ? last.at("task_1") : Section{});
    }
}

// A section that lacks a required key is logged and skipped without failing the step. The return
// value stays 0, since otherwise one broken task would hold up the conversion on each update.
TEST_F(BackupConvertTest, IncompleteTasksAreLeftOut)
{
    // A local task without its share, an S3 task without its bucket: the
    // files convert to no task at all.
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[NoShare]\n\ttask_id=\"k\"\n");
    Appliance::WriteFile("/etc/vexanetbkps3.conf", "[NoBucket]\n\taccesskey=\"a\"\n\tsecretkey=\"s\"\n");
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_TRUE(app.Logged("Failed to [NoShare] Section of Local"));
    EXPECT_TRUE(app.Logged("Failed to [NoBucket] Section of Amazon S3"));
    // RawSections gives an empty map for an absent file and for one without sections, so this line
    // says that no task or repository was written, and not whether the file exists.
    EXPECT_EQ(Sections{}, RawSections(kConf));
    // Both files were converted (to nothing) and moved.
    EXPECT_TRUE(Appliance::Exists("/usr/vexa/etc/vexabackup/vexalocalbkp.conf"));
}

TEST_F(BackupConvertTest, LastRunsAreTimedInTheZoneOfTheApplianceAsTheConversionBegins)
{
    // The appliance's "/etc/localtime" rules, and each new zone is a new
    // file, as a zone switch leaves it.
    const migration_test::LocalZone appliance(nullptr);
    // The new zone file is written beside the old one and renamed over it, so /etc/localtime
    // becomes another inode in one step. An ASSERT inside a lambda returns from the lambda only,
    // which is why it has no return value and why a failed switch shows up again in the checks
    // that follow.
    const auto setZone = [](const char *source) {
        Appliance::WriteFile("/etc/localtime.new",
                             Appliance::ReadFile(std::string("/.vexasim/host/usr/share/zoneinfo/") + source));
        ASSERT_EQ(0, rename("/etc/localtime.new", "/etc/localtime"));
    };
    char seconds[MIGRATION_SECONDS_TEXT_SIZE];
    setZone("Asia/Taipei");
    // Taipei is eight hours ahead of UTC, so half past ten there is 1393669800 - 28800 =
    // 1393641000. This call also makes the process read the Taipei rules before the zone is
    // switched, which is the state the conversion has to cope with.
    ASSERT_EQ(0, DateToSeconds("2014/03/01 10:30", seconds));
    EXPECT_STREQ("1393641000", seconds);

    // The zone changes after the last date was read, before the conversion:
    // a summer date is read as standard time, as the old release did.
    setZone("Europe/Amsterdam");
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Winter]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n"
                                                   "\tlast_bkp_result=\"0\"\n\tlast_bkp_time=\"2014/03/01 10:30\"\n"
                                                   "[Summer]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n"
                                                   "\tlast_bkp_result=\"0\"\n\tlast_bkp_time=\"2014/07/01 10:30\"\n");
    ASSERT_EQ(0, UpdateBackupConfConvert());
    const Sections last = RawSections(kLast);
    // Amsterdam's standard time is one hour ahead of UTC: 1393669800 - 3600 = 1393666200. The
    // summer date is 1404210600 when read as UTC, and minus the same hour gives 1404207000; with
    // summer time applied it would be 1404203400. Sections are numbered in file order, so Winter
    // is task_1.
    EXPECT_EQ("1393666200", last.at("task_1").at("start_time"));
    EXPECT_EQ("1404207000", last.at("task_2").at("start_time"));

    // Afterwards the process tells time by the file again.
    EXPECT_EQ(nullptr, getenv("TZ"));
    // A second switch after the conversion shows that the zone it worked in does not stick: the
    // same date must give the Taipei seconds again.
    setZone("Asia/Taipei");
    ASSERT_EQ(0, DateToSeconds("2014/03/01 10:30", seconds));
    EXPECT_STREQ("1393641000", seconds);
}

// Separates two cases that both return 0. Without any old file nothing is created; with an old
// file that holds no section the new configuration is created, but empty.
TEST_F(BackupConvertTest, NothingToConvertLeavesNoNewFiles)
{
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_FALSE(Appliance::Exists(kConf));
    EXPECT_FALSE(Appliance::Exists(kLast));
    // A file without sections is converted to nothing and stays where it
    // is; the step is done.
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "# no tasks\n");
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_EQ("", Appliance::ReadFile(kConf));
    EXPECT_EQ("# no tasks\n", Appliance::ReadFile("/etc/vexalocalbkp.conf"));
}

// A last-run file without a configuration beside it is taken as the remains of an unfinished
// conversion. The run that finds it removes it and reports failure, and the run after that starts
// clean.
TEST_F(BackupConvertTest, ALeftOverLastRunFileFailsOnceThenTheNextRunConverts)
{
    Appliance::WriteFile(kLast, "[task_9]\nresult=\"done\"\n");
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n");
    EXPECT_EQ(-1, UpdateBackupConfConvert());
    // Error 17 is EEXIST on Linux: the complaint is that the file is there, although the message
    // speaks of a failed stat. The expected text stops before the error's description, so its
    // wording does not matter.
    EXPECT_TRUE(app.Logged("Failed to stat file [/usr/vexa/etc/backup.last], errno=[17/"));
    EXPECT_FALSE(Appliance::Exists(kConf));
    EXPECT_FALSE(Appliance::Exists(kLast));
    // The old file must survive the failed run, as it is the sole source for the conversion that
    // follows.
    EXPECT_TRUE(Appliance::Exists("/etc/vexalocalbkp.conf"));

    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_EQ(1u, RawSections(kConf).count("task_1"));
}

// A full disk is the case in which a half-written configuration would do the most harm: later runs
// would take it as finished. The step therefore has to fail, leave no new file and keep the old
// one unchanged.
TEST_F(BackupConvertTest, ANewConfigurationWithoutRoomLeavesTheOldFilesForTheNextRun)
{
    const std::string old = "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tlast_bkp_result=\"0\"\n"
                            "\tlast_bkp_time=\"2014/03/01 10:30\"\n";
    Appliance::WriteFile("/etc/vexalocalbkp.conf", old);
    // A small file system is mounted over the folder and filled, so writes there fail for lack of
    // room while /etc with the old file stays writable. The mount hides what the fixture put in
    // the folder until it is unmounted.
    filetest::MountTmpfs("/usr/vexa/etc", 64 * 1024);
    filetest::FillUp("/usr/vexa/etc");
    EXPECT_EQ(-1, UpdateBackupConfConvert());
    EXPECT_EQ(old, Appliance::ReadFile("/etc/vexalocalbkp.conf"));
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator("/usr/vexa/etc")) {
        names.push_back(e.path().filename().string());
    }
    // The whole folder is listed instead of testing known names, so that a temporary file under
    // any name would be noticed too.
    EXPECT_EQ(std::vector<std::string>{"filler"}, names) << "no new file, empty or not";

    // Removing the filler is the only change between the two runs, so the success of the second
    // one shows that the first left nothing in its way.
    ASSERT_EQ(0, unlink("/usr/vexa/etc/filler"));
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_EQ(1u, RawSections(kConf).count("task_1"));
    EXPECT_EQ(1u, RawSections(kLast).count("task_1"));
    EXPECT_EQ(old, Appliance::ReadFile("/usr/vexa/etc/vexabackup/vexalocalbkp.conf"));
    umount("/usr/vexa/etc");
}

// No scheduled task was saved in this test, so id 42 refers to nothing. The failure to re-point it
// is logged, and the id is still copied to sched_id unchanged.
TEST_F(BackupConvertTest, AStaleScheduleIdIsLoggedAndTheTaskStillConverts)
{
    Appliance::WriteFile("/etc/vexalocalbkp.conf",
                         "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tschedule_id=\"42\"\n");
    ASSERT_EQ(0, UpdateBackupConfConvert());
    EXPECT_TRUE(app.Logged("Not a valid schedule id. [42]"));
    EXPECT_TRUE(app.Logged("Failed to transfer schedule cmd task [1] in schedule id [42]"));
    EXPECT_EQ("42", RawSections(kConf).at("task_1").at("sched_id"));
}

// A local repository and a local task without keys of their own, as the
// conversion writes them.
std::string LocalRepo(int n, const char *share)
{
    // The order of the keys matters here, because these texts are compared with the file byte by
    // byte and not through RawSections.
    return "[repo_" + std::to_string(n) + "]\ntrans_type=\"local\"\nremote_share=\"" + share +
           "\"\nname=\"Local Storage " + std::to_string(n) + "\"\ntarget_type=\"share\"\n";
}

// Everything except the link key, the name and the two numbers is the default for a section that
// gives only dest_share and task_id: folder LocalBackup, no schedule (-1), deletion, thumbnails
// and metadata on, and no folders or applications.
std::string LocalTask(int n, const char *link, const char *name, int repo)
{
    return "[task_" + std::to_string(n) + "]\ntarget_dir=\"LocalBackup\"\nenable_thumb=true\nlinkkey=\"" + link +
           "\"\nsched_id=-1\nenable_delete=true\nbackup_folders=[]\nmax_qcs_version=1\nbackup_apps=[]\nname=\"" + name +
           "\"\nenable_meta=true\nrepo_id=" + std::to_string(repo) + "\n";
}

// Guards the exact file content where the conversion handles many sections together. In the first
// case [Daily] occurs twice and both are looked up by name, so task_3 repeats the values of task_1
// and the share "Other" never appears. USB becomes repo_1 and Disk2 repo_2. The new sections begin
// after a line break, which also ends an unfinished last line such as name="y" in the second case.
TEST_F(BackupConvertTest, TheNewFilesHoldTheBytesOfOneSectionWrittenAtATime)
{
    // The bytes and log lines that the conversion gave when it read and
    // wrote one section per call, kept as they were.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, std::string>> old;
        // Also chooses the entry point. With nullptr the whole step runs; otherwise
        // ConvertBackupConf is called directly, since the whole step would not convert into a
        // configuration that already exists.
        const char *conf; // the new configuration before, nullptr: none
        const char *folder = "/usr/vexa/etc";
        bool readOnly = false;
        std::vector<int> results;
        std::string confAfter;
        std::string lastAfter;
        // Compared in full and in order, so an empty list means that the step logged nothing. In
        // the read-only case [task_1] is logged twice, once for the configuration and once for the
        // last-run file.
        std::vector<std::string> logged = {};
    } cases[] = {
        {.name = "a name twice is read as its first section; blanks after a header; a line without a key",
         .old = {{"/etc/vexalocalbkp.conf",
                  "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k1\"\n\tlast_bkp_result=\"0\"\n"
                  "\tlast_bkp_time=\"2014/03/01 10:30\"\n"
                  "[Weekly]  \n\tdest_share=\"USB\"\n\ttask_id=\"k2\"\n\tno key here\n"
                  "[Daily]\n\tdest_share=\"Other\"\n\ttask_id=\"k3\"\n"
                  "[Monthly]\n\tdest_share=\"Disk2\"\n\ttask_id=\"k4\"\n\tlast_bkp_result=\"40000000\"\n"
                  "\tlast_bkp_time=\"2014/03/02 10:30\"\n"}},
         .conf = nullptr,
         .results = {0},
         .confAfter = "\n" + LocalRepo(1, "USB") + LocalRepo(2, "Disk2") + LocalTask(1, "k1", "Daily", 1) +
                      LocalTask(2, "k2", "Weekly", 1) + LocalTask(3, "k1", "Daily", 1) +
                      LocalTask(4, "k4", "Monthly", 2),
         .lastAfter =
             "\n[task_1]\nstart_time=1393669800\nresult=\"done\"\n[task_3]\nstart_time=1393669800\nresult=\"done\"\n"
             "[task_4]\nstart_time=1393756200\nresult=\"cancel\"\n"},
        {.name = "sections the new configuration has already are logged and the others written",
         .old = {{"/etc/vexalocalbkp.conf", "[A]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n"
                                            "[B]\n\tdest_share=\"Disk\"\n\ttask_id=\"k\"\n"}},
         .conf = "[repo_2]\nname=\"x\"\n[task_1]\nname=\"y\"",
         .results = {0},
         .confAfter = "[repo_2]\nname=\"x\"\n[task_1]\nname=\"y\"\n" + LocalRepo(1, "USB") + LocalTask(2, "k", "B", 2),
         .lastAfter = "",
         .logged = {"Failed to [repo_2] Section of [Local]", "Failed to [task_1] Section of [Local]"}},
        {.name = "new files that cannot be written: every section is logged, the old file still moves",
         .old = {{"/etc/vexalocalbkp.conf", "[A]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tlast_bkp_result=\"0\"\n"
                                            "\tlast_bkp_time=\"2014/03/01 10:30\"\n"}},
         .conf = "",
         .folder = "/mnt/ro",
         .readOnly = true,
         .results = {0},
         .confAfter = "",
         .lastAfter = "",
         .logged = {"Failed to [repo_1] Section of [Local]", "Failed to [task_1] Section of [Local]",
                    "Failed to [task_1] Section of [Local]"}},
    };
    // The old files in the order they are converted, each with the label that the log lines show
    // for it. The order decides the numbering, as the counters are handed from one file to the
    // next.
    const std::pair<const char *, const char *> kinds[] = {{"/etc/vexalocalbkp.conf", "Local"},
                                                           {"/etc/vexanetbkp.conf", "Network"},
                                                           {"/etc/vexanetbkps3.conf", "Amazon S3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        app.ClearLog();
        const std::string conf = std::string(c.folder) + "/vexabackup.conf";
        const std::string last = std::string(c.folder) + "/backup.last";
        // The file system has to be mounted writable first, because the two new files must exist
        // in it before it is made read-only below.
        if (c.readOnly) {
            Appliance::MakeDirs(c.folder);
            ASSERT_EQ(0, mount("tmpfs", c.folder, "tmpfs", 0, "size=65536"));
        }
        unlink(conf.c_str());
        unlink(last.c_str());
        if (c.conf) {
            Appliance::WriteFile(conf, c.conf);
            Appliance::WriteFile(last, "");
        }
        if (c.readOnly) {
            // From here on neither new file can be changed. The old file lies in /etc, outside
            // this mount, and can still be moved.
            ASSERT_EQ(0, mount(nullptr, c.folder, nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
        }
        for (const auto &[path, content] : c.old) {
            Appliance::WriteFile(path, content);
        }
        std::vector<int> results;
        if (c.conf) {
            // The counters hold the last number given out, so starting at 0 makes the first
            // sections repo_1 and task_1. In the second case A and B want repositories 1 and 2 and
            // tasks 1 and 2; repo_2 and task_1 are taken, so only repo_1 and task_2 are written. A
            // skipped section still uses up its number.
            int repos = 0;
            int tasks = 0;
            for (const auto &[path, type] : kinds) {
                if (Appliance::Exists(path)) {
                    results.push_back(ConvertBackupConf(type, path, conf.c_str(), last.c_str(), &repos, &tasks));
                }
            }
        } else {
            results.push_back(UpdateBackupConfConvert());
        }
        EXPECT_EQ(c.results, results);
        EXPECT_EQ(c.confAfter, Appliance::ReadFile(conf));
        EXPECT_EQ(c.lastAfter, Appliance::ReadFile(last));
        EXPECT_EQ(c.logged, StepLines());
        // The old file has to be gone even where sections could not be written, so a failed
        // section is logged once and not tried again by a later run.
        for (const auto &[path, content] : c.old) {
            EXPECT_FALSE(Appliance::Exists(path)) << path;
        }
        if (c.readOnly) {
            ASSERT_EQ(0, umount(c.folder));
        }
    }
}

// Runs each list of changes twice from the same start, first with one call per change and then as
// a batch. The results, log lines and scheduler files of the two must be equal, so the batch may
// differ in cost but not in effect.
TEST_F(BackupConvertTest, ScheduledTasksRepointedTogetherEndAsRepointedOneAtATime)
{
    const std::vector<long> stored = {SaveTask("A", "/usr/vexa/bin/vexalocalbkp -a 'A'"),
                                      SaveTask("B", "/usr/vexa/bin/vexanetbkp -a 'B'"),
                                      SaveTask("C", "/usr/vexa/bin/vexalocalbkp -a 'C'")};
    for (long id : stored) {
        ASSERT_LT(0, id);
    }
    // Taken after the three tasks are saved and written back before each measured run, so that
    // neither a previous case nor the first half of the same case can influence the result.
    const auto before = Snapshot(kSchedulerFiles);
    auto restore = [&] {
        for (const auto &[path, content] : before) {
            Appliance::WriteFile(path, content);
        }
    };
    // More changes than the re-pointing takes at a time: the three tasks in
    // turn, a stale id in the second run.
    std::vector<std::pair<long, int>> many;
    std::vector<int> manyResults;
    // Change i goes to stored task i % 3 and sets task number i + 1. The last change for B is i =
    // 298, as 298 % 3 is 1, so B must end with number 299. The stale id takes the place of one of
    // B's earlier changes at i = 130 and must not disturb those after it.
    for (int i = 0; i < 300; ++i) {
        many.push_back({i == 130 ? 42 : -1 - (i % 3), i + 1});
        manyResults.push_back(i == 130 ? -1 : 0);
    }
    struct Case {
        const char *name;
        std::vector<std::pair<long, int>> changes; // schedule id (below 0: stored[-1 - id]), task
        bool readOnly = false;
        std::vector<int> results;
        std::string commandOfB; // afterwards
        std::vector<std::string> logged = {};
    } cases[] = {
        {.name = "every task",
         .changes = {{-1, 1}, {-2, 2}, {-3, 3}},
         .results = {0, 0, 0},
         .commandOfB = "/usr/vexa/bin/vexabackup --backup 2"},
        {.name = "a stale and a negative id fail alone",
         .changes = {{-1, 1}, {42, 2}, {-3, 3}, {INT64_MIN, 4}},
         .results = {0, -1, 0, -1},
         .commandOfB = "/usr/vexa/bin/vexanetbkp -a 'B'",
         .logged = {"Not a valid schedule id. [42]", "Not a valid schedule id. [" + std::to_string(INT64_MIN) + "]"}},
        {.name = "the last change of a task wins",
         .changes = {{-2, 1}, {-2, 2}},
         .results = {0, 0},
         .commandOfB = "/usr/vexa/bin/vexabackup --backup 2"},
        {.name = "many changes: a stale id among them fails alone, the last change of each task wins",
         .changes = many,
         .results = manyResults,
         .commandOfB = "/usr/vexa/bin/vexabackup --backup 299",
         .logged = {"Not a valid schedule id. [42]"}},
        {.name = "a task file that cannot be written fails every task and stays as it was",
         .changes = {{-1, 1}, {-2, 2}},
         .readOnly = true,
         .results = {-1, -1},
         .commandOfB = "/usr/vexa/bin/vexanetbkp -a 'B'",
         .logged = {"Failed to save schedule info. schedule[" + std::to_string(stored[0]) + "], task[1]",
                    "Failed to save schedule info. schedule[" + std::to_string(stored[1]) + "], task[2]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<migration::internal::TaskCommandChange> changes;
        for (const auto &[id, task] : c.changes) {
            // Only -1 to -3 stand for stored tasks, -1 being stored[0]. The lower bound lets
            // INT64_MIN through as a real negative id and keeps it from being used as an index; it
            // has to move if the number of stored tasks changes.
            changes.push_back({.lScheduleId = id < 0 && id > -4 ? stored[-1 - id] : id, .iTask = task});
        }
        restore();
        if (c.readOnly) {
            // The folder is bound onto itself to become a mount of its own, which can then be made
            // read-only without affecting the rest of the file system. Two calls are needed
            // because Linux ignores the read-only flag when the bind is first made.
            ASSERT_EQ(0, mount("/usr/vexa/etc", "/usr/vexa/etc", nullptr, MS_BIND, nullptr));
            ASSERT_EQ(0, mount(nullptr, "/usr/vexa/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
        }
        app.ClearLog();
        std::vector<int> single;
        for (const auto &change : changes) {
            single.push_back(SetBackupTaskCommand(change.lScheduleId, change.iTask));
        }
        const auto oneAtATime = Snapshot(kSchedulerFiles);
        const std::vector<std::string> singleLines = StepLines();
        EXPECT_EQ(c.results, single);
        EXPECT_EQ(c.logged, singleLines);

        // In the read-only case the files cannot be written back, and need not be, as the single
        // calls were unable to change them.
        if (!c.readOnly) {
            restore();
        }
        app.ClearLog();
        // The batch gives one overall result, 0 when all changes succeeded and -1 as soon as one
        // failed. The outcome of each change is left in its stage field and read from there below.
        EXPECT_EQ(c.results == std::vector<int>(c.results.size(), 0) ? 0 : -1,
                  migration::internal::SetBackupTaskCommands(changes));
        std::vector<int> batch;
        for (const auto &change : changes) {
            // Failures are logged from the recorded stage, in the order of the changes. This gives
            // the same sequence of lines as the single calls, even when the batch works through
            // the tasks in another order. For a finished change no line is expected.
            migration::internal::LogTaskCommandFailure(change);
            batch.push_back(change.stage == migration::internal::TaskCommandChange::kDone ? 0 : -1);
        }
        EXPECT_EQ(single, batch);
        EXPECT_EQ(singleLines, StepLines());
        EXPECT_EQ(oneAtATime, Snapshot(kSchedulerFiles));
        Task b = LoadTask(static_cast<int>(stored[1]));
        ASSERT_TRUE(b);
        EXPECT_EQ(c.commandOfB, b->cmd);
        // The mount must be gone before the next case, whose restore() writes to this folder
        // again.
        if (c.readOnly) {
            EXPECT_EQ(before, Snapshot(kSchedulerFiles));
            ASSERT_EQ(0, umount("/usr/vexa/etc"));
        }
    }
}

// Kills the conversion at chosen points and checks that the following runs reach the same files as
// one that was never stopped. Until the configuration appears under its final name, the old files
// must all stay in place.
TEST_F(BackupConvertTest, ARunStoppedPartWayIsConvertedWholeByTheRunsAfterIt)
{
    // Two local tasks and a network task, each with its scheduled task.
    const int daily = SaveTask("Daily", "/usr/vexa/bin/vexalocalbkp -a 'Daily'");
    const int weekly = SaveTask("Weekly", "/usr/vexa/bin/vexalocalbkp -a 'Weekly'");
    const int offsite = SaveTask("Offsite", "/usr/vexa/bin/vexanetbkp -a 'Offsite'");
    ASSERT_LT(0, daily);
    Appliance::WriteFile("/etc/vexalocalbkp.conf",
                         "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tschedule_id=\"" + std::to_string(daily) +
                             "\"\n\tlast_bkp_result=\"0\"\n\tlast_bkp_time=\"2014/03/01 10:30\"\n"
                             "[Weekly]\n\tdest_share=\"Disk\"\n\ttask_id=\"k\"\n\tschedule_id=\"" +
                             std::to_string(weekly) + "\"\n");
    Appliance::WriteFile("/etc/vexanetbkp.conf",
                         "[Offsite]\n\tbkp_ip=\"192.0.2.7\"\n\tbkp_module=\"m\"\n\ttask_id=\"k\"\n"
                         "\tdest_directory=\"d\"\n\tschedule_id=\"" +
                             std::to_string(offsite) + "\"\n");
    // A plug-in of the task edits that, when armed, ends the converting
    // process at the edit of a given scheduled task, as a power cut would.
    Appliance::MakeDirs("/usr/libexec/task_edit");
    // The script answers the version query and otherwise acts only before an edit and while
    // /tmp/stop.at exists. Each call is a new process, so the count is kept in a file. With 3 in
    // stop.at the edits of Daily and Weekly pass as 1 and 2, and the third, Offsite, kills the
    // process named in stop.pid. SIGKILL cannot be caught, so no cleanup code runs.
    Appliance::InstallScript("/usr/libexec/task_edit/stop",
                             "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
                             "[ \"$1\" = --pre ] && [ -f /tmp/stop.at ] || exit 0\n"
                             "n=$(( $(cat /tmp/stop.count 2>/dev/null || echo 0) + 1 ))\n"
                             "echo $n > /tmp/stop.count\n"
                             "[ $n = $(cat /tmp/stop.at) ] && kill -9 $(cat /tmp/stop.pid)\n"
                             "exit 0\n");
    std::vector<std::string> files = ConvertFiles();
    // The name the configuration has while it is being built. With it in the snapshot, a leftover
    // from a stopped run counts as a difference from the undisturbed result.
    files.emplace_back("/usr/vexa/etc/vexabackup.conf.converting");
    const auto before = Snapshot(files);
    auto restore = [&] {
        for (const auto &[path, content] : before) {
            if (content == "<none>") {
                unlink(path.c_str());
            } else {
                Appliance::WriteFile(path, content);
            }
        }
    };
    // The reference run: the plug-in is installed but not armed, so this conversion goes through
    // to the end and gives the state that the stopped ones are measured against.
    ASSERT_EQ(0, UpdateBackupConfConvert());
    const auto whole = Snapshot(files);
    ASSERT_EQ(1u, RawSections(kConf).count("task_3"));

    struct Case {
        const char *name;
        int stopAt; // the scheduled task whose edit the stop comes at
    } cases[] = {
        {.name = "at the first file's first scheduled task", .stopAt = 1},
        {.name = "at the second file's scheduled task, the first file written", .stopAt = 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        // The count of the previous case would otherwise go on, and the stop would come at the
        // wrong edit or not at all.
        unlink("/tmp/stop.count");
        Appliance::WriteFile("/tmp/stop.at", std::to_string(c.stopAt) + "\n");
        // The conversion runs in a child so that the kill ends that process and not the test. The
        // child writes its own pid for the script, and it leaves through _exit so that it does not
        // run the test program's exit handlers.
        const pid_t child = fork();
        ASSERT_LE(0, child);
        if (child == 0) {
            Appliance::WriteFile("/tmp/stop.pid", std::to_string(getpid()) + "\n");
            UpdateBackupConfConvert();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // A normal exit would mean that the stop never came, and the checks below would then prove
        // nothing about interrupted runs.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not stopped: " << status;
        // Without this file the plug-in leaves before it counts, so the runs that follow cannot be
        // stopped.
        unlink("/tmp/stop.at");
        // Whatever the stop left, the configuration is not there yet and
        // every old file still is.
        EXPECT_FALSE(Appliance::Exists(kConf));
        EXPECT_TRUE(Appliance::Exists("/etc/vexalocalbkp.conf"));
        EXPECT_TRUE(Appliance::Exists("/etc/vexanetbkp.conf"));

        // The next run finds the conversion that did not finish and clears
        // it; the one after converts everything as if no stop had been.
        EXPECT_EQ(-1, UpdateBackupConfConvert());
        EXPECT_FALSE(Appliance::Exists(kLast));
        EXPECT_EQ(0, UpdateBackupConfConvert());
        EXPECT_EQ(whole, Snapshot(files));
    }
}

// Covers a stop after the configuration took its place but before all old files were moved. The
// record of moves tells the next run which files belong to the finished conversion, so it
// completes the moves instead of converting again.
TEST_F(BackupConvertTest, OldFilesAStopLeftBesideTheConfigurationMoveAndTheirTasksRunTheNewToolAgain)
{
    // The record names the old files to be moved by full path, one per line. It exists only while
    // moves are outstanding, so a finished run has to remove it.
    constexpr const char *kMoves = "/usr/vexa/etc/vexabackup.conf.moves";
    const int daily = SaveTask("Daily", "/usr/vexa/bin/vexalocalbkp -a 'Daily'");
    const int offsite = SaveTask("Offsite", "/usr/vexa/bin/vexanetbkp -a 'Offsite'");
    ASSERT_LT(0, daily);
    ASSERT_LT(0, offsite);
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tschedule_id=\"" +
                                                       std::to_string(daily) + "\"\n");
    Appliance::WriteFile("/etc/vexanetbkp.conf",
                         "[Offsite]\n\tbkp_ip=\"192.0.2.7\"\n\tbkp_module=\"m\"\n\ttask_id=\"k\"\n"
                         "\tdest_directory=\"d\"\n\tschedule_id=\"" +
                             std::to_string(offsite) + "\"\n");
    std::vector<std::string> files = ConvertFiles();
    files.emplace_back(kMoves);
    // The tasks run the old tools, then the new one, as the two steps of
    // the update leave them.
    ASSERT_EQ(0, UpdateBackupSchedCommands());
    const auto before = Snapshot(files);
    ASSERT_EQ(0, UpdateBackupConfConvert());
    const auto whole = Snapshot(files);
    EXPECT_EQ("<none>", whole.at(kMoves));
    EXPECT_EQ("/usr/vexa/bin/vexabackup --backup 1", std::string(LoadTask(daily)->cmd));

    struct Case {
        const char *name;
        // File names without a folder, as the same name is used in /etc and in the vexabackup
        // folder.
        std::vector<const char *> inPlace; // the old files the stop left
    } cases[] = {
        {.name = "both old files in place", .inPlace = {"vexalocalbkp.conf", "vexanetbkp.conf"}},
        {.name = "the network file in place, the local one moved", .inPlace = {"vexanetbkp.conf"}},
        {.name = "both moved, the record not yet gone", .inPlace = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the stopped state backwards: first the complete result is restored, then the
        // chosen old files are put back into /etc, and last the record is written.
        for (const auto &[path, content] : whole) {
            if (content == "<none>") {
                unlink(path.c_str());
            } else {
                Appliance::WriteFile(path, content);
            }
        }
        for (const char *name : c.inPlace) {
            const std::string moved = std::string("/usr/vexa/etc/vexabackup/") + name;
            Appliance::WriteFile(std::string("/etc/") + name, Appliance::ReadFile(moved));
            // The moved copy is removed so that the file exists at one place only, as it would
            // before its move.
            ASSERT_EQ(0, unlink(moved.c_str()));
        }
        // The record lists both files in each case, including those already moved. A listed file
        // that is no longer in /etc must be accepted and not reported as a failure.
        Appliance::WriteFile(kMoves, "/etc/vexalocalbkp.conf\n/etc/vexanetbkp.conf\n");
        // The next update points the tasks of the old files in place at the
        // old tools again before the conversion's turn.
        ASSERT_EQ(0, UpdateBackupSchedCommands());
        EXPECT_EQ(0, UpdateBackupConfConvert());
        // The snapshot covers the scheduler's files, so this also shows that the tasks switched
        // back to the old tools run the new one again with their former numbers.
        EXPECT_EQ(whole, Snapshot(files));
        // Done: a run after it changes nothing.
        ASSERT_EQ(0, UpdateBackupSchedCommands());
        EXPECT_EQ(0, UpdateBackupConfConvert());
        EXPECT_EQ(whole, Snapshot(files));
    }

    // The record of a conversion that never took its place moves nothing:
    // the conversion starts again from the old files and writes its own.
    for (const auto &[path, content] : before) {
        if (content == "<none>") {
            unlink(path.c_str());
        } else {
            Appliance::WriteFile(path, content);
        }
    }
    // The configuration is absent here, and that is what tells this state from the cases above.
    // The record also names just one of the two old files, so a run that trusted it would leave
    // the network task out.
    Appliance::WriteFile(kMoves, "/etc/vexalocalbkp.conf\n");
    EXPECT_EQ(0, UpdateBackupConfConvert());
    EXPECT_EQ(whole, Snapshot(files));
}

// Something that is not a file stands where the configuration must go. This has to be noticed at
// the start, because a scheduled command changed before the failure would name a backup task that
// no configuration describes.
TEST_F(BackupConvertTest, AFolderInThePlaceOfTheConfigurationFailsBeforeAnyTaskChanges)
{
    const int id = SaveTask("Daily", "/usr/vexa/bin/vexalocalbkp -a 'Daily'");
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Daily]\n\tdest_share=\"USB\"\n\ttask_id=\"k\"\n\tschedule_id=\"" +
                                                       std::to_string(id) + "\"\n");
    Appliance::MakeDirs(kConf);
    std::vector<std::string> files = ConvertFiles();
    // The path is a folder in this test and has no content to read, so it is taken out of the
    // snapshot.
    std::erase(files, std::string(kConf));
    const auto before = Snapshot(files);
    EXPECT_EQ(-1, UpdateBackupConfConvert());
    EXPECT_TRUE(app.Logged("Failed to stat file [/usr/vexa/etc/vexabackup.conf], errno=[17/"));
    // The stored command is part of these files, so equality means that the scheduled task still
    // runs the old tool and that the old file was not moved.
    EXPECT_EQ(before, Snapshot(files));
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/vexabackup.conf.converting"));
    rmdir(kConf);
}

// A suite name of its own for the folder lists; these steps read no dates, so the plain appliance
// is enough.
class BkpFoldersTest : public BackupApplianceTest {};

// The comma list of share names becomes a colon list of paths, "music,photo" giving
// "/music:/photo", and the old key disappears. If a section has both keys, the existing folders
// win and the shares are dropped. An empty list stays empty and does not become "/".
TEST_F(BkpFoldersTest, SharesBecomeFoldersOnce)
{
    Appliance::WriteFile("/etc/vexalocalbkp.conf", "[Music]\n\tbkp_shares=\"music,photo\"\n\tdest_share=\"USB\"\n"
                                                   "[Both]\n\tbkp_shares=\"old\"\n\tbkp_folders=\"/new\"\n"
                                                   "[Empty]\n\tbkp_shares=\"\"\n");
    Appliance::WriteFile("/etc/vexanetbkp.conf", "[Net]\n\tbkp_shares=\"docs\"\n");
    const Sections local = {
        {"Music", {{"bkp_folders", "\"/music:/photo\""}, {"dest_share", "\"USB\""}}},
        {"Both", {{"bkp_folders", "\"/new\""}}},
        {"Empty", {{"bkp_folders", "\"\""}}},
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const std::string before = Appliance::ReadFile("/etc/vexalocalbkp.conf");
        ASSERT_EQ(0, UpdateBkpConfFolders());
        EXPECT_EQ(local, RawSections("/etc/vexalocalbkp.conf"));
        EXPECT_EQ((Sections{{"Net", {{"bkp_folders", "\"/docs\""}}}}), RawSections("/etc/vexanetbkp.conf"));
        // Equal sections could still hide a rewritten layout, so the second run is also compared
        // byte by byte with the file as the first one left it.
        if (run == 1) {
            EXPECT_EQ(before, Appliance::ReadFile("/etc/vexalocalbkp.conf"));
        }
    }
}

// A section with neither bkp_shares nor bkp_folders gives the step nothing to back up and counts
// as an error, unlike an empty bkp_shares. The error ends the step at that file.
TEST_F(BkpFoldersTest, ASectionWithNeitherKeyFailsItsFile)
{
    Appliance::WriteFile("/etc/vexanetbkp.conf", "[Done]\n\tbkp_shares=\"a\"\n[Broken]\n\tbkp_ip=\"x\"\n");
    Appliance::WriteFile("/etc/vexanetbkps3.conf", "[S3]\n\tbkp_shares=\"a\"\n");
    EXPECT_EQ(-1, UpdateBkpConfFolders());
    EXPECT_TRUE(app.Logged("Fail to convert bkp_share to bkp_folder in /etc/vexanetbkp.conf"));
    EXPECT_TRUE(app.Logged("Failed to UpdateNetBkpConf"));
    // The section before it stays converted; the next file is not reached.
    EXPECT_EQ("\"/a\"", RawSections("/etc/vexanetbkp.conf").at("Done").at("bkp_folders"));
    EXPECT_EQ("\"a\"", RawSections("/etc/vexanetbkps3.conf").at("S3").at("bkp_shares"));
}

class LunDestTypeTest : public BackupApplianceTest {
protected:
    // One share is registered so that a lookup of "music" succeeds. Share names that are not
    // stored here stand for destinations outside the appliance's own volumes.
    LunDestTypeTest()
    {
        Appliance::MakeDirs("/volume1/music");
        sharetest::StoreShares({{.name = "music", .path = "/volume1/music"}});
    }
};

// The number 1 becomes "network". For 0 the part of full_path before the slash decides: "music" is
// a stored share and gives "internal", "usbshare1" is not and gives "external". Without a slash
// there is no share name, so "nofolder" keeps its 0, and the unknown 7 stays too. Both are logged,
// and the step still returns 0.
TEST_F(LunDestTypeTest, NumbersBecomeWhereTheDestinationLies)
{
    constexpr const char *kLun = "/usr/vexa/etc/lunbkp/lunbkptask.conf";
    Appliance::WriteFile(kLun,
                         "[ToServer]\n\tdest_type=1\n"
                         "[ToShare]\n\tdest_type=0\n\tfull_path=music/lun\n"
                         "[ToGone]\n\tdest_type=0\n\tfull_path=usbshare1/lun\n"
                         "[NoPath]\n\tdest_type=0\n\tfull_path=nofolder\n"
                         "[Odd]\n\tdest_type=7\n",
                         0640);
    // A group other than the default, so that the check below can tell whether owner and mode are
    // carried over when the file is replaced.
    ASSERT_EQ(0, chown(kLun, 0, 12));
    const Sections converted = {
        {"ToServer", {{"dest_type", "network"}}},
        {"ToShare", {{"dest_type", "internal"}, {"full_path", "music/lun"}}},
        {"ToGone", {{"dest_type", "external"}, {"full_path", "usbshare1/lun"}}},
        {"NoPath", {{"dest_type", "0"}, {"full_path", "nofolder"}}},
        {"Odd", {{"dest_type", "7"}}},
    };
    ASSERT_EQ(0, UpdateLunBkpDestType());
    EXPECT_EQ(converted, RawSections(kLun));
    EXPECT_TRUE(app.Logged("unable to get share name"));
    EXPECT_TRUE(app.Logged("illegal value for dest_type"));
    struct stat st = {};
    ASSERT_EQ(0, stat(kLun, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(12u, st.st_gid);
    // No copy is left anywhere, and none at a fixed name in /tmp.
    EXPECT_FALSE(Appliance::Exists("/tmp/lunbkptask.conf"));

    const std::string once = Appliance::ReadFile(kLun);
    ASSERT_EQ(0, stat(kLun, &st));
    // A replaced file would normally have a new inode even with the same bytes, so the number
    // shows whether the second run left the file alone or wrote it again.
    const ino_t inode = st.st_ino;
    ASSERT_EQ(0, UpdateLunBkpDestType());
    EXPECT_EQ(once, Appliance::ReadFile(kLun));
    ASSERT_EQ(0, stat(kLun, &st));
    EXPECT_EQ(inode, st.st_ino) << "a run with nothing to convert replaced the file";
}

// An absent task file counts as success, and the step must not create an empty one in its place.
TEST_F(LunDestTypeTest, NoTaskFileIsNothingToDo)
{
    EXPECT_EQ(0, UpdateLunBkpDestType());
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/lunbkp/lunbkptask.conf"));
}

} // namespace
