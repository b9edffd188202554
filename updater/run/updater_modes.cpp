// Two modes of a run: the configuration update and the disk check. The
// normal update has a file of its own.
#include <cstring>

#include "updt/analysis.h"
#include "updt/config_update.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vexa/disk.h"
#include "vlibc/log.h"

int UPDTRunConfigUpdate(void)
{
    CONFIG_UPDATE_INFO info;
    if (ConfigUpdateGetOrigInfo(gUpdtRun.szVersionFile, gUpdtRun.szEvent, &info) < 0) {
        return UPDT_EXIT_FAILURE;
    }
    // Both tables always run: a failing version step must not keep the
    // boot event's own steps from running.
    const uint32_t build = static_cast<uint32_t>(info.build);
    const int versionSteps = ConfigUpdateRunSteps(build, info.event, gConfigUpdateVersionSteps);
    const int bootSteps = ConfigUpdateRunSteps(build, info.event, gConfigUpdateBootSteps);
    return versionSteps < 0 || bootSteps < 0 ? UPDT_EXIT_FAILURE : UPDT_EXIT_OK;
}

int UPDTRunDiskCheck(void)
{
    if (!gUpdtRun.isNetworkInstall) {
        VLIBC_LOG("Bad parameters: is network install: %d", gUpdtRun.isNetworkInstall);
        return UPDT_EXIT_FAILURE;
    }
    if (gUpdtRun.isUbifs) {
        if (UPDTMountUbifsVolume("ubi0:rootfs", SZ_UPDT_TMP_ROOT) != 0) {
            VLIBC_LOG("Fail to mount ubifs root on [%s]", SZ_UPDT_TMP_ROOT);
            return UPDT_EXIT_MOUNT_ROOT;
        }
    } else {
        char szDevPath[32];
        if (VEXADiskSysDevicePathGet(szDevPath, sizeof(szDevPath)) != 0 || UPDTMountRootPartition(szDevPath) != 0) {
            VLIBC_LOG("fail to mount root partition at %s", SZ_UPDT_TMP_ROOT);
            return UPDT_EXIT_MOUNT_ROOT;
        }
    }
    // A disk whose installed version cannot be read takes any patch: it is
    // being installed afresh.
    UPDT_SYS_VERSION sys;
    UPDT_PATCH_VERSION patch;
    std::memset(&sys, 0, sizeof(sys));
    std::memset(&patch, 0, sizeof(patch));
    int code = 0;
    int result = UPDT_EXIT_OK;
    if (UPDTGetSysVersionInfo(SZ_UPDT_TMP_ROOT, &sys, &code) == 0 &&
        (UPDTGetPatchVersionInfo(gUpdtRun.szDiskCheckDir, &patch, &code) != 0 ||
         UPDTCheckVersion(&sys, &patch, 1, 1, &code) != 0)) {
        result = code;
    }
    UPDTUmount(SZ_UPDT_TMP_ROOT);
    return result;
}
