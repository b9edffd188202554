// A shadow line as the shadow cache keeps it: without its password.
#include <string>
#include <string_view>
#include <vector>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// A field of days as the source has it: empty stays empty, so that a
// reader applies the same default to the cache as to the source; a number
// is written as the source's line reads.
void AppendDays(std::string &out, std::string_view field, int32_t value)
{
    if (!field.empty()) {
        out += std::to_string(value);
    }
    out += ':';
}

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
    // Only the password is left out. Ageing, warning, inactivity and expiry
    // are kept as the source says, since readers of the cache judge accounts
    // by them; the reserved last field is kept as well.
    const std::vector<std::string_view> f = shares::internal::SplitFields(szLine);
    std::string out = shadow->name;
    out += "::";
    AppendDays(out, f[2], shadow->lastChange);
    AppendDays(out, f[3], shadow->minimum);
    AppendDays(out, f[4], shadow->maximum);
    AppendDays(out, f[5], shadow->warning);
    AppendDays(out, f[6], shadow->inactive);
    // A negative expiry is "never", as an empty field is.
    AppendDays(out, shadow->expiry < 0 ? std::string_view() : f[7], shadow->expiry);
    out += f[8];
    if (VLIBCBdbSet(pdbShadow, szKey, static_cast<size_t>(cbKey), out.c_str(), out.size() + 1) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}
