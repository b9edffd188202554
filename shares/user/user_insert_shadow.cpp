// A shadow line as the shadow cache keeps it: without its password.
#include <cstdint>
#include <string>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Every account the cache serves ages the same way whatever its source line
// says: the longest a password lives and the days of warning before it ends.
constexpr int kMaximumDays = 99999;
constexpr int kWarningDays = 7;

} // namespace

int VEXAUserInsertShadow(VLIBC_BDB *pdbShadow, const char *szKey, int cbKey, const char *szLine, int cbLine)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbShadow, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    const vlibc::UniqueMalloc<VEXA_USER_SHADOW> unpacked(VEXAUserUnpackShadow(szLine));
    const VEXA_USER_SHADOW *shadow = unpacked.get();
    if (!shadow) {
        VLIBC_LOG("VEXAUserUnpackShadow for %s failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return 0;
    }
    // The password is left out, the maximum and the warning are the cache's
    // own, inactivity and the reserved field are not kept; a negative expiry
    // is "never", an empty field.
    std::string out = shadow->name;
    out += "::" + std::to_string(static_cast<uint32_t>(shadow->lastChange)) + ":" + std::to_string(shadow->minimum) +
           ":" + std::to_string(kMaximumDays) + ":" + std::to_string(kWarningDays) + "::";
    if (shadow->expiry >= 0) {
        out += std::to_string(shadow->expiry);
    }
    out += ":";
    if (VLIBCBdbSet(pdbShadow, szKey, static_cast<size_t>(cbKey), out.c_str(), out.size() + 1) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}
