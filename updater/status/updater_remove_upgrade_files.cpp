// Removes what a failed update staged on the target volume for the next
// boot, so that the next boot does not install half an update.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "run/run_int.h"
#include "updt/status.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

void UPDTRemoveUpgradeFiles(void)
{
    char path[4096];
    for (const char *name :
         {"VexaUpgrade.tar", "VexaUpgrade.tar.gz", "VexaUpgradeIndexdb.tgz", "VexaUpgradeVexahdpackImg.tgz"}) {
        std::snprintf(path, sizeof(path), "%s/%s", updater::internal::gRun.szTargetVolume, name);
        struct stat st;
        if (lstat(path, &st) == 0 && unlink(path) != 0) {
            VLIBC_LOG("unlink %s fail [%m]", path);
        }
    }
    std::snprintf(path, sizeof(path), "%s/%s", updater::internal::gRun.szTargetVolume, "VexaUpgradePackages");
    struct stat st;
    // The step runs /bin/rm -rf itself, as the boot scripts do.
    if (lstat(path, &st) == 0 && VLIBCExec("/bin/rm", "-rf", path, nullptr, nullptr) != 0) {
        VLIBC_LOG("remove %s fail [%m]", path);
    }
}
