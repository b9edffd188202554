// Trimming of keys and values read from configuration files.
#include <cstring>
#include <string_view>

#include "vlibc/log.h"
#include "vlibc/str.h"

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

    const std::string_view trimmed = vlibc::TrimQuoted(std::string_view(szText, cbText));
    const char *begin = trimmed.data();
    const size_t cb = trimmed.size();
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
