// Reads the installed images back against the boot partition's list.
#include "install/install_int.h"
#include "vlibc/log.h"

using namespace updater::internal;

int VEXABootVerifyPatch(void)
{
    if (VEXAChecksumVerify(VEXA_BOOT_MOUNT_POINT) != 0) {
        VLIBC_LOG_FN("fail to copy checksum file.");
        return -1;
    }
    return 0;
}
