// One member from its sysfs entry "/sys/block/mdN/md/dev-<name>".
#include <cstdlib>
#include <cstring>

#include "raid_int.h"

namespace {

// The slot attribute: "none" for a spare without one, else a number.
bool ReadSlot(const char *szDir, int *pSlot)
{
    char path[512];
    if (!vlibc::FormatInto(path, sizeof(path), "%s/slot", szDir)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    const vlibc::UniqueFile fp(std::fopen(path, "re"));
    if (!fp) {
        VLIBC_LOG_DEBUG("failed to fopen %s, errno=%m", path);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return false;
    }
    char line[64] = "";
    if (!std::fgets(line, sizeof(line), fp.get())) {
        VLIBC_LOG_DEBUG("Failed get disk slot, errno=%m");
        VLIBC_ERR(VLIBC_ERR_READ);
        return false;
    }
    // The newline has to go first, or the comparison with "none" would not match.
    line[std::strcspn(line, "\n")] = '\0';
    *pSlot = std::strcmp(line, "none") == 0 ? -1 : static_cast<int>(std::strtol(line, nullptr, 10));
    return true;
}

} // namespace

// Fills a zeroed record with path, state and slot, and hands it over only when all three are
// known. On failure the record is freed by its owner object and the caller's pointer stays
// unchanged. After success the caller owns the record, which VEXARaidDiskListFree can release,
// alone or in a list.
int VEXARaidDiskCreate(const char *szDir, RAID_DISK **ppDisk)
{
    if (!szDir || !ppDisk) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::UniqueMalloc<RAID_DISK> disk(static_cast<RAID_DISK *>(std::calloc(1, sizeof(RAID_DISK))));
    if (!disk) {
        VLIBC_LOG_DEBUG("Failed to calloc, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The device name follows "dev-": "/sys/block/md2/md/dev-sdb5" yields "sdb5" and so the path
    // /dev/sdb5.
    const char *name = std::strstr(szDir, "dev-");
    if (!name) {
        VLIBC_LOG_DEBUG("Failed to strstr %s, errno=%m", szDir);
        VLIBC_ERR(VEXA_ERR_RAID_BAD_MEMBER_DIR);
        VLIBC_LOG_DEBUG("Failed to get path from %s ,errno=0X%X", szDir, VLIBCErrorCodeGet());
        return -1;
    }
    // A name too long for the field is cut, as the kernel's names never are.
    std::snprintf(disk.get()->path, sizeof(disk.get()->path), "/dev/%s", name + 4);
    // The state needs its own step because it may itself depend on the slot, which tells an idle
    // spare from one being rebuilt.
    if (VEXARaidDiskStatusGet(szDir, &disk.get()->status) != 0) {
        VLIBC_LOG_DEBUG("Failed to get status from %s, errno=0X%X", szDir, VLIBCErrorCodeGet());
        return -1;
    }
    // A member without a slot is still a valid record and carries -1; only an unreadable attribute
    // fails.
    if (!ReadSlot(szDir, &disk.get()->slot)) {
        VLIBC_LOG_DEBUG("Failed to get slot of %s, errno=0X%X", szDir, VLIBCErrorCodeGet());
        return -1;
    }
    *ppDisk = disk.release();
    return 0;
}
