// Settings files the new release no longer reads: the old management
// utility's and the old place of the PHP settings.
#include <unistd.h>

#include <cerrno>

#include "step/step_int.h"
#include "vexa/migration.h"

namespace {

bool RemovedOrGone(const char *szPath)
{
    return unlink(szPath) == 0 || errno == ENOENT;
}

} // namespace

int UpdateUnlinkManUtil(void)
{
    constexpr const char *kManUtil = "/usr/vexa/etc/manutil.conf";
    int err = 0;
    if (!RemovedOrGone(kManUtil)) {
        MIGRATION_LOG("Failed to update [%s], errno=%m", kManUtil);
        err = -1;
    }
    MIGRATION_LOG("%s, err: %d", __func__, err);
    return err;
}

int UpdateUnlinkOldPHPConf(void)
{
    int err = 0;
    if (!RemovedOrGone("/usr/vexa/etc/php.ini")) {
        MIGRATION_LOG("Failed to remove /usr/vexa/etc/php.ini, errno=(%m)");
        err = -1;
    }
    MIGRATION_LOG("%s, err: %d", __func__, err);
    return err;
}
