// The one reader of a file line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "vlibc/owner.h"

namespace vlibc {

// Reads lines of any length, each with its newline (the last may lack it),
// exactly as getline would split the stream, but a block at a time into a
// buffer of its own, handing out each line as a view into it: no copy and no
// stream lock for each line. Lines may hold NUL bytes: they are kept as
// read. The stream is read ahead of the lines handed out, so once a reader
// has been used the stream's position is its own until the stream is
// rewound.
class LineReader {
public:
    explicit LineReader(FILE *stream) : stream_(stream) {}

    // The next line; false after the last. A line that is already in the
    // buffer, as nearly every line is, is found here, without a call.
    bool Next() { return TakeLine() || NextAfterFill(); }
    // The next line that holds the text (which holds no line break), the
    // lines before it passed over unread, as Next would hand out the lines
    // and a search of each line without its break would pass them over;
    // false after the last. A file of many lines where few hold the text is
    // searched a block at a time instead of a line at a time.
    bool NextHolding(std::string_view text);
    // The line last read; valid until the next call of Next.
    std::string_view Line() const { return line_; }
    // The bytes of the stream that are behind the reader: the lines handed
    // out and those passed over. The line last read ends there.
    uint64_t Consumed() const { return consumed_; }
    // The reading stopped on an error, not at the end of the file: a read
    // error (or no memory for a line) met after every line before it was
    // handed out, as getline meets it.
    bool Failed() const { return failed_; }
    // The last line read ended in "\n" (true before any line: nothing to mend).
    bool EndedInNewline() const { return endedInNewline_; }
    // A NUL byte was among the bytes read from the file so far, also in
    // lines not yet handed out: a reader that wants plain text lines learns
    // it once for the whole file instead of looking into every line.
    bool SawNul() const { return sawNul_; }

    // The first block is small, as most of the files read are; each further
    // read doubles it up to kBlockSize, and a line longer than the buffer
    // doubles it beyond.
    static constexpr size_t kFirstBlockSize = 4 * 1024;
    static constexpr size_t kBlockSize = 64 * 1024;

private:
    // The line up to the next line break in the buffer, when one is there.
    bool TakeLine()
    {
        const size_t pending = end_ - begin_;
        if (scanned_ >= pending) {
            return false;
        }
        const char *text = buf_.get() + begin_;
        const void *nl = std::memchr(text + scanned_, '\n', pending - scanned_);
        if (!nl) {
            scanned_ = pending;
            return false;
        }
        const size_t len = static_cast<size_t>(static_cast<const char *>(nl) - text) + 1;
        line_ = std::string_view(text, len);
        begin_ += len;
        consumed_ += len;
        scanned_ = 0;
        endedInNewline_ = true;
        return true;
    }
    // Next once the buffer holds no whole line: reads on until one is there,
    // or hands out the last line.
    bool NextAfterFill();
    // Reads the next block after the unconsumed text, which is moved to the
    // front of the buffer first (and the buffer grown when it is full).
    // false when nothing more can be read (end, error or no memory).
    bool Fill();

    FILE *stream_;
    vlibc::UniqueMalloc<char> buf_;
    size_t cap_ = 0;
    size_t begin_ = 0; // the unconsumed text: [begin_, end_)
    size_t end_ = 0;
    size_t scanned_ = 0; // bytes after begin_ known to hold no line break
    bool atEnd_ = false; // the stream has nothing more to give
    bool readError_ = false;
    bool noMemory_ = false;
    bool failed_ = false;
    bool sawNul_ = false;
    uint64_t consumed_ = 0;
    std::string_view line_;
    bool endedInNewline_ = true;
};

} // namespace vlibc
