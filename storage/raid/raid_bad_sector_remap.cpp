// Switching an array's remapping of bad sectors.
#include <cerrno>

#include "raid_int.h"

// Writes "1" or "0" to the array's md/auto_remap attribute in sysfs, taking any nonzero value of
// the switch as on.
int VEXARaidBadSectorRemap(const char *szRaid, int on)
{
    int minor = 0;
    if (!storage::internal::RaidParseMdPath(szRaid, &minor)) {
        VLIBC_LOG("invalide path %s, errno=%m", szRaid ? szRaid : "(null)");
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    // This shell line is not run; it only words the log message when the direct write below fails.
    char command[96];
    if (!vlibc::FormatInto(command, sizeof(command), "echo %d > /sys/block/md%d/md/auto_remap", on ? 1 : 0, minor)) {
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    if (!storage::internal::RaidAttrWrite(minor, "auto_remap", on ? "1\n" : "0\n")) {
        VLIBC_LOG("failed to %s, errno=0x%X", command, errno);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}
