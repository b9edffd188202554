// The platform of a run, chosen once from the two switches read at its
// start; everything that differs between the platforms is in its table.
#include "install_int.h"
#include "run/run_int.h"

namespace updater::internal {

const PlatformOps *PlatformSelect(int isUsbBoot, int isUbifs)
{
    // The USB-boot switch wins: an x86 appliance may carry the UBI switch
    // too, and its boot images are still on the boot partition.
    if (isUsbBoot != 0) {
        return &gX86Platform;
    }
    return isUbifs != 0 ? &gUbiPlatform : &gRedBootPlatform;
}

void PlatformChoose(int isUsbBoot, int isUbifs)
{
    gRun.isUsbBoot = isUsbBoot;
    gRun.isUbifs = isUbifs;
    gRun.platform = PlatformSelect(isUsbBoot, isUbifs);
}

void ReleaseNothing() {}

} // namespace updater::internal
