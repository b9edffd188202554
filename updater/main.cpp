// updater: the upgrade tool of the KRM operating system.
#include <unistd.h>

#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/boot.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"

namespace {

using namespace updater::internal;

// With both flags set the disk check wins; the normal update runs only when neither is.
int SelectAndRunMode(const char *szProgramPath)
{
    if (gRun.isDiskCheck) {
        return RunDiskCheck();
    }
    if (gRun.isConfigUpdate) {
        return RunConfigUpdate();
    }
    return RunNormalUpdate(szProgramPath);
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes first because it zeroes the whole run state and would wipe whatever option parsing had
    // stored.
    RunStateReset();
    PlatformChoose(VEXAManutilIsUsbBoot(), VLIBCConfSupportUbifsVolume());
    VLIBC_LOG("Start of the updater...");
    UPDTProgressSet(UPDT_STAGE_ANALYSIS, 0);
    UPDTLogRotate();
    UPDTLogWrite("Start of the update...");

    if (ParseOptions(argc, argv) < 0) {
        return UPDT_EXIT_FAILURE;
    }
    if (gRun.isHelp) {
        PrintUsage();
        return UPDT_EXIT_OK;
    }
    // Set before a mode is chosen, since the disk check refuses to run while this is 0.
    gRun.isNetworkInstall = access("/initrd", F_OK) != 0 ? 1 : 0;

    return SelectAndRunMode(argc > 0 ? argv[0] : "");
}
