// The kind of a share name, from its spelling and the model.
#include <string_view>

#include "share_int.h"
#include "vlibc/conf.h"

namespace {

// A name with "@" is the system's own, unless the "@"s only wrap it.
bool ReservedByAt(std::string_view name)
{
    const size_t last = name.rfind('@');
    if (last == std::string_view::npos) {
        return false;
    }
    return !(name.front() == '@' && last == name.size() - 1);
}

} // namespace

int ShareNameTypeGet(const char *szName)
{
    if (!szName) {
        return VEXA_SHARE_NAME_NULL;
    }
    const std::string_view name(szName);
    if (name.starts_with("satashare")) {
        return VEXA_SHARE_NAME_SATA;
    }
    if (name.starts_with("usbshare")) {
        return VEXA_SHARE_NAME_USB;
    }
    if (VLIBCConfMaxdisksGet() == 0) {
        return VEXA_SHARE_NAME_NO_INTERNAL_DISKS;
    }
    for (std::string_view reserved : {"home", "printers", "global", "lost+found", ".", ".."}) {
        if (name == reserved) {
            return VEXA_SHARE_NAME_RESERVED;
        }
    }
    if (ReservedByAt(name)) {
        return VEXA_SHARE_NAME_RESERVED;
    }
    return VEXAShareIsSystemShare(szName) == 1 ? VEXA_SHARE_NAME_SYSTEM : VEXA_SHARE_NAME_ORDINARY;
}
