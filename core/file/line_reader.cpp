// The one reader of a file line by line (vlibc/line_reader.h).
#include <stdio_ext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vlibc/line_reader.h"

namespace vlibc {

bool LineReader::Fill()
{
    if (atEnd_) {
        return false;
    }
    const size_t pending = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buf_.get(), buf_.get() + begin_, pending);
        begin_ = 0;
        end_ = pending;
    }
    if (end_ == cap_ || cap_ < kBlockSize) {
        const size_t cap = cap_ == 0 ? kFirstBlockSize : cap_ * 2;
        // A byte more than the room for the text, for the NUL after it
        // that a search puts there.
        char *grown = cap > cap_ ? static_cast<char *>(std::realloc(buf_.get(), cap + 1)) : nullptr;
        if (!grown) {
            // A line that does not fit in memory: an error, never the end of
            // the file, which would make a writer drop the rest.
            atEnd_ = true;
            noMemory_ = true;
            errno = ENOMEM;
            return false;
        }
        buf_.release();
        buf_.reset(grown);
        cap_ = cap;
    }
    // fread gives less than asked only at the end of the file or on an
    // error; either way nothing more comes. A request of whole blocks of
    // the stream's own buffer goes straight into ours with one read; of any
    // other size the rest goes through that buffer, a read more and a copy.
    size_t want = cap_ - end_;
    if (const size_t block = __fbufsize(stream_); block >= 128 && want > block) {
        want -= want % block;
    }
    const size_t got = fread(buf_.get() + end_, 1, want, stream_);
    sawNul_ = sawNul_ || std::memchr(buf_.get() + end_, '\0', got) != nullptr;
    end_ += got;
    if (got < want) {
        atEnd_ = true;
        readError_ = ferror(stream_) != 0;
    }
    return got > 0;
}

bool LineReader::NextAfterFill()
{
    while (Fill()) {
        if (TakeLine()) {
            return true;
        }
    }
    // Nothing more to read: what is left is the last line, without its line
    // break, as getline returns it before it reports the end or the error;
    // but never the first part of a line that did not fit.
    failed_ = readError_ || noMemory_;
    const size_t pending = end_ - begin_;
    scanned_ = 0;
    if (pending == 0 || noMemory_) {
        line_ = {};
        return false;
    }
    line_ = std::string_view(buf_.get() + begin_, pending);
    begin_ = end_;
    consumed_ += pending;
    endedInNewline_ = false;
    return true;
}

bool LineReader::NextHolding(std::string_view text)
{
    if (text.empty()) {
        return Next();
    }
    if (text.find('\n') != std::string_view::npos) {
        while (Next()) {
        }
        return false;
    }
    // The C library's string search is many times faster than its search
    // of bytes, and gives the same where neither the text nor the bytes read
    // hold a NUL byte: a NUL is put after those read.
    const std::string wanted(text);
    const bool asString = wanted.find('\0') == std::string::npos;
    size_t searched = 0; // bytes after begin_ where no hit begins
    for (;;) {
        const size_t pending = end_ - begin_;
        char *base = buf_.get() + begin_;
        const char *hit = nullptr;
        if (pending >= searched + text.size()) {
            if (asString && !sawNul_) {
                base[pending] = '\0';
                hit = std::strstr(base + searched, wanted.c_str());
            } else {
                hit = static_cast<const char *>(memmem(base + searched, pending - searched, text.data(), text.size()));
            }
        }
        if (hit) {
            // The line that holds it begins after the last line break
            // before it, and runs at least to its end.
            const void *nl = memrchr(base, '\n', static_cast<size_t>(hit - base));
            const size_t start = nl ? static_cast<size_t>(static_cast<const char *>(nl) - base) + 1 : 0;
            begin_ += start;
            consumed_ += start;
            scanned_ = static_cast<size_t>(hit - base) - start + text.size();
            return TakeLine() || NextAfterFill();
        }
        // No line that ends in the buffer holds it: they go, and the part of
        // a line after them waits for the next block.
        const void *nl = pending > 0 ? memrchr(base, '\n', pending) : nullptr;
        const size_t whole = nl ? static_cast<size_t>(static_cast<const char *>(nl) - base) + 1 : 0;
        begin_ += whole;
        consumed_ += whole;
        scanned_ = 0;
        searched = pending >= text.size() ? pending - text.size() + 1 : 0;
        searched = searched > whole ? searched - whole : 0;
        if (!Fill()) {
            // Nothing more to read, and the last line does not hold it.
            failed_ = readError_ || noMemory_;
            consumed_ += end_ - begin_;
            begin_ = end_;
            line_ = {};
            return false;
        }
    }
}

} // namespace vlibc
