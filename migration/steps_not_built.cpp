// Migration steps that this build does not carry yet. Each one says so in
// the system log and fails, so that the runner reports the update as not
// complete instead of taking a missing conversion for a done one. A step
// leaves this file when its real conversion is built.
#include "vexa/migration.h"
#include "vlibc/log.h"

#define VEXA_STEP_NOT_BUILT(name)                                                    \
    int name(void)                                                                   \
    {                                                                                \
        VLIBC_LOG("%s: this migration step is not available in this build", #name); \
        return -1;                                                                   \
    }

VEXA_STEP_NOT_BUILT(MigrateCheckDomainConf)
VEXA_STEP_NOT_BUILT(UpdateBkpConfFolders)
VEXA_STEP_NOT_BUILT(UpdateEventPassCrypted)
VEXA_STEP_NOT_BUILT(UpdateSmbPasswdSystemUsers)
VEXA_STEP_NOT_BUILT(UpdateEventPassReencrypt)
VEXA_STEP_NOT_BUILT(UpdateSmsPassReencrypt)
VEXA_STEP_NOT_BUILT(UpdateRecycleBinConf)
VEXA_STEP_NOT_BUILT(UpdateDomainDns)
VEXA_STEP_NOT_BUILT(UpdateSmartTestSchedule)
VEXA_STEP_NOT_BUILT(UpdateGuestNetBridge)
VEXA_STEP_NOT_BUILT(UpdateNsswitchConf)
VEXA_STEP_NOT_BUILT(UpdatePoweroffSchedule)
VEXA_STEP_NOT_BUILT(UpdateBackupSchedToTask)
VEXA_STEP_NOT_BUILT(UpdateBackupSchedCommands)
VEXA_STEP_NOT_BUILT(UpdateHostnameFile)
VEXA_STEP_NOT_BUILT(UpdateAutoUpdateSchedule)
VEXA_STEP_NOT_BUILT(UpdateShareArchiveMeta)
VEXA_STEP_NOT_BUILT(UpdateNfsV4Enable)
VEXA_STEP_NOT_BUILT(UpdateDDNSConfPasswd)
VEXA_STEP_NOT_BUILT(UpdateRenameCmsAccount)
VEXA_STEP_NOT_BUILT(UpdateShareDBFromSmbConf)
VEXA_STEP_NOT_BUILT(UpdateIscsiTargetPasswd)
VEXA_STEP_NOT_BUILT(UpdatePostgresUser)
VEXA_STEP_NOT_BUILT(UpdateMysqlUser)
VEXA_STEP_NOT_BUILT(UpdateLunBkpDestType)
VEXA_STEP_NOT_BUILT(UpdateBackupConfConvert)
VEXA_STEP_NOT_BUILT(UpdateHttpNobodyUsers)
VEXA_STEP_NOT_BUILT(UpdateIptablesScript)
VEXA_STEP_NOT_BUILT(UpdateWirelessConf)
VEXA_STEP_NOT_BUILT(UpdateLockRootPassword)
