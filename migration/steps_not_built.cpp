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

VEXA_STEP_NOT_BUILT(UpdatePackageRcScripts)
VEXA_STEP_NOT_BUILT(UpdateSnmpdConf)
VEXA_STEP_NOT_BUILT(UpdateMailConfBackup)
VEXA_STEP_NOT_BUILT(UpdateDDNSConfHeartbeat)
VEXA_STEP_NOT_BUILT(UpdateNtpConf)
VEXA_STEP_NOT_BUILT(UpdateTftpFirewallService)
VEXA_STEP_NOT_BUILT(UpdateDDNSConfDNSPod)
VEXA_STEP_NOT_BUILT(UpdateSmsProviderConf)
VEXA_STEP_NOT_BUILT(UpdateWarningPercentKeys)
VEXA_STEP_NOT_BUILT(UpdateIpsecLayout)
VEXA_STEP_NOT_BUILT(UpdateOpenVpnClientConf)
VEXA_STEP_NOT_BUILT(UpdateSyslogConf)
VEXA_STEP_NOT_BUILT(UpdateSmartLogSerial)
VEXA_STEP_NOT_BUILT(UpdateProfileLocale)
VEXA_STEP_NOT_BUILT(UpdateIndexFolderConf)
VEXA_STEP_NOT_BUILT(UpdatePort412Conflict)
VEXA_STEP_NOT_BUILT(UpdatePgsqlDump)
