/*
 * Tests whether a line's key is szKey, and cuts the caller's line at the '=' after the key.
 */
#include <cstring>
#include <string_view>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

extern "C" int VLIBCFileLineKeyMatch(char *szLine, const char *szKey)
{
    VLIBC_CHECK_ARG(((void *)0) != szLine, 0);
    VLIBC_CHECK_ARG(((void *)0) != szKey, 0);
    std::string_view line(szLine);
    if (IsCommentLine(line)) {
        return 0;
    }
    KeyLine parsed = ParseKeyLine(line);
    if (parsed.hasEquals) {
        // The cut is made whether or not the key matches: "a=b" becomes "a". The parsed key ends
        // before this byte, so the comparison below still holds.
        szLine[parsed.rawKey.size()] = '\0';
    }
    return parsed.key == szKey ? 1 : 0;
}
