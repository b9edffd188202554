// What the SSD-cache functions share: the settings they read and how their
// text is read.
#pragma once

#include <cstdint>
#include <string_view>

#include "vexa/ssdcache.h"
#include "vlibc/log.h"

namespace storage::internal {

inline constexpr double kSsdCacheDefaultMemFraction = 0.25;

// A setting's decimal value as the C library reads one (leading blanks and
// sign, digits, the rest ignored); 0 for text that holds none, the nearest
// representable value for one out of range.
long long SsdCacheNumberParse(std::string_view text);
// A fraction ("0.25"); 0 for text that holds none or no finite positive
// number.
double SsdCacheFractionParse(std::string_view text);
// MiB in bytes, held at the limits of the type.
int64_t SsdCacheMiBToBytes(long long mib);

// The fraction setting "ssd_cache_default_mem_percent" of the settings, or
// the default when it is missing, unreadable or reads as no fraction.
double SsdCacheMemFractionGet(void);

// The SSD-cache library's functions for one caller, through one handle of
// its own that is closed when the caller is done.
class SsdCacheLibrary {
public:
    SsdCacheLibrary() = default;
    ~SsdCacheLibrary() { VEXASpaceDlClose(handle_); }
    SsdCacheLibrary(const SsdCacheLibrary &) = delete;
    SsdCacheLibrary &operator=(const SsdCacheLibrary &) = delete;

    // The function of that name, or NULL after logging that it cannot be
    // had.
    template <typename Fn> Fn *Get(const char *szName)
    {
        auto *fp = reinterpret_cast<Fn *>(VEXASpaceDlSymGet(&handle_, kFlashCacheLibraryPath, szName));
        if (!fp) {
            VLIBC_LOG("Failed to dlopen [%s] of [%s]", szName, kFlashCacheLibraryPath);
        }
        return fp;
    }
    // The same without a message, for the final free calls that are only
    // skipped when they cannot be had.
    template <typename Fn> Fn *Find(const char *szName)
    {
        return reinterpret_cast<Fn *>(VEXASpaceDlSymGet(&handle_, kFlashCacheLibraryPath, szName));
    }

private:
    void *handle_ = nullptr;
};

// The statistics of the caches found by a search, freed through the
// library's own function (skipped when it cannot be had) when the owner
// goes. Declared after the library so that it is freed before the
// library's handle is closed.
class SsdCacheStats {
public:
    explicit SsdCacheStats(SsdCacheLibrary &library) : library_(library) {}
    ~SsdCacheStats();
    SsdCacheStats(const SsdCacheStats &) = delete;
    SsdCacheStats &operator=(const SsdCacheStats &) = delete;

    // VEXAFlashCacheStatGet with a kind-6 search on the device: the number
    // of caches found, or -1 also when the function cannot be had.
    int Get(const char *szDevice);
    const FLASHCACHE_STAT *First() const { return stats_; }

private:
    SsdCacheLibrary &library_;
    FLASHCACHE_STAT *stats_ = nullptr;
};

} // namespace storage::internal
