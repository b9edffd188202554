// What the disk functions share: device names, the expansion-unit position
// of a disk, and the settings key of the swap disks with its list form.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace storage::internal {

// The name of a device path: what follows "/dev/", or the text itself.
inline const char *DiskNameOf(const char *path)
{
    return std::strncmp(path, "/dev/", 5) == 0 ? path + 5 : path;
}

// The last component of a path.
inline const char *LastComponent(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A system device: the md array where RAID is supported, else the given
// partition of the first disk ("/dev/sda1").
int SystemDevicePathGet(char *szPath, int cbPath, const char *szRaidDevice, int iPartition);

// The position of a two-letter expansion-unit disk in its unit's device
// list, from 0; -1 when the unit cannot tell.
int DiskEunitPosition(const char *szDevPath);

inline constexpr const char *kSwapDisksKey = "swap_disks";
inline constexpr const char *kSwapDisksCopy = "/tmp/swap_disks";

// The disk numbers of a "swap_disks" value, split at spaces.
inline std::vector<std::string> SwapDiskItems(std::string_view value)
{
    std::vector<std::string> items;
    while (!value.empty()) {
        const std::size_t space = value.find(' ');
        const std::string_view item = value.substr(0, space);
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (space == std::string_view::npos) {
            break;
        }
        value.remove_prefix(space + 1);
    }
    return items;
}

} // namespace storage::internal
