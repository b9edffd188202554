// What the file tools cp, mv, mkdir -p and rm -rf do, done in the program, so
// that no tool is started for a copy or a removal: the visible result (content, mode, owner, and
// for a preserving copy the times) is theirs, but a new file reaches its
// place through the one rewrite (vlibc/rewrite.h), so that a reader never
// sees it half-written. And the one read of a whole file, as cat gives it,
// and the one reader of a file line by line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace vlibc {

enum class CopyMode {
    // As "cp": an existing target keeps its own mode and owner; a new one
    // gets the source's mode less the umask and the caller's owner.
    Plain,
    // As "cp -p": the target gets the source's mode, owner and times.
    Preserve,
};

// Copies the regular file src to dst, or into the folder dst under the
// source's base name. A source that is no regular file, or a target that is
// the source itself, is refused. 0, or -1 with errno set and the error
// recorded (VLIBC_ERR_NO_SOURCE no source, VLIBC_ERR_NOT_REGULAR not a regular file, VLIBC_ERR_OPEN, VLIBC_ERR_READ,
// VLIBC_ERR_WRITE, VLIBC_ERR_RENAME).
int CopyFile(const char *src, const char *dst, CopyMode mode, Where where);

// Moves src to dst, or into the folder dst under its base name, as "mv -f":
// a rename, and across file systems a preserving copy after which the
// source is removed. 0, or -1 with errno set and the error recorded.
int MoveFile(const char *src, const char *dst, Where where);

// Makes the folder and every missing folder above it, as "mkdir -p": each
// with the mode 0777 less the umask (a folder above the last also writable
// and searchable by its owner, as mkdir gives it); a folder, or a link to
// one, already there is fine. 0, or -1 with errno set and the error
// recorded (VLIBC_ERR_NOT_DIR when a part of the path is there but no folder).
int MakeDirs(const char *path, Where where);

// The code recorded when a file or folder could not be removed.
inline constexpr int kErrUnlink = 0x3900;

// Removes the file, or the folder with all it holds, as "rm -rf": links are
// removed, never followed; a path that is not there is fine. 0, or -1 with
// errno set and the error recorded (kErrUnlink) when anything could not be
// removed (the rest is removed all the same).
int RemoveTree(const char *path, Where where);

// The whole content of the file, every byte (NUL bytes too): nullopt when
// it cannot be opened or read, errno telling why. Nothing is recorded or
// logged: what a missing file means is the caller's to say.
std::optional<std::string> ReadFile(const char *path);

// The same for the rest of a stream the caller holds open (under a lock, or
// to rewrite it after): false, errno set, on a read error.
bool ReadFile(FILE *in, std::string *pText);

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
