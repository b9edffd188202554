// Two modes of a run: the configuration update and the disk check. The
// normal update has a file of its own.
#include <cstring>

#include "install/install_int.h"
#include "run_int.h"
#include "status/status_int.h"
#include "updt/analysis.h"
#include "updt/config_update.h"
#include "updt/updater.h"
#include "vlibc/log.h"

namespace updater::internal {

int RunConfigUpdate()
{
    CONFIG_UPDATE_INFO info;
    if (ConfigUpdateGetOrigInfo(gRun.szVersionFile, gRun.szEvent, &info) < 0) {
        return UPDT_EXIT_FAILURE;
    }
    // Both tables always run: a failing version step must not keep the
    // boot event's own steps from running.
    const uint32_t build = static_cast<uint32_t>(info.build);
    const int versionSteps = ConfigUpdateRunSteps(build, info.event, gConfigUpdateVersionSteps);
    const int bootSteps = ConfigUpdateRunSteps(build, info.event, gConfigUpdateBootSteps);
    return versionSteps < 0 || bootSteps < 0 ? UPDT_EXIT_FAILURE : UPDT_EXIT_OK;
}

int RunDiskCheck()
{
    if (!gRun.isNetworkInstall) {
        VLIBC_LOG("Bad parameters: is network install: %d", gRun.isNetworkInstall);
        return UPDT_EXIT_FAILURE;
    }
    if (gRun.platform->MountInstalledRoot() != 0) {
        return UPDT_EXIT_MOUNT_ROOT;
    }
    const TmpRootUnmount unmountOnReturn;
    // A disk whose installed version cannot be read takes any patch: it is
    // being installed afresh.
    UPDT_SYS_VERSION sys;
    UPDT_PATCH_VERSION patch;
    std::memset(&sys, 0, sizeof(sys));
    std::memset(&patch, 0, sizeof(patch));
    int code = 0;
    if (UPDTGetSysVersionInfo(SZ_UPDT_TMP_ROOT, &sys, &code) == 0 &&
        (UPDTGetPatchVersionInfo(gRun.szDiskCheckDir, &patch, &code) != 0 ||
         UPDTCheckVersion(&sys, &patch, 1, 1, &code) != 0)) {
        return code;
    }
    return UPDT_EXIT_OK;
}

} // namespace updater::internal
