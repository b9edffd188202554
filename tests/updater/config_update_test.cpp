// The configuration-update runner, its tables and the -c mode.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "updt/config_update.h"
#include "vexa/migration.h"

namespace {

using vexasim::Appliance;

// ---- the reader of the event and the recorded build ----

using OrigInfoTest = vexasim::ApplianceTest;

TEST_F(OrigInfoTest, EventNames)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    struct Case {
        const char *event;
        int result;
        int parsed;
    } cases[] = {
        {"before_network_start", 0, 1}, {"before_space_assemble", 0, 2}, {"before_scemd_start", 0, 3},
        {"before_service_start", 0, 4}, {"all", 0, 5},                   {"before_service_start ", -1, 0},
        {"Before_service_start", -1, 0}, {"", -1, 0},
    };
    for (const Case &c : cases) {
        CONFIG_UPDATE_INFO info{};
        EXPECT_EQ(c.result, ConfigUpdateGetOrigInfo("/tmp/VERSION", c.event, &info)) << "[" << c.event << "]";
        if (c.result == 0) {
            EXPECT_EQ(c.parsed, info.event) << c.event;
            EXPECT_EQ(4401, info.build);
        } else {
            EXPECT_TRUE(app.Logged(std::string("bad parameters: ") + c.event));
        }
    }
    CONFIG_UPDATE_INFO info{};
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo(nullptr, "all", &info));
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo("/tmp/VERSION", nullptr, &info));
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo("/tmp/VERSION", "all", nullptr));
    EXPECT_TRUE(app.Logged("bad parameters"));
}

TEST_F(OrigInfoTest, BuildAndSmallFixNumbers)
{
    struct Case {
        const char *name;
        const char *file; // nullptr: no file
        int result;
        int build;
        int smallfix;
        const char *logged;
    } cases[] = {
        {"both", "majorversion=\"4\"\nbuildnumber=\"3798\"\nsmallfixnumber=\"2\"\n", 0, 3798, 2,
         "Original info before upgrade, krmversion: 3798, smallfixnumber: 2, event: all"},
        {"no small fix", "buildnumber=4000\n", 0, 4000, -1,
         "Original info before upgrade, krmversion: 4000, smallfixnumber: -1, event: all"},
        {"no build", "majorversion=\"4\"\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
        {"build 0", "buildnumber=\"0\"\n", -1, 0, 0, "bad original version number: 0, event: all"},
        {"build not a number", "buildnumber=\"abc\"\n", -1, 0, 0, "bad original version number: abc, event: all"},
        {"negative build", "buildnumber=\"-5\"\n", -1, 0, 0, "bad original version number: -5, event: all"},
        {"no file", nullptr, -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/VERSION");
        if (c.file) {
            Appliance::WriteFile("/tmp/VERSION", c.file);
        }
        app.ClearLog();
        CONFIG_UPDATE_INFO info{};
        ASSERT_EQ(c.result, ConfigUpdateGetOrigInfo("/tmp/VERSION", "all", &info));
        EXPECT_TRUE(app.Logged(c.logged));
        if (c.result == 0) {
            EXPECT_EQ(c.build, info.build);
            EXPECT_EQ(c.smallfix, info.smallfix);
            EXPECT_EQ(CONFIG_UPDATE_EVENT_ALL, info.event);
        }
    }
}

// ---- the runner, on tables of recording steps ----

std::vector<int> gRan;
std::vector<int> gFailing;

template <int N>
int RecordingStep()
{
    gRan.push_back(N);
    for (int f : gFailing) {
        if (f == N) {
            return -1;
        }
    }
    return 0;
}

const CONFIG_UPDATE_STEP kTestTable[] = {
    {0, RecordingStep<0>, 4},    {0, RecordingStep<1>, 1},    {3000, RecordingStep<2>, 4},
    {2000, RecordingStep<3>, 4}, {4401, RecordingStep<4>, 4}, {4401, RecordingStep<5>, 1},
    {5000, RecordingStep<6>, 2}, {0, nullptr, 5},             {9999, RecordingStep<7>, 4},
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRan.clear();
        gFailing.clear();
    }
};

TEST_F(RunnerTest, RowsThatApply)
{
    struct Case {
        uint32_t build;
        int event;
        std::vector<int> ran;
    } cases[] = {
        {4401, 4, {0, 4}},
        {4401, 1, {1, 5}},
        {4401, 5, {0, 1, 4, 5, 6}},
        {2000, 5, {0, 1, 2, 3, 4, 5, 6}},
        {2001, 4, {0, 2, 4}},
        {4402, 2, {6}},
        {1, 3, {}},
        {5001, 5, {0, 1}},
        // The comparison is unsigned: a huge recorded build passes no versioned row.
        {0x80000000u, 5, {0, 1}},
    };
    for (const Case &c : cases) {
        gRan.clear();
        EXPECT_EQ(0, ConfigUpdateRunSteps(c.build, c.event, kTestTable));
        EXPECT_EQ(c.ran, gRan) << "build " << c.build << " event " << c.event;
    }
}

TEST_F(RunnerTest, AFailingStepDoesNotStopTheWalk)
{
    gFailing = {0, 4};
    EXPECT_EQ(-1, ConfigUpdateRunSteps(2000, 5, kTestTable));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), gRan);
    EXPECT_EQ(-1, ConfigUpdateRunSteps(2000, 5, nullptr));
}

using RunnerLogTest = vexasim::ApplianceTest;

TEST_F(RunnerLogTest, VersionedStepsAreLoggedAndFailuresNamed)
{
    gRan.clear();
    gFailing = {0, 4};
    EXPECT_EQ(-1, ConfigUpdateRunSteps(4401, 4, kTestTable));
    EXPECT_TRUE(app.Logged("update config for version: 4401"));
    EXPECT_TRUE(app.Logged("failed to exec 4401"));
    EXPECT_TRUE(app.Logged("failed to update config for version: 4401"));
    EXPECT_FALSE(app.Logged("update config for version: 0"));
}

// ---- the real tables ----

struct Row {
    uint32_t build;
    int (*step)(void);
    int event;
};

const Row kBootSteps[] = {
    {0, MigrateSetConfigureToNo, 2},
    {0, MigrateCheckInfoMaxLanPort, 1},
    {0, MigrateCheckDomainConf, 2},
    {0, MigrateCheckWifiConf, 1},
    {0, MigrateCheckSataDeepSleepConf, 4},
    {0, MigrateRemoveSmbMaxProtocol, 4},
    {0, MigrateCheckSmbRegisterNic, 4},
    {0, MigrateTruncateDpkgStatus, 1},
};

const Row kVersionSteps[] = {
    {0, UpdateUnlinkManUtil, 4},
    {0, UpdateUnlinkOldPHPConf, 4},
    {0, UpdateCrondConf, 4},
    {0, UpdateTimeZone, 4},
    {2170, UpdateSslInterCert, 4},
    {2173, UpdateBkpConfFolders, 4},
    {2177, UpdateApacheAltPortConf, 4},
    {2178, UpdateEventPassCrypted, 4},
    {2198, UpdateSmbPasswdSystemUsers, 4},
    {2201, UpdatePackageRcScripts, 4},
    {2205, UpdateEventPassReencrypt, 4},
    {2205, UpdateSmsPassReencrypt, 4},
    {2532, UpdateSnmpdConf, 4},
    {2534, UpdateRecycleBinConf, 4},
    {2558, UpdateMailConfBackup, 4},
    {2615, UpdateDomainDns, 4},
    {2636, UpdateDDNSConfHeartbeat, 4},
    {3199, UpdateNtpConf, 4},
    {3134, UpdateSmartTestSchedule, 4},
    {3142, UpdateGuestNetBridge, 4},
    {3157, UpdateNsswitchConf, 4},
    {3174, UpdatePoweroffSchedule, 4},
    {3174, UpdateTftpFirewallService, 4},
    {3186, UpdateRemoveSmbMaxProtocol, 4},
    {3187, UpdateBackupSchedToTask, 4},
    {3202, UpdateBackupSchedCommands, 4},
    {3716, UpdateLogToText, 4},
    {3738, UpdateHostnameFile, 1},
    {3736, UpdateAutoUpdateSchedule, 4},
    {3744, UpdateDDNSConfDNSPod, 4},
    {3763, UpdateSmsProviderConf, 4},
    {3763, UpdateShareArchiveMeta, 4},
    {3767, UpdateWarningPercentKeys, 4},
    {3768, UpdateIpsecLayout, 4},
    {3790, UpdateOpenVpnClientConf, 4},
    {3792, UpdateNfsV4Enable, 4},
    {3798, UpdateDDNSConfPasswd, 4},
    {4000, UpdateRenameCmsAccount, 4},
    {4344, UpdateShareDBFromSmbConf, 4},
    {4355, UpdateHttpdLayout, 4},
    {4351, UpdatePhpConfD, 4},
    {4359, UpdateIscsiTargetPasswd, 4},
    {4356, UpdatePostgresUser, 4},
    {4356, UpdateMysqlUser, 4},
    {4366, UpdateSyslogConf, 4},
    {4372, UpdateLunBkpDestType, 4},
    {4383, UpdateUserVhostPhpDirectives, 4},
    {4386, UpdateSmartLogSerial, 4},
    {4393, UpdateBackupConfConvert, 4},
    {4401, UpdateProfileLocale, 4},
    {4401, UpdateHttpNobodyUsers, 4},
    {4402, UpdateIptablesScript, 1},
    {4403, UpdateWirelessConf, 4},
    {4408, UpdateLockRootPassword, 4},
    {4408, UpdateIndexFolderConf, 4},
    {4414, UpdatePort412Conflict, 4},
    {4416, UpdatePgsqlDump, 4},
};

template <std::size_t N>
void ExpectTable(const CONFIG_UPDATE_STEP *table, const Row (&expected)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, table[i].step) << "the table ends early";
        EXPECT_EQ(expected[i].build, table[i].build);
        EXPECT_EQ(expected[i].step, table[i].step);
        EXPECT_EQ(expected[i].event, table[i].event);
    }
    EXPECT_EQ(nullptr, table[N].step);
    EXPECT_EQ(0u, table[N].build);
    EXPECT_EQ(CONFIG_UPDATE_EVENT_ALL, table[N].event);
}

TEST(StepTables, BootStepsRowByRow)
{
    ExpectTable(gConfigUpdateBootSteps, kBootSteps);
}

TEST(StepTables, VersionStepsRowByRow)
{
    ExpectTable(gConfigUpdateVersionSteps, kVersionSteps);
}

} // namespace
