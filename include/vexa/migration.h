// The configuration migration steps: each converts one area of the
// appliance's configuration from an older release's layout to the new one.
// A step takes no argument and returns 0 (converted, or nothing to convert)
// or -1 (a conversion failed); steps must stand being run again.
#pragma once

extern "C" {

int MigrateSetConfigureToNo(void);
int MigrateCheckInfoMaxLanPort(void);
int MigrateCheckDomainConf(void);
int MigrateCheckWifiConf(void);
int MigrateCheckSataDeepSleepConf(void);
int MigrateRemoveSmbMaxProtocol(void);
int MigrateCheckSmbRegisterNic(void);
int MigrateTruncateDpkgStatus(void);
int UpdateUnlinkManUtil(void);
int UpdateUnlinkOldPHPConf(void);
int UpdateCrondConf(void);
int UpdateTimeZone(void);
int UpdateSslInterCert(void);
int UpdateBkpConfFolders(void);
int UpdateApacheAltPortConf(void);
int UpdateEventPassCrypted(void);
int UpdateSmbPasswdSystemUsers(void);
int UpdatePackageRcScripts(void);
int UpdateEventPassReencrypt(void);
int UpdateSmsPassReencrypt(void);
int UpdateSnmpdConf(void);
int UpdateRecycleBinConf(void);
int UpdateMailConfBackup(void);
int UpdateDomainDns(void);
int UpdateDDNSConfHeartbeat(void);
int UpdateNtpConf(void);
int UpdateSmartTestSchedule(void);
int UpdateGuestNetBridge(void);
int UpdateNsswitchConf(void);
int UpdatePoweroffSchedule(void);
int UpdateTftpFirewallService(void);
int UpdateRemoveSmbMaxProtocol(void);
int UpdateBackupSchedToTask(void);
int UpdateBackupSchedCommands(void);
int UpdateLogToText(void);
int UpdateHostnameFile(void);
int UpdateAutoUpdateSchedule(void);
int UpdateDDNSConfDNSPod(void);
int UpdateSmsProviderConf(void);
int UpdateShareArchiveMeta(void);
int UpdateWarningPercentKeys(void);
int UpdateIpsecLayout(void);
int UpdateOpenVpnClientConf(void);
int UpdateNfsV4Enable(void);
int UpdateDDNSConfPasswd(void);
int UpdateRenameCmsAccount(void);
int UpdateShareDBFromSmbConf(void);
int UpdateHttpdLayout(void);
int UpdatePhpConfD(void);
int UpdateIscsiTargetPasswd(void);
int UpdatePostgresUser(void);
int UpdateMysqlUser(void);
int UpdateSyslogConf(void);
int UpdateLunBkpDestType(void);
int UpdateUserVhostPhpDirectives(void);
int UpdateSmartLogSerial(void);
int UpdateBackupConfConvert(void);
int UpdateProfileLocale(void);
int UpdateHttpNobodyUsers(void);
int UpdateIptablesScript(void);
int UpdateWirelessConf(void);
int UpdateLockRootPassword(void);
int UpdateIndexFolderConf(void);
int UpdatePort412Conflict(void);
int UpdatePgsqlDump(void);
}
