// How large an SSD cache the appliance's memory allows: the memory the
// platform sets aside for caches, less what the caches already use, bounded
// by the memory free right now.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ssdcache_int.h"
#include "vexa/memory_size.h"
#include "vexa/ssdcache.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

using namespace storage::internal;

// These two stand in when the setting is missing, unreadable or reads as 0.
constexpr long long kDefaultReservedMiB = 200;
constexpr long long kDefaultMinCacheMiB = 10240;
// Bytes of cache that one byte of the caches' memory serves.
constexpr int64_t kCacheBytesPerMemoryByte = 256;
constexpr uint32_t kCacheBlockBytes = 4096;

// For log lines only: the shift drops the part below one MiB, so 1.5 MiB prints as 1.
long long MiB(int64_t bytes)
{
    return static_cast<long long>(bytes >> 20);
}

// Bytes held at the limits of a signed 64-bit value.
int64_t Bytes(long double value)
{
    // Converting a floating value outside the integer's range is undefined, so both limits are
    // tested before the cast. Written as a negation, the first test also catches a NaN.
    if (!(value < static_cast<long double>(INT64_MAX))) {
        return INT64_MAX;
    }
    if (!(value > static_cast<long double>(INT64_MIN))) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

int NoCache(uint64_t *pullCacheSize, int *pAllowed)
{
    *pullCacheSize = 0;
    *pAllowed = 0;
    return 0;
}

} // namespace

// Too little memory is an answer, not an error: it returns 0 with both outputs zeroed. A return of
// -1 means that something could not be read or called, and the outputs are then left unwritten.
int VEXASpaceSsdCacheSizeEvaluate(uint64_t *pullCacheSize, int *pAllowed)
{
    VLIBC_LOG_DEBUG("Evaluate the memory needed for a cache: ");
    VLIBC_CHECK_ARG(((void *)0) != pullCacheSize, -1);
    VLIBC_CHECK_ARG(((void *)0) != pAllowed, -1);

    char value[512] = "";
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "mem_default_mb", value, sizeof(value), 0) <= 0) {
        VLIBC_LOG("Fail to get [%s] from [%s]", "mem_default_mb", vlibc::kPlatformDefaults);
        return -1;
    }
    const long long defaultMiB = SsdCacheNumberParse(value);
    // Text that holds no number parses as 0 and is refused here together with zero and negative
    // values.
    if (defaultMiB <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const int64_t defaultBytes = SsdCacheMiBToBytes(defaultMiB);
    MEM_INFO mem = {};
    if (VEXASystemMemInfoGet(&mem) != 0) {
        VLIBC_LOG("Fail to get system momory info");
        return -1;
    }
    const double fraction = SsdCacheMemFractionGet();
    long long reservedMiB = 0;
    long long minCacheMiB = 0;
    // The results can be ignored: with non-null arguments the call returns 0 and has stored either
    // the setting or the default.
    VEXASpaceSsdCacheConfGet("ssd_cache_free_reserved_mb", kDefaultReservedMiB, &reservedMiB);
    VEXASpaceSsdCacheConfGet("ssd_cache_min_cache_size_mb", kDefaultMinCacheMiB, &minCacheMiB);

    SsdCacheLibrary library;
    auto *cacheSizeGet = library.Get<VEXA_FLASHCACHE_CACHE_SIZE_GET>("VEXAFlashCacheCacheSizeGet");
    if (!cacheSizeGet) {
        return -1;
    }
    const int64_t total = cacheSizeGet(nullptr);
    if (total < 0) {
        VLIBC_LOG("Fail to get total cache size");
        VLIBC_ERR(VEXA_ERR_SSDCACHE_LIBRARY);
        return -1;
    }
    // At 256 bytes of cache per byte of memory, caches of 100 GiB in total use 400 MiB.
    const int64_t used = total / kCacheBytesPerMemoryByte;

    const long double memTotal = static_cast<long double>(mem.total) * 1024;
    const long double expanded = static_cast<long double>(defaultBytes) * fraction;
    // Memory beyond the platform default counts in full, the default itself only by its fraction.
    // With 8192 MiB installed, a default of 2048, a fraction of 0.25 and 400 in use, this is 6144
    // + 512 - 400 = 6256 MiB. The max keeps a machine with less than the default from getting a
    // negative first term.
    const int64_t remaining =
        Bytes(std::max<long double>(0, memTotal - defaultBytes) + expanded - static_cast<long double>(used));
    VLIBC_LOG("Remaining memory=%lldMB default=%lldMB (percent=%f) expanded=%lldMB used for caches=%lldMB",
              MiB(remaining), defaultMiB, fraction, MiB(Bytes(expanded)), MiB(used));
    if (remaining < 1) {
        VLIBC_LOG("Remaining memory is less than zero");
        return NoCache(pullCacheSize, pAllowed);
    }

    // Buffers and page cache count as free because the kernel can reclaim them. The cast on the
    // first term makes the whole sum floating, so it cannot wrap.
    const long double freeBytes = (static_cast<long double>(mem.free) + mem.buffers + mem.cached) * 1024;
    const int64_t usable = Bytes(freeBytes - SsdCacheMiBToBytes(reservedMiB));
    VLIBC_LOG("Free usable memory=%lldMB free=%lldMB reserved=%lldMB", MiB(usable), MiB(Bytes(freeBytes)), reservedMiB);
    if (usable <= 0) {
        VLIBC_LOG("No free usable memory");
        return NoCache(pullCacheSize, pAllowed);
    }

    // Both bounds must hold: 6256 MiB remaining with 3000 usable gives 3000.
    const int64_t memory = std::min(remaining, usable);
    auto *countByMemSize = library.Get<VEXA_FLASHCACHE_COUNT_BY_MEM_SIZE>("VEXAFlashCacheCountByMemSize");
    if (!countByMemSize) {
        return -1;
    }
    uint64_t cacheSize = 0;
    if (countByMemSize(static_cast<uint64_t>(memory), kCacheBlockBytes, 0, &cacheSize) < 0) {
        VLIBC_LOG("VEXAFlashCacheCountByMemSize fail");
        VLIBC_ERR(VEXA_ERR_SSDCACHE_LIBRARY);
        return -1;
    }
    const int64_t minCache = SsdCacheMiBToBytes(minCacheMiB);
    // A cache below the minimum is refused, not rounded up. A setting of 0 has already become the
    // default, so only a negative one lifts the minimum; the sign is tested first because the cast
    // would turn a negative value into a huge one.
    if (cacheSize == 0 || (minCache > 0 && cacheSize < static_cast<uint64_t>(minCache))) {
        return NoCache(pullCacheSize, pAllowed);
    }
    VLIBC_LOG("Choose Mem =%lldMB (%lldByte) allowable cache=%lldMB mininum cache = %lldMB", MiB(memory),
              static_cast<long long>(memory), static_cast<long long>(cacheSize >> 20), minCacheMiB);
    *pullCacheSize = cacheSize;
    *pAllowed = 1;
    return 0;
}
