// What the swap-disk functions share: the settings key and its list form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa_storage {

inline constexpr const char *kSettingsFile = "/etc/vexainfo.conf";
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

} // namespace vexa_storage
