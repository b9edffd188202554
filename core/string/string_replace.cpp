// Replacement of the first occurrence of a pattern. The capacity is checked
// before the search, so a call that could not hold the result fails the
// same way whether or not the pattern occurs.
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCStrReplace(char *szText, const char *szPattern, const char *szReplace, char *szDst, int cbDst)
{
    if (!szText || !szPattern || !szReplace) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const size_t cbText = std::strlen(szText);
    const size_t cbPattern = std::strlen(szPattern);
    const size_t cbReplace = std::strlen(szReplace);
    const long long cbNeed =
        static_cast<long long>(cbText) - static_cast<long long>(cbPattern) + static_cast<long long>(cbReplace) + 1;
    if (cbDst < cbNeed) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    char *szFound = std::strstr(szText, szPattern);
    if (!szFound) {
        return 0;
    }
    char *szRest = szFound + cbPattern;
    const size_t cbRest = std::strlen(szRest) + 1;
    if (!szDst || szDst == szText) {
        std::memmove(szFound + cbReplace, szRest, cbRest);
        std::memcpy(szFound, szReplace, cbReplace);
        return 1;
    }
    const size_t cbBefore = static_cast<size_t>(szFound - szText);
    std::memmove(szDst, szText, cbBefore);
    std::memmove(szDst + cbBefore + cbReplace, szRest, cbRest);
    std::memcpy(szDst + cbBefore, szReplace, cbReplace);
    return 1;
}

int VLIBCStrRemove(char *szText, const char *szPattern, char *szDst, int cbDst)
{
    return VLIBCStrReplace(szText, szPattern, "", szDst, cbDst);
}
