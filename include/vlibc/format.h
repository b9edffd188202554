// Bounded formatting into the fixed-size text fields of the system's
// records and buffers. A text that does not fit whole is a failure the
// caller sees, never a silent cut: a cut path or device name would answer
// for another file or disk.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace vlibc {

// Formats into the field of cb bytes; false when buf is NULL, cb is below 1
// or the text does not fit whole (the field then holds a cut text that the
// caller must not use).
__attribute__((format(printf, 3, 4))) inline bool FormatInto(char *buf, long cb, const char *fmt, ...)
{
    if (!buf || cb < 1) {
        return false;
    }
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, static_cast<std::size_t>(cb), fmt, ap);
    va_end(ap);
    return n >= 0 && n < cb;
}

} // namespace vlibc
