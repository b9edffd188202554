// A model that does not support Windows domains leaves the domain an
// older release joined: Samba goes back to a workgroup, and the home
// folders that came with the domain are switched off.
#include "boot_int.h"
#include "step/step_int.h"
#include "vexa/join.h"
#include "vexa/migration.h"
#include "vexa/migration_boot.h"
#include "vexa/wins.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"

using namespace migration::internal;

namespace {

constexpr int kSettingsLockSeconds = 5;

bool DomainSupported()
{
    return VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "supportdomain", "yes", 0) != 0;
}

} // namespace

int MigrateCheckDomainConf(void)
{
    if (DomainSupported() || !IsDomainEnabled()) {
        MIGRATION_LOG("[%s] Skip removing domain config (is_support: %d, is_enabled: %d)", __func__,
                      VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "supportdomain", "yes", 0), IsDomainEnabled());
        return 0;
    }
    // The join code takes its own locks (lock_win, lock_smb) around the
    // leave; the Samba services keep running, as nothing has started them
    // yet at this boot event.
    char workgroup[] = "WorkGroup";
    char empty[] = "";
    VEXA_WIN_JOIN leave = {};
    leave.mode = VEXA_WIN_JOIN_WORKGROUP;
    leave.keepServices = 1;
    leave.szName = workgroup;
    leave.szUser = empty;
    leave.szPassword = empty;
    if (VEXAWinJoin1(&leave) < 0) {
        MIGRATION_LOG("Failed to clear domain info, errno=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        MIGRATION_LOG("[%s] %s to removing config of domain", __func__, "Failed");
        return -1;
    }
    if (VLIBWinsDomainJoinedSet(leave.mode) != 0) {
        MIGRATION_LOG("set domain config fail, errno=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, kSettingsLockSeconds) == 0) {
        VLIBCFileSetKeyValue(vlibc::kSystemSettings, "enableduserhome", "no", kBootKeyFormat);
        VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
    }
    MIGRATION_LOG("[%s] %s to removing config of domain", __func__, "Success");
    return 0;
}
