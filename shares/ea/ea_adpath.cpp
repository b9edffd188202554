// The AppleDouble companion of a file: "._" before its name.
#include <cstring>
#include <string_view>

#include "ea_int.h"

namespace {

// The longest name whose companion ("._" and the name) is still a name
// the file systems take.
constexpr std::size_t kAdNameMax = 253;

} // namespace

int VEXAEAAdPath(const char *szPath, char *szBuf, int cbBuf)
{
    if (!szPath || !szBuf || cbBuf <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::string_view given(szPath);
    const std::size_t givenSlash = given.rfind('/');
    if (given.size() - (givenSlash == std::string_view::npos ? 0 : givenSlash + 1) > kAdNameMax) {
        VLIBC_ERR(VEXA_ERR_EA_TOO_LONG);
        return -1;
    }
    const std::string copy = shares::internal::EaPathCopy(szPath);
    const std::size_t slash = copy.rfind('/');
    const std::string result =
        slash == std::string::npos ? "._" + copy : copy.substr(0, slash) + "/._" + copy.substr(slash + 1);
    // A cut companion path would name another file: it is refused.
    if (result.size() + 1 > static_cast<std::size_t>(cbBuf)) {
        VLIBC_ERR(VEXA_ERR_EA_TOO_LONG);
        return -1;
    }
    std::memcpy(szBuf, result.c_str(), result.size() + 1);
    return 0;
}
