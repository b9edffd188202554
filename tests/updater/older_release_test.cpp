// An appliance upgraded from an old release: the configuration update of
// the normal update (the version table with the event "all"), then the
// next boot's configuration update for every boot event with the same
// recorded build, as the appliance runs them.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "kill_point.h"
#include "older_release.h"
#include "tests/migration/local_zone.h"
#include "updt/config_update.h"
#include "updt/updater.h"
#include "vexa/share.h"

namespace {

using vexasim::Appliance;
using Tree = std::vector<std::pair<std::string, std::string>>;

// The versioned rows' results, in the order they ran, read from the log.
std::vector<vexasim::ConfigUpdateRow> RowResults(const std::vector<vexasim::LogLine> &log)
{
    std::vector<std::string> messages;
    for (const vexasim::LogLine &line : log) {
        messages.push_back(line.message);
    }
    return vexasim::ConfigUpdateRows(messages);
}

// The builds of the version table's rows that a run from the build walks.
std::vector<int> RowsFrom(int build)
{
    std::vector<int> builds;
    for (const CONFIG_UPDATE_STEP *row = gConfigUpdateVersionSteps; row->step; ++row) {
        if (row->build != 0 && static_cast<int>(row->build) >= build) {
            builds.push_back(static_cast<int>(row->build));
        }
    }
    return builds;
}

// The files that differ between two pictures, with their state in each.
std::map<std::string, std::pair<std::string, std::string>> Differences(const Tree &before, const Tree &after)
{
    std::map<std::string, std::pair<std::string, std::string>> diff;
    std::map<std::string, std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
    for (const auto &[path, text] : b) {
        const auto it = a.find(path);
        if (it == a.end()) {
            diff[path] = {text, "<none>"};
        } else if (it->second != text) {
            diff[path] = {text, it->second};
        }
    }
    for (const auto &[path, text] : a) {
        if (!b.count(path)) {
            diff[path] = {"<none>", text};
        }
    }
    return diff;
}

// The ids of the tasks in the scheduler's task file, in file order.
std::vector<std::string> StoredTaskIds()
{
    std::vector<std::string> ids;
    const std::string text = "\n" + Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks");
    for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
        ids.push_back(text.substr(at + 2, text.find(']', at) - at - 2));
    }
    return ids;
}

class OlderReleaseTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::InstallUpdater("/usr/vexa/bin/updater");
        vexasim::WriteOlderRelease();
    }
    // The time-zone step makes the process tell time by the appliance's zone.
    migration_test::LocalZone zone_{nullptr};
};

// The steps that this build does not carry yet: their rows fail, and with
// them both passes. This list must be empty once every step is built; it
// is the one expectation here that waits for them.
const std::vector<std::string> kStillPlaceholders = {};

TEST_F(OlderReleaseTest, NormalUpdateThenEveryBootEventWithTheSameBuild)
{
    const std::vector<std::string> expectedPlaceholders(kStillPlaceholders);
    const int expectedRun = expectedPlaceholders.empty() ? 0 : -1;
    const int expectedExit = expectedPlaceholders.empty() ? 0 : UPDT_EXIT_STATUS_FAILURE;

    const Tree before = vexasim::ConfigurationTree();
    // The normal update: the version table with the event "all" and the
    // installed build, as the updater walks it after staging the payload.
    CONFIG_UPDATE_INFO info{};
    ASSERT_EQ(0, ConfigUpdateGetOrigInfo("/etc.defaults/VERSION", "all", &info));
    ASSERT_EQ(vexasim::kOlderReleaseBuild, info.build);
    EXPECT_EQ(expectedRun,
              ConfigUpdateRunSteps(static_cast<uint32_t>(info.build), info.event, gConfigUpdateVersionSteps));
    const std::vector<vexasim::ConfigUpdateRow> first = RowResults(app.LogLines());
    std::vector<int> ran;
    std::vector<std::string> placeholders;
    for (const vexasim::ConfigUpdateRow &row : first) {
        ran.push_back(row.build);
        if (!row.placeholder.empty()) {
            placeholders.push_back(row.placeholder);
        }
        // A row fails only as a step not built; every other step's result
        // is in its own lines.
        EXPECT_EQ(!row.placeholder.empty(), row.failed) << "build " << row.build << ":\n"
                                                        << testing::PrintToString(row.lines);
    }
    EXPECT_EQ(RowsFrom(vexasim::kOlderReleaseBuild), ran);
    EXPECT_EQ(expectedPlaceholders, placeholders);
    EXPECT_TRUE(app.Logged("UpdateUnlinkManUtil, err: 0"));
    EXPECT_TRUE(app.Logged("UpdateUnlinkOldPHPConf, err: 0"));
    const Tree afterUpdate = vexasim::ConfigurationTree();
    // The update did convert the old release's areas, so that the second
    // pass meets converted data.
    const auto converted = Differences(before, afterUpdate);
    for (const char *path : {"/etc/crontab", "/usr/vexa/etc/smb.conf", "/usr/vexa/etc/vexashare.db",
                             "/usr/vexa/etc/vexabackup.conf", "/etc/vexalocalbkp.conf", "/etc/sysconfig/network",
                             "/etc/php/conf.d/user-settings.ini", "/usr/vexa/etc/php.ini", "/etc/passwd"}) {
        EXPECT_TRUE(converted.count(path)) << path;
    }
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vacuumdb"));
    // The backup job of the crontab became task 1 of the task scheduler:
    // its old line is gone, the scheduler's own line runs it, and the
    // converted backup task carries its id.
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vexalocalbkp"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/crontab").find("\troot\t/tmp/vexaschedtask --run id=1\n"));
    EXPECT_EQ(std::vector<std::string>{"1"}, StoredTaskIds());
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks").find("\nname=Daily0\n"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/vexabackup.conf").find("\nsched_id=1\n"));
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/smb.conf").find("max protocol"));

    // The next boot: each event with the same recorded build.
    for (const char *event :
         {"before_space_assemble", "before_network_start", "before_scemd_start", "before_service_start"}) {
        SCOPED_TRACE(event);
        app.ClearLog();
        const vexasim::RunResult r = app.Run({"/usr/vexa/bin/updater", "-c", event, "-p", "/etc.defaults/VERSION"});
        std::vector<std::string> again;
        for (const vexasim::ConfigUpdateRow &row : RowResults(app.LogLines())) {
            if (!row.placeholder.empty()) {
                again.push_back(row.placeholder);
            }
            EXPECT_EQ(!row.placeholder.empty(), row.failed) << "build " << row.build << ":\n"
                                                            << testing::PrintToString(row.lines);
        }
        if (std::string(event) == "before_service_start") {
            EXPECT_EQ(expectedPlaceholders, again);
            EXPECT_EQ(expectedExit, r.status);
        } else {
            EXPECT_TRUE(again.empty());
            EXPECT_EQ(0, r.status) << r.out << r.err;
        }
    }

    // The boots made no second task of the backup job.
    EXPECT_EQ(std::vector<std::string>{"1"}, StoredTaskIds());

    // What the second pass may change, and why.
    const std::map<std::string, std::string> mayDiffer = {
        {"/var/lib/dpkg/status", "emptied by the boot step of before_network_start: a normal update walks only "
                                 "the version table, so the first boot is the first to empty it"},
        {"/var/log/vexaupdate.log", "every run with -c opens the update log with its start line"},
    };
    const auto diff = Differences(afterUpdate, vexasim::ConfigurationTree());
    for (const auto &[path, states] : diff) {
        EXPECT_TRUE(mayDiffer.count(path)) << path << "\n--- after the update:\n"
                                           << states.first << "\n--- after the boot:\n"
                                           << states.second;
    }
}

// The entries of a folder whose names match the pattern.
std::vector<std::string> EntriesLike(const char *dir, const std::regex &pattern)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (const dirent *e = readdir(d)) {
            if (std::regex_match(e->d_name, pattern)) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST_F(OlderReleaseTest, ARebuildStoppedAfterItMadeItsScratchFolderLeavesNoneAfterTheNextRun)
{
    const std::regex scratch(R"(\.vexashare\.[A-Za-z0-9]{6})");
    // A section the rebuild reads (and logs) once its scratch folder is made.
    Appliance::WriteFile("/usr/vexa/etc/smb.conf",
                         Appliance::ReadFile("/usr/vexa/etc/smb.conf") + "[broken]\n\tno pair on this line\n");
    const std::vector<std::string> argv = {"/usr/vexa/bin/updater", "-c", "before_service_start", "-p",
                                           "/etc.defaults/VERSION"};
    const vexasim::RunResult first = vexasim::RunKilledAt(app, argv, "log:Failed to set section data. section[broken]");
    ASSERT_TRUE(first.signaled) << "exit " << first.status << "\n" << first.err;
    ASSERT_EQ(1u, EntriesLike("/usr/vexa/etc", scratch).size()) << "the stopped run left its scratch folder";
    // A rewrite's temporary file is not the rebuild's: it keeps its name.
    Appliance::WriteFile("/usr/vexa/etc/smb.conf.Ab12Cd", "left by a rewrite\n");

    const vexasim::RunResult second = app.Run(argv);
    EXPECT_EQ(0, second.status) << second.out << second.err;
    EXPECT_TRUE(EntriesLike("/usr/vexa/etc", scratch).empty());
    EXPECT_EQ("left by a rewrite\n", Appliance::ReadFile("/usr/vexa/etc/smb.conf.Ab12Cd"));
    char path[64] = "";
    EXPECT_EQ(0, VEXASharePathGetByName("public", path, sizeof(path)));
    EXPECT_STREQ("/volume1/public", path);
}

} // namespace
