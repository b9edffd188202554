// The file the appliance's domain tools keep about the last domain
// controller they talked to.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vlibc/file.h"
#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

// A controller recorded longer ago than this is no longer taken as the one
// the domain uses.
constexpr long kRecentSeconds = 30;

} // namespace

int VLIBWinsDomainInfoGet(const char *szKey, char *szValue, int cbValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(0 < cbValue, -1);
    return VLIBCFileGetKeyValue(kWinsDomainInfoPath, szKey, szValue, cbValue, 0);
}

int VLIBWinsDomainInfoSet(const char *szKey, const char *szFormat, ...)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szFormat, -1);
    char value[1024];
    va_list args;
    va_start(args, szFormat);
    const int len = std::vsnprintf(value, sizeof(value), szFormat, args);
    va_end(args);
    // A value that does not fit, or that would end its line, is refused
    // rather than cut or let add keys of its own.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(value) || std::strpbrk(value, "\r\n") ||
        std::strpbrk(szKey, "=\r\n")) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return VLIBCFileSetKeyValue(kWinsDomainInfoPath, szKey, value, nullptr) == 1 ? 0 : -1;
}

int VLIBWinsDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szDC, int cbDC)
{
    VLIBC_CHECK_ARG(((void *)0) != szServerKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szTimeKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDC, -1);
    VLIBC_CHECK_ARG(0 < cbDC, -1);
    const int found = VLIBWinsDomainInfoGet(szServerKey, szDC, cbDC);
    if (found <= 0) {
        return found;
    }
    char stamp[1024];
    const int hasTime = VLIBWinsDomainInfoGet(szTimeKey, stamp, sizeof(stamp));
    if (hasTime < 0) {
        return -1;
    }
    if (hasTime == 0) {
        return 1;
    }
    return std::time(nullptr) - std::strtol(stamp, nullptr, 10) <= kRecentSeconds ? 1 : 0;
}
