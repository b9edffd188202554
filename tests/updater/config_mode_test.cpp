// `updater -c EVENT -p FILE`, run as the real program in the appliance.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "updt/updater.h"

namespace {

using vexasim::Appliance;

class ConfigModeTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { Appliance::InstallUpdater("/usr/vexa/bin/updater"); }

    vexasim::RunResult RunConfigUpdate(const std::string &event, const std::string &versionFile)
    {
        return app.Run({"/usr/vexa/bin/updater", "-c", event, "-p", versionFile});
    }

    // The steps that ran, in order, as their "not available" lines name them.
    std::vector<std::string> StepsRun() const
    {
        static const std::string kTail = ": this migration step is not available in this build";
        std::vector<std::string> steps;
        for (const vexasim::LogLine &line : app.LogLines()) {
            const std::size_t tail = line.message.find(kTail);
            if (tail == std::string::npos) {
                continue;
            }
            const std::size_t start = line.message.find(' ') + 1;
            steps.push_back(line.message.substr(start, tail - start));
        }
        return steps;
    }
};

TEST_F(ConfigModeTest, UnusableVersionFileEndsTheRunBeforeAnyStep)
{
    struct Case {
        const char *name;
        const char *file;
        const char *logged;
    } cases[] = {
        {"no build number", "majorversion=\"4\"\n", "failed to get buildnumber from /tmp/VERSION"},
        {"build number 0", "buildnumber=\"0\"\n", "bad original version number: 0, event: before_service_start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/tmp/VERSION", c.file);
        app.ClearLog();
        EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunConfigUpdate("before_service_start", "/tmp/VERSION").status);
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_TRUE(StepsRun().empty());
        EXPECT_FALSE(app.Logged("update config for version"));
    }
}

TEST_F(ConfigModeTest, BothTablesAreWalkedForTheEventAndBuild)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\nsmallfixnumber=\"0\"\n");
    const vexasim::RunResult r = RunConfigUpdate("before_service_start", "/tmp/VERSION");
    // Steps not yet carried by this build fail, and so does the run.
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, r.status);
    const std::vector<std::string> expected = {
        // version steps: every-event rows, then builds from 4401 on at this event
        "UpdateUnlinkManUtil", "UpdateUnlinkOldPHPConf", "UpdateCrondConf", "UpdateTimeZone",
        "UpdateProfileLocale", "UpdateHttpNobodyUsers", "UpdateWirelessConf", "UpdateLockRootPassword",
        "UpdateIndexFolderConf", "UpdatePort412Conflict", "UpdatePgsqlDump",
        // boot steps of this event
        "MigrateCheckSataDeepSleepConf", "MigrateRemoveSmbMaxProtocol", "MigrateCheckSmbRegisterNic"};
    EXPECT_EQ(expected, StepsRun());
    EXPECT_TRUE(app.Logged("Original info before upgrade, krmversion: 4401, smallfixnumber: 0, event: before_service_start"));
    EXPECT_EQ("A:0:      ", Appliance::ReadFile("/tmp/update.progress"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/var/log/vexaupdate.log").find("\tStart of the update...\n"));
}

TEST_F(ConfigModeTest, AnEventWithoutStepsSucceeds)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    EXPECT_EQ(0, RunConfigUpdate("before_scemd_start", "/tmp/VERSION").status);
    EXPECT_TRUE(StepsRun().empty());
}

TEST_F(ConfigModeTest, UnknownEventIsRefused)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunConfigUpdate("before_service_start ", "/tmp/VERSION").status);
    EXPECT_TRUE(app.Logged("bad parameters: before_service_start "));
    EXPECT_TRUE(StepsRun().empty());
}

} // namespace
