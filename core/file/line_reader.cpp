// The one reader of a file line by line (vlibc/file_tool.h).
#include <stdio_ext.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vlibc/file_tool.h"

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
        char *grown = cap > cap_ ? static_cast<char *>(std::realloc(buf_.get(), cap)) : nullptr;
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
    endedInNewline_ = false;
    return true;
}

} // namespace vlibc
