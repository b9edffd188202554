// Reading the SSD-cache settings' text.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ssdcache_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace storage::internal {

long long SsdCacheNumberParse(std::string_view text)
{
    const std::string copy(text.substr(0, text.find('\0')));
    return std::strtoll(copy.c_str(), nullptr, 10);
}

double SsdCacheFractionParse(std::string_view text)
{
    const std::string copy(text.substr(0, text.find('\0')));
    const double value = std::strtod(copy.c_str(), nullptr);
    // "nan" and "inf" read as numbers but size no memory.
    return std::isfinite(value) && value > 0 ? value : 0;
}

int64_t SsdCacheMiBToBytes(long long mib)
{
    int64_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(mib), int64_t{1} << 20, &bytes)) {
        return mib < 0 ? INT64_MIN : INT64_MAX;
    }
    return bytes;
}

double SsdCacheMemFractionGet(void)
{
    // The setting is a fraction: read as a whole number, "0.25" would be 0
    // and every other setting but the default lost.
    const char *szKey = "ssd_cache_default_mem_percent";
    char value[512] = "";
    const int ret = VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0);
    if (ret <= 0) {
        if (ret < 0) {
            VLIBC_LOG("Fail to get [%s] from [%s]", szKey, vlibc::kSystemSettings);
        }
        return kSsdCacheDefaultMemFraction;
    }
    const double fraction = SsdCacheFractionParse(value);
    return fraction > 0 ? fraction : kSsdCacheDefaultMemFraction;
}

} // namespace storage::internal
