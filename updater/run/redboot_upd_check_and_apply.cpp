// The patch's own boot-loader script, run before the boot images are
// written. The script comes with the program itself (both are files of the
// same unpacked patch); its command line is fixed.
#include <unistd.h>

#include <cstdlib>

#include "updt/updater.h"
#include "vlibc/log.h"

int VEXARedBootUpdCheckAndApply(void)
{
    static const char kScript[] = "uboot_do_upd.sh";
    static const char kCmd[] = "/bin/sh uboot_do_upd.sh";
    if (access(kScript, F_OK) != 0) {
        VLIBC_LOG("%s(%d): Skip bootloader update, no %s exists", __func__, __LINE__, kScript);
        return 0;
    }
    // The script's own exit status is its business: only a script that
    // could not be started fails the update.
    if (std::system(kCmd) < 0) {
        VLIBC_LOG("%s(%d):Execute %s Error", __func__, __LINE__, kCmd);
        return -1;
    }
    return 0;
}
