// Wiping the md superblock of every disk partition that carries one array.
#include <cstring>
#include <string>

#include "raid_int.h"

// Goes through the kernel's partition table listing and zeroes the md superblock of each "sd"
// device whose UUID equals the given one. The first failed wipe ends the walk with -1, and devices
// wiped before it stay wiped.
int VEXARaidCleanSuperblock(const char *szUuid, const RAID_INFO *pInfo)
{
    if (!szUuid || !pInfo) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The partitions of the "sd" disks, as "grep sd /proc/partitions" lists them.
    const vlibc::UniqueFile fp(std::fopen("/proc/partitions", "re"));
    if (!fp) {
        VLIBC_LOG("Failed to do '%s'", "/bin/grep sd /proc/partitions");
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), fp.get())) {
        line[std::strcspn(line, "\n")] = '\0';
        // The name is the last column, so the rest of the line from "sd" on is the device: a line
        // ending in "sdb5" gives /dev/sdb5.
        const char *name = std::strstr(line, "sd");
        if (!name) {
            continue;
        }
        const std::string device = std::string("/dev/") + name;
        RAID_SUPERBLOCK superblock{};
        // A device without a readable superblock is passed over, not treated as a failure.
        if (VEXARaidSuperblockGet(device.c_str(), &superblock) != 1 || std::strcmp(superblock.uuid, szUuid) != 0) {
            continue;
        }
        if (VEXARaidSuperblockZero(device.c_str()) != 0) {
            VLIBC_LOG("Failed to clean suerblock of '%s'", device.c_str());
            return -1;
        }
        VLIBC_LOG("[Info] Clean RAID superblock on '%s'", device.c_str());
    }
    return 0;
}
