// updater: the upgrade tool of the KRM operating system.
#include <unistd.h>

#include "updt/boot.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"

namespace {

void ReadPlatformSwitches()
{
    gUpdtRun.isUsbBoot = VEXAManutilIsUsbBoot();
    gUpdtRun.isUbifs = VLIBCConfSupportUbifsVolume();
}

int SelectAndRunMode(const char *szProgramPath)
{
    if (gUpdtRun.isDiskCheck) {
        return UPDTRunDiskCheck();
    }
    if (gUpdtRun.isConfigUpdate) {
        return UPDTRunConfigUpdate();
    }
    return UPDTRunNormalUpdate(szProgramPath);
}

} // namespace

int main(int argc, char *argv[])
{
    UPDTRunStateReset();
    ReadPlatformSwitches();
    VLIBC_LOG("Start of the updater...");
    UPDTProgressSet(UPDT_STAGE_ANALYSIS, 0);
    UPDTLogRotate();
    UPDTLogWrite("Start of the update...");

    if (UPDTParseOptions(argc, argv) < 0) {
        return UPDT_EXIT_FAILURE;
    }
    if (gUpdtRun.isHelp) {
        UPDTPrintUsage();
        return UPDT_EXIT_OK;
    }
    gUpdtRun.isNetworkInstall = access("/initrd", F_OK) != 0 ? 1 : 0;

    return SelectAndRunMode(argc > 0 ? argv[0] : "");
}
