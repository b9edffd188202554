/*
 * Finds a line that passes VLIBCFileLineMatch and copies it, without its newline, into the
 * caller's buffer. The first match is taken, or the last with VLIBC_FILE_LINE_LAST. The result is
 * the text's length plus one, 0 without a match, or -1 on an error.
 */
#include <cstring>
#include <string>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szPattern, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    VLIBC_CHECK_ARG(0 <= flags, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    bool found = false;
    std::string match;
    LineReader reader(in.get());
    while (reader.Next()) {
        // The matcher needs a NUL-terminated string, which a view does not promise.
        std::string line(reader.Line());
        if (VLIBCFileLineMatch(line.c_str(), szPattern, flags)) {
            match.assign(LineText(line));
            found = true;
            if (!(flags & VLIBC_FILE_LINE_LAST)) {
                break;
            }
        }
    }
    if (!found) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    // Not reached without a match, which leaves the buffer untouched. The zeros also supply the
    // NUL that the memcpy below does not copy.
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (match.size() >= static_cast<size_t>(cbBuf)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    memcpy(szBuf, match.data(), match.size());
    return static_cast<int>(match.size()) + 1;
}
