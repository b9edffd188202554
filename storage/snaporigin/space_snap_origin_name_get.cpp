// The target name and device path of a volume's snapshot origin.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "snaporigin_int.h"
#include "vlibc/log.h"

namespace {

// N of "/volume<N>" (N of 1 or more, digits to the end), else 0.
int VolumeNumber(const char *szReference)
{
    constexpr char kPrefix[] = "/volume";
    if (!szReference || std::strncmp(szReference, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return 0;
    }
    const char *digits = szReference + sizeof(kPrefix) - 1;
    if (*digits < '0' || *digits > '9' || std::strlen(digits) > 9) {
        return 0;
    }
    char *end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    return *end == '\0' && n >= 1 ? static_cast<int>(n) : 0;
}

char *Printed(const char *fmt, int n)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, n);
    return strdup(buf);
}

} // namespace

char *VEXASpaceSnapOriginNameGet(const char *szReference)
{
    const int n = VolumeNumber(szReference);
    return n > 0 ? Printed("vol%d-origin", n) : nullptr;
}

char *VEXASpaceSnapOriginPathGet(const char *szReference)
{
    const int n = VolumeNumber(szReference);
    return n > 0 ? Printed("/dev/mapper/vol%d-origin", n) : nullptr;
}

void VEXASpaceSnapOriginStrFree(char *sz)
{
    std::free(sz);
}
