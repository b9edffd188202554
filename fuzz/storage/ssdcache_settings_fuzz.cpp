// The system settings "/etc/vexainfo.conf" as a person or another program
// may leave them, read for the SSD cache: the whole-number settings, the
// memory fraction and the sizes in MiB they give.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_appliance.h"
#include "ssdcache/ssdcache_int.h"
#include "vexa/ssdcache.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::EnterAppliance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storage::internal;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    vexasim::Appliance::WriteFile("/etc/vexainfo.conf", std::string(text));

    for (const char *key : {"ssd_cache_free_reserved_mb", "ssd_cache_min_cache_size_mb"}) {
        long long value = 0;
        if (VEXASpaceSsdCacheConfGet(key, 200, &value) != 0 || value == 0) {
            __builtin_trap();
        }
        SsdCacheMiBToBytes(value);
    }
    const double fraction = SsdCacheMemFractionGet();
    if (!std::isfinite(fraction) || fraction <= 0) {
        __builtin_trap();
    }
    // The same text as one value.
    SsdCacheMiBToBytes(SsdCacheNumberParse(text));
    const double parsed = SsdCacheFractionParse(text);
    if (!std::isfinite(parsed) || parsed < 0) {
        __builtin_trap();
    }
    fuzz::ForgetLog();
    return 0;
}
