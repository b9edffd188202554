// Whether a disk hangs on the SoC's own SATA controller.
#include <glob.h>

#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXADiskIsMvSocDriver(const char *szDevPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);

    char pattern[256];
    if (!vlibc::FormatInto(pattern, sizeof(pattern), "/sys/block/%s/device/../../scsi_host/host*/proc_name",
                           storage::internal::LastComponent(szDevPath))) {
        return -1;
    }
    glob_t found{};
    // What glob allocates is released on every return, also after a failed glob.
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    if (glob(pattern, 0, nullptr, &found) != 0) {
        VLIBC_LOG("Can't get sata chip name from pattern %s", pattern);
        return -1;
    }
    int ret = 0;
    for (size_t i = 0; i < found.gl_pathc && ret == 0; ++i) {
        const vlibc::UniqueFile fp(std::fopen(found.gl_pathv[i], "re"));
        if (!fp) {
            VLIBC_LOG("can't open %s", found.gl_pathv[i]);
            continue;
        }
        char name[16] = "";
        const size_t n = std::fread(name, 1, 15, fp.get());
        // "mvSata\n" over what was read, at most its 8 bytes with the NUL.
        if (n > 0 && std::strncmp(name, "mvSata\n", n < 8 ? n : 8) == 0) {
            ret = 1;
        }
    }
    return ret;
}
