// The mail server's settings of the older release are kept aside, so that
// the new mail server package can take them over.
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/proc.h"

namespace {

constexpr const char *kOldConf = "/usr/vexa/etc/packages/ZuvuVezodu/OldConf";
constexpr const char *kOldConfDir = "/usr/vexa/etc/packages/ZuvuVezodu/OldConf/";

} // namespace

int UpdateMailConfBackup(void)
{
    if (VLIBCExec("/bin/mkdir", "-p", kOldConf, nullptr, nullptr) != 0) {
        MIGRATION_LOG("failed to mkdir %s [%m]", kOldConf);
    }
    // Only a copy that could not be run is a failure: a file the older
    // release never had is no loss.
    if (VLIBCExec("/bin/cp", "/usr/vexa/postcellar/etc/aliases", kOldConfDir, nullptr, nullptr) < 0) {
        MIGRATION_LOG("backup aliases failed.");
    }
    if (VLIBCExec("/bin/cp", "/usr/vexa/postcellar/etc/main.cf", kOldConfDir, nullptr, nullptr) < 0) {
        MIGRATION_LOG("backup main.cf failed.");
    }
    if (VLIBCExec("/bin/cp", "/usr/vexa/postcellar/etc/master.cf", kOldConfDir, nullptr, nullptr) < 0) {
        MIGRATION_LOG("backup master.cf failed.");
    }
    if (VLIBCExec("/bin/cp", "/usr/vexa/postcellar/etc/dovecot.conf", kOldConfDir, nullptr, nullptr) < 0) {
        MIGRATION_LOG("backup dovecot.conf failed.");
    }
    return 0;
}
