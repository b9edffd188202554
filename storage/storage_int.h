// What the storage families share: the debug-level log line, bounded
// formatting into fixed fields and owners of C streams.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mntent.h>
#include <unistd.h>

#include "vlibc/fd.h"
#include "vlibc/log.h"

// "file:line text" at LOG_DEBUG, for the expected misses of the queries.
#define VEXA_LOG_DEBUG(fmt, ...) \
    syslog(LOG_DEBUG, "%s:%d " fmt, VLIBC_SRC_FILE, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace vexa_storage {

// Formats into a fixed field; false when the text does not fit whole (the
// field then holds a cut text that the caller must not use).
__attribute__((format(printf, 3, 4))) inline bool FormatInto(char *buf, long cb, const char *fmt, ...)
{
    if (!buf || cb < 1) {
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, static_cast<size_t>(cb), fmt, ap);
    va_end(ap);
    return n >= 0 && n < cb;
}

struct FileCloser {
    void operator()(FILE *fp) const { std::fclose(fp); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct PipeCloser {
    void operator()(FILE *fp) const { pclose(fp); }
};
using PipePtr = std::unique_ptr<FILE, PipeCloser>;

// The kernel's mount table, one entry at a time.
class MountTable {
public:
    MountTable() : fp_(setmntent("/proc/mounts", "r")) {}
    ~MountTable()
    {
        if (fp_) {
            endmntent(fp_);
        }
    }
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;
    bool IsOpen() const { return fp_ != nullptr; }
    // The next entry, valid until the next call; NULL at the end.
    mntent *Next() { return getmntent_r(fp_, &entry_, buf_, sizeof(buf_)); }

private:
    FILE *fp_;
    mntent entry_{};
    char buf_[8192];
};

} // namespace vexa_storage
