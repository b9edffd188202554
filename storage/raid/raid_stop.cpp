// Stopping an array, and wiping the md superblock of a device.
#include <string>
#include <vector>

#include "raid_int.h"

// Both calls here build an mdadm command line and hand it to RaidToolRun: one stops a running
// array, the other erases the md superblock of a single device. They return 0 only when the tool
// reports success.
int VEXARaidStop(const char *szRaid)
{
    if (!szRaid) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kMdadm, "-S", szRaid};
    if (!storage::internal::RaidToolRun(argv).Ok()) {
        VLIBC_LOG("Failed to mdadm stop '%s'", szRaid);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}

// Takes a member device, not the array path; with its superblock gone, the device no longer
// identifies itself as part of an array.
int VEXARaidSuperblockZero(const char *szDevice)
{
    if (!szDevice) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kMdadm, "--zero-superblock", szDevice};
    if (!storage::internal::RaidToolRun(argv).Ok()) {
        VLIBC_LOG("Failed to zero RAID superblock '%s'", szDevice);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
