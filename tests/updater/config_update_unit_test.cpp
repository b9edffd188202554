// The two step tables of the configuration update, row by row: which step
// runs, from which build, at which boot event, in which order.
#include <gtest/gtest.h>

#include <cstdint>

#include "updt/config_update.h"
#include "vexa/migration.h"

namespace {

// The expected content of one table row, kept apart from the real table so that a change there
// must be repeated here. Events are plain numbers: 1 is before_network_start, 2
// before_space_assemble, 4 before_service_start.
struct Row {
    uint32_t build;
    int (*step)(void);
    int event;
};

// Each build is 0, so these steps run whatever build is recorded, whenever their event comes. No
// row uses event 3.
const Row kBootSteps[] = {
    {0, MigrateSetConfigureToNo, 2},    {0, MigrateCheckInfoMaxLanPort, 1},    {0, MigrateCheckDomainConf, 2},
    {0, MigrateCheckWifiConf, 1},       {0, MigrateCheckSataDeepSleepConf, 4}, {0, MigrateRemoveSmbMaxProtocol, 4},
    {0, MigrateCheckSmbRegisterNic, 4}, {0, MigrateTruncateDpkgStatus, 1},
};

// The order is that of the walk, not of the builds: 3199 stands before 3134 and 4355 before 4351,
// so do not sort it. The build is the last recorded one that still needs the step. From build 4401
// at event 4, the four build 0 rows run, then both 4401 rows and the later ones, except
// UpdateIptablesScript, which waits for event 1.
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

// The real table arrives as a bare pointer without a length, so N comes from the expected rows and
// the null step is the only mark of its end.
template <std::size_t N> void ExpectTable(const CONFIG_UPDATE_STEP *table, const Row (&expected)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        // This must stop the helper at once, since going on would read past the end of a table
        // that is too short.
        ASSERT_NE(nullptr, table[i].step) << "the table ends early";
        EXPECT_EQ(expected[i].build, table[i].build);
        EXPECT_EQ(expected[i].step, table[i].step);
        EXPECT_EQ(expected[i].event, table[i].event);
    }
    // A row added to the real table but not to the expected one shows up here as a step that is
    // not null.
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
