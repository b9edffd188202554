/*
 * Decides whether a line matches a pattern at its start, at its end or, with neither flag,
 * anywhere. Comment lines match nothing, and VLIBC_FILE_LINE_UPPER compares upper-cased copies of
 * both texts. When both position flags are set, the prefix test wins.
 */
#include <string>
#include <string_view>
#include <utility>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

using namespace core::internal;

// Upper-cased copy for the caseless comparison; false when the text cannot
// be converted (then nothing matches).
static bool Upper(std::string &text)
{
    int len = VLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
    if (len < 0) {
        return false;
    }
    std::string upper(static_cast<size_t>(len) + 1, '\0');
    // The first call only asked for the length; a different one now counts as a failed conversion.
    if (VLIBCUnicodeUTF8StrUpper(text.c_str(), upper.data(), len + 1) != len) {
        return false;
    }
    upper.resize(static_cast<size_t>(len));
    text = std::move(upper);
    return true;
}

extern "C" int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szLine, 0);
    VLIBC_CHECK_ARG(((void *)0) != szPattern, 0);
    VLIBC_CHECK_ARG(0 <= flags, 0);
    if (IsCommentLine(szLine)) {
        return 0;
    }
    std::string line(szLine), pattern(szPattern);
    if ((flags & VLIBC_FILE_LINE_UPPER) && (!Upper(line) || !Upper(pattern))) {
        return 0;
    }
    if (flags & VLIBC_FILE_LINE_PREFIX) {
        return line.compare(0, pattern.size(), pattern) == 0 ? 1 : 0;
    }
    if (flags & VLIBC_FILE_LINE_SUFFIX) {
        std::string_view text(line);
        // Only the suffix test drops the line break, so "/a" matches "p=/a\n". Without a newline,
        // find gives npos and the whole line stays.
        text = text.substr(0, text.find('\n'));
        // The size test keeps the subtraction from wrapping around when the pattern is longer than
        // the line.
        return text.size() >= pattern.size() && text.compare(text.size() - pattern.size(), pattern.size(), pattern) == 0
                   ? 1
                   : 0;
    }
    return line.find(pattern) != std::string::npos ? 1 : 0;
}
