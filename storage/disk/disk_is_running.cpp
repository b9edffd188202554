// Whether the SCSI layer reports a disk as running.
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/owner.h"

// Reads the kernel's sysfs state file for the disk and answers 1 when its text begins with
// "running"; a null path, one outside "/dev/" or an unreadable file gives 0, not an error.
int VEXADiskIsRunning(const char *szDevPath)
{
    if (!szDevPath || std::strncmp(szDevPath, "/dev/", 5) != 0) {
        return 0;
    }
    char statePath[256];
    if (!vlibc::FormatInto(statePath, sizeof(statePath), "/sys/block/%s/device/state", szDevPath + 5)) {
        return 0;
    }
    const vlibc::UniqueFile fp(std::fopen(statePath, "re"));
    char state[16] = "";
    if (!fp || !std::fgets(state, sizeof(state), fp.get())) {
        return 0;
    }
    return std::strncmp(state, "running", 7) == 0 ? 1 : 0;
}
