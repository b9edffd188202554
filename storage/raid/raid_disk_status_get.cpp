// The state of one member from its sysfs entry, and the first line of a
// sysfs attribute.
#include <cstring>

#include "raid_int.h"

namespace {

// Lines of the attributes are short words; 31 characters and the newline.
constexpr int kLineBytes = 32;

} // namespace

int VEXARaidSysfsLineRead(const char *szFile, char *buf)
{
    if (!szFile || !buf) {
        VLIBC_LOG_DEBUG("parameter error");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::UniqueFile fp(std::fopen(szFile, "re"));
    if (!fp) {
        VLIBC_LOG_DEBUG("Failed to fopen %s, errno=%m", szFile);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (!std::fgets(buf, kLineBytes, fp.get())) {
        VLIBC_LOG_DEBUG("Failed to fgets %s, errno=%m", szFile);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return 0;
}

int VEXARaidDiskStatusGet(const char *szDir, int *pStatus)
{
    if (!szDir || !pStatus) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char path[512];
    char state[kLineBytes] = "";
    if (!vlibc::FormatInto(path, sizeof(path), "%s/state", szDir) || VEXARaidSysfsLineRead(path, state) != 0) {
        VLIBC_LOG_DEBUG("Failed to get status from %s, errno=0X%X", path, VLIBCErrorCodeGet());
        return -1;
    }
    if (std::strstr(state, "faulty")) {
        *pStatus = RAID_DISK_FAULTY;
    } else if (std::strstr(state, "error")) {
        *pStatus = RAID_DISK_ERROR;
    } else if (std::strstr(state, "in_sync")) {
        *pStatus = RAID_DISK_IN_SYNC;
    } else if (std::strstr(state, "spare")) {
        char slot[kLineBytes] = "";
        if (!vlibc::FormatInto(path, sizeof(path), "%s/slot", szDir) || VEXARaidSysfsLineRead(path, slot) != 0) {
            VLIBC_LOG_DEBUG("Failed to get status from %s, errno=0X%X", path, VLIBCErrorCodeGet());
            return -1;
        }
        // A spare that holds a slot is being rebuilt into it.
        *pStatus = std::strstr(slot, "none") ? RAID_DISK_HOT_SPARE : RAID_DISK_REBUILDING;
    } else {
        *pStatus = RAID_DISK_IN_SYNC;
    }
    return 0;
}
