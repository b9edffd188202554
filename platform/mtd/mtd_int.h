// What the flash calls share: telling the appliance's MTD devices from
// anything else.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform::internal {

// The character-device major of the MTD subsystem.
inline constexpr unsigned kMtdMajor = 90;

inline bool IsMtdDevice(const struct stat &st)
{
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == kMtdMajor;
}

} // namespace platform::internal
