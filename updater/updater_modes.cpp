// The three modes of a run. The disk check and the normal update arrive with
// the patch analysis and the boot-image stages; until then a run in one of
// them says so and fails, so that nothing takes it for a finished update.
#include "updt/config_update.h"
#include "updt/updater.h"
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
    VLIBC_LOG("updater: the disk check is not available in this build");
    return UPDT_EXIT_FAILURE;
}

int UPDTRunNormalUpdate(const char *szProgramPath)
{
    if (UPDTUpdateDirFromProgramPath(szProgramPath) < 0) {
        return UPDT_EXIT_CHDIR;
    }
    VLIBC_LOG("updater: the normal update is not available in this build");
    return UPDT_EXIT_FAILURE;
}
