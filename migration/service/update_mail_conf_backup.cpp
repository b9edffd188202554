// The mail server's settings of the older release are kept aside, so that
// the new mail server package can take them over.
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/error_state.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"

namespace {

constexpr const char *kOldConf = "/usr/vexa/etc/packages/ZuvuVezodu/OldConf";
constexpr const char *kOldConfDir = "/usr/vexa/etc/packages/ZuvuVezodu/OldConf/";

// A file the older release never had is no loss; one that is there but
// could not be kept is.
bool KeptOrMissing(const char *szFile)
{
    return vlibc::CopyFile(szFile, kOldConfDir, vlibc::CopyMode::Plain, VLIBC_HERE) == 0 ||
           VLIBCErrorCodeGet() == VLIBC_ERR_NO_SOURCE;
}

} // namespace

int UpdateMailConfBackup(void)
{
    if (vlibc::MakeDirs(kOldConf, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to mkdir %s [%m]", kOldConf);
    }
    if (!KeptOrMissing("/usr/vexa/postcellar/etc/aliases")) {
        MIGRATION_LOG("backup aliases failed.");
    }
    if (!KeptOrMissing("/usr/vexa/postcellar/etc/main.cf")) {
        MIGRATION_LOG("backup main.cf failed.");
    }
    if (!KeptOrMissing("/usr/vexa/postcellar/etc/master.cf")) {
        MIGRATION_LOG("backup master.cf failed.");
    }
    if (!KeptOrMissing("/usr/vexa/postcellar/etc/dovecot.conf")) {
        MIGRATION_LOG("backup dovecot.conf failed.");
    }
    return 0;
}
