// Trimming of keys and values read from configuration files.
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

namespace {

bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

} // namespace

int VLIBCStrTrimSpace(char *szText, char *szDst, int cbDst)
{
    if (!szText) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const size_t cbText = std::strlen(szText);
    // A destination inside the text, past its start, would be overwritten
    // by the very bytes still to be copied.
    if (szDst && szDst > szText && szDst <= szText + cbText) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const bool inPlace = !szDst || szDst == szText;

    const char *begin = szText;
    while (IsSpace(*begin)) {
        ++begin;
    }
    const char *end = szText + cbText;
    while (end > begin && IsSpace(end[-1])) {
        --end;
    }
    if (end - begin >= 2 && begin[0] == '"' && end[-1] == '"') {
        ++begin;
        --end;
    }
    const size_t cb = static_cast<size_t>(end - begin);
    if (inPlace) {
        std::memmove(szText, begin, cb);
        szText[cb] = '\0';
        return static_cast<int>(cb);
    }
    if (cbDst <= 0 || cb + 1 > static_cast<size_t>(cbDst)) {
        if (cbDst > 0) {
            *szDst = '\0';
        }
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(szDst, begin, cb);
    szDst[cb] = '\0';
    return static_cast<int>(cb);
}
