// What the UTF-8 functions share: conversion to UTF-16 and upper-casing into
// buffers that stay on the stack for ordinary names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unicode/umachine.h>

#include "vlibc/owner.h"

namespace core::internal {

// A UTF-16 buffer with room for short names inline; longer texts go to a
// heap block of its own. `Reserve` keeps nothing of the old contents.
class U16Buffer {
public:
    U16Buffer() = default;
    U16Buffer(const U16Buffer &) = delete;
    U16Buffer &operator=(const U16Buffer &) = delete;

    bool Reserve(int32_t cch)
    {
        if (cch <= kInline) {
            heap_.reset();
            capacity_ = kInline;
            return true;
        }
        if (heap_ && capacity_ >= cch) {
            return true;
        }
        heap_.reset(static_cast<UChar *>(std::malloc(static_cast<size_t>(cch) * sizeof(UChar))));
        capacity_ = heap_ ? cch : kInline;
        return static_cast<bool>(heap_);
    }

    UChar *Data() { return heap_ ? heap_.get() : inline_; }
    const UChar *Data() const { return heap_ ? heap_.get() : inline_; }
    int32_t Capacity() const { return capacity_; }
    int32_t length = 0;

private:
    static constexpr int32_t kInline = 128;
    UChar inline_[kInline];
    vlibc::UniqueMalloc<UChar> heap_;
    int32_t capacity_ = kInline;
};

// 0, or the error code the caller records at its own place: VLIBC_ERR_OUT_OF_MEMORY when a
// buffer cannot be had, VLIBC_ERR_CHILD when ICU refuses the text (invalid UTF-8).
int Utf8ToUtf16(const char *szSrc, U16Buffer &out);

// Upper-cases `src` with the process locale into `out`; 0 or a code as above.
int Utf16ToUpper(const U16Buffer &src, U16Buffer &out);

} // namespace core::internal
