// The modes whose work arrives with the configuration-update runner, the
// patch analysis and the boot-image stages. Until then a run in one of them
// says so and fails, so that nothing takes it for a finished update.
#include "updt/updater.h"
#include "vlibc/log.h"

int UPDTRunConfigUpdate(void)
{
    VLIBC_LOG("updater: the configuration update is not available in this build");
    return UPDT_EXIT_FAILURE;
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
