#include <algorithm>
#include <cstdlib>

#include "ftputil_int.h"
#include "vexa/ftputil.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr int kPasvLow = 55536;
constexpr int kDefaultMaxServices = 128;
constexpr int kServicesPerPair = 32;
constexpr int kPortMax = 65535;

// The service count of the platform: a setting that is no count of at least
// one pair of ports would make a range that ends before it starts.
long MaxServicesGet()
{
    char value[16];
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "maxservices", value, sizeof(value), 0) <= 0) {
        return kDefaultMaxServices;
    }
    char *end = nullptr;
    const long n = strtol(value, &end, 10);
    if (end == value || *end != '\0' || n < kServicesPerPair) {
        return kDefaultMaxServices;
    }
    return n;
}

} // namespace

extern "C" int VEXAFTPDefaultPasvPortGet(int *pLow, int *pHigh)
{
    VLIBC_CHECK_ARG(((void *)0) != pLow, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHigh, -1);
    *pLow = kPasvLow;
    *pHigh = static_cast<int>(std::min<long>(kPasvLow - 1 + (MaxServicesGet() / kServicesPerPair) * 2, kPortMax));
    return 0;
}
