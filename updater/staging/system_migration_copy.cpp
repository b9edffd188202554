// The new system's boot files copied onto the installed root partition,
// where a system migration to other disks finds them.
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cstdio>

#include "install/install_int.h"
#include "run/run_int.h"
#include "staging_int.h"
#include "status/status_int.h"
#include "updt/boot.h"
#include "updt/staging.h"
#include "updt/status.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace updater::internal {
namespace {

// Room on the root for the files: false only when it is known to be short.
bool RoomFor(const char *names, int count)
{
    struct statfs fs;
    if (statfs(UPDT_MIGRATION_ROOT, &fs) != 0) {
        VLIBC_LOG("failed to statfs %s", UPDT_MIGRATION_ROOT);
        return false;
    }
    long long room = static_cast<long long>(fs.f_bsize) * static_cast<long long>(fs.f_bavail);
    for (int i = 0; i < count; ++i) {
        const std::string file = PatchPath(names + i * VEXA_SYSTEM_PATCH_NAME_SIZE);
        struct stat st;
        if (stat(file.c_str(), &st) != 0) {
            VLIBC_LOG("can't stat file %s", file.c_str());
            return true;
        }
        room -= static_cast<long long>(st.st_blocks) * 512;
    }
    if (room < 0) {
        VLIBC_LOG("not enough space.");
        return false;
    }
    return true;
}

} // namespace

void SystemMigrationCopy()
{
    char names[1024];
    int count = 0;
    if (VEXASystemPatchFileGet(names, sizeof(names), &count) != 0) {
        VLIBC_LOG("fail to get system patch file names");
        return;
    }
    // Every way out of the copy leaves the installed root unmounted.
    const TmpRootUnmount unmountOnReturn;
    if (gRun.platform->MountInstalledRoot() != 0) {
        return;
    }
    if (!RoomFor(names, count)) {
        VLIBC_LOG("not enough space for backup vexa image.");
        return;
    }

    char folder[256];
    std::snprintf(folder, sizeof(folder), "%s%s", UPDT_MIGRATION_ROOT, UPDT_MIGRATION_DIR);
    // The steps run /bin/rm -rf, /bin/mkdir -p and /bin/cp -f themselves, as the boot scripts do.
    int ret = VLIBCExec("/bin/rm", "-rf", folder, nullptr, nullptr);
    if (ret != 0) {
        VLIBC_LOG("fail to clear vexa boot folder (%s). WEXITSTATUS()=%d", folder, ret);
    }
    ret = VLIBCExec("/bin/mkdir", "-p", folder, nullptr, nullptr);
    struct stat st;
    if (ret != 0 && !(stat(folder, &st) == 0 && S_ISDIR(st.st_mode))) {
        VLIBC_LOG("fail to create vexa boot folder (%s). WEXITSTATUS()=%d", folder, ret);
        VLIBC_LOG("fail to make vexa boot folder (%s).", folder);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::string file = PatchPath(names + i * VEXA_SYSTEM_PATCH_NAME_SIZE);
        ret = VLIBCExec("/bin/cp", "-f", file.c_str(), folder, nullptr);
        if (ret != 0) {
            VLIBC_LOG("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d", file.c_str(), folder, ret);
            VLIBC_LOG("fail to back up image to %s", folder);
            return;
        }
    }
    VLIBC_LOG("successfully backup image for System Migration in path (%s).", folder);
}

} // namespace updater::internal
