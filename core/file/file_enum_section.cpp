#include <cstring>
#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

// Finds the lines that begin with '[' a block at a time, without looking at
// the others line by line: a file such as smb.conf holds some twenty body
// lines for each header, and a bracket stands almost only in headers, so
// the search jumps from bracket to bracket. Each such line is handed out
// whole, with its newline (the last may lack one), as the line readers
// split the file; a read error ends the file where it struck, as it ends
// their reading.
class BracketLines {
public:
    explicit BracketLines(FILE *in) : in_(in) {}

    // false at the end of the file.
    bool Next(std::string_view *line)
    {
        for (;;) {
            if (pos_ == end_ && !Fill()) {
                if (collecting_) {
                    collecting_ = false;
                    *line = carry_;
                    return true;
                }
                return false;
            }
            const char *block = buf_;
            if (collecting_) {
                const void *nl = std::memchr(block + pos_, '\n', end_ - pos_);
                const size_t stop = nl ? static_cast<size_t>(static_cast<const char *>(nl) - block) + 1 : end_;
                carry_.append(block + pos_, stop - pos_);
                pos_ = stop;
                if (nl) {
                    collecting_ = false;
                    *line = carry_;
                    return true;
                }
                continue;
            }
            const void *hit = std::memchr(block + pos_, '[', end_ - pos_);
            if (!hit) {
                pos_ = end_;
                continue;
            }
            const size_t at = static_cast<size_t>(static_cast<const char *>(hit) - block);
            pos_ = at + 1;
            if (at == 0 ? !lineStart_ : block[at - 1] != '\n') {
                continue;
            }
            const void *nl = std::memchr(block + at, '\n', end_ - at);
            if (nl) {
                pos_ = static_cast<size_t>(static_cast<const char *>(nl) - block) + 1;
                *line = std::string_view(block + at, pos_ - at);
                return true;
            }
            // The line goes on in the next block.
            carry_.assign(block + at, end_ - at);
            collecting_ = true;
            pos_ = end_;
        }
    }

private:
    bool Fill()
    {
        // Whether the next block starts a line: the last one ended in one.
        lineStart_ = end_ == 0 ? lineStart_ : buf_[end_ - 1] == '\n';
        pos_ = end_ = 0;
        if (atEnd_) {
            return false;
        }
        end_ = fread(buf_, 1, sizeof(buf_), in_);
        atEnd_ = end_ < sizeof(buf_);
        return end_ > 0;
    }

    FILE *in_;
    char buf_[64 * 1024];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool lineStart_ = true; // the block in buf_ begins a line
    bool atEnd_ = false;
    bool collecting_ = false; // a line beginning with '[' is read into carry_
    std::string carry_;
};

} // namespace

namespace vlibc {

int ForEachSectionName(const char *szFile, const std::function<bool(const char *szSection)> &fn)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    BracketLines lines(in.get());
    // The name as the C string it is handed out as: a header that fits is
    // never longer, so no name is put on the heap.
    char name[kSectionHeaderMax + 1];
    int count = 0;
    std::string_view line;
    while (lines.Next(&line)) {
        if (!LineIsSection(line)) {
            continue;
        }
        if (line.size() > kSectionHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        // The line begins with the header's '[' and has only white space
        // after its last ']'.
        const std::string_view found = line.substr(1, line.rfind(']') - 1);
        std::memcpy(name, found.data(), found.size());
        name[found.size()] = '\0';
        if (!fn(name)) {
            return -1;
        }
        ++count;
    }
    return count;
}

} // namespace vlibc

extern "C" int VLIBCFileEnumSection(const char *szFile, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppList, -1);

    if (vlibc::ForEachSectionName(
            szFile, [ppList](const char *szSection) { return VLIBCSzListPush(ppList, szSection) >= 0; }) < 0) {
        return -1;
    }
    return (*ppList)->count;
}
