// Switching an array's remapping of bad sectors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "raid_int.h"

int VEXARaidBadSectorRemap(const char *szRaid, int on)
{
    int minor = 0;
    if (!storage::internal::RaidParseMdPath(szRaid, &minor)) {
        VLIBC_LOG("invalide path %s, errno=%m", szRaid ? szRaid : "(null)");
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    char attr[64];
    char command[96];
    const char *value = on ? "1\n" : "0\n";
    if (!vlibc::FormatInto(attr, sizeof(attr), "/sys/block/md%d/md/auto_remap", minor) ||
        !vlibc::FormatInto(command, sizeof(command), "echo %d > %s", on ? 1 : 0, attr)) {
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    // What "echo N > attribute" does, without a shell.
    const vlibc::UniqueFd fd(open(attr, O_WRONLY | O_TRUNC | O_CLOEXEC));
    const std::size_t len = std::strlen(value);
    if (!fd || write(fd.get(), value, len) != static_cast<ssize_t>(len)) {
        VLIBC_LOG("failed to %s, errno=0x%X", command, errno);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}
