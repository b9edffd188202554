// A VG path "/dev/vg%d" or an LV path "/dev/vg%d/<name>" into its parts.
#include <cstring>

#include "lvm_int.h"

// Splits a group or volume path into the group's number, path and name and the volume's name. The
// parts are checked first and gathered in a local record, so a refused path leaves pPathInfo
// untouched. A path without a volume gives an empty lvName.
int VEXALvmPathParse(const char *szPath, LVM_PATH_INFO *pPathInfo)
{
    if (!szPath || !pPathInfo) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::string_view path(szPath);
    // The search starts behind the prefix to pass over its own slashes: "/dev/vg1/data" is cut at
    // index 8.
    const std::size_t slash = path.find('/', std::strlen("/dev/vg"));
    const std::string vgPath(path.substr(0, slash));
    std::string_view lvName;
    if (slash != std::string_view::npos) {
        lvName = path.substr(slash + 1);
    }
    // The LV name is one plain name: nothing may climb out of the group.
    const bool lvOk =
        slash == std::string_view::npos ||
        (!lvName.empty() && lvName.find('/') == std::string_view::npos && lvName != "." && lvName != "..");
    // At most nine digits are let through, so the largest number, 999999999, fits the int that
    // atoi returns.
    if (!storage::internal::LvmIsVgPath(vgPath.c_str()) || !lvOk || vgPath.size() > std::strlen("/dev/vg") + 9) {
        VLIBC_LOG("Unsupported vg path: %s", szPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    LVM_PATH_INFO info{};
    info.vgNumber = std::atoi(vgPath.c_str() + std::strlen("/dev/vg"));
    const std::string lv(lvName);
    if (!vlibc::FormatInto(info.vgPath, sizeof(info.vgPath), "/dev/vg%d", info.vgNumber) ||
        !vlibc::FormatInto(info.vgName, sizeof(info.vgName), "vg%d", info.vgNumber) ||
        !vlibc::FormatInto(info.lvName, sizeof(info.lvName), "%s", lv.c_str())) {
        VLIBC_LOG("Unsupported vg path: %s", szPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    *pPathInfo = info;
    return 0;
}
