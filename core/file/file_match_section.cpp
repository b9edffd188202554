/*
 * C entry points to LineIsSection and HeaderMatches for a line in a buffer of cbLine bytes. A null
 * line gives 0 from the first but -1 from the second.
 */
#include <cstring>
#include <string_view>

#include "file_int.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileLineIsSection(const char *szLine, int cbLine)
{
    if (!szLine || cbLine <= 0) {
        return 0;
    }
    return LineIsSection(std::string_view(szLine, strnlen(szLine, static_cast<size_t>(cbLine)))) ? 1 : 0;
}

extern "C" int VLIBCFileMatchSection(const char *szLine, int cbLine, const char *szSection)
{
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    if (cbLine <= 0) {
        return 0;
    }
    // strnlen stops at cbLine, so the buffer needs no NUL. A negative cbLine, turned away above,
    // would become a huge size here.
    std::string_view line(szLine, strnlen(szLine, static_cast<size_t>(cbLine)));
    return HeaderMatches(line, szSection) ? 1 : 0;
}
