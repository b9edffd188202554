// ASCII lower-casing: the "C" locale's table, so UTF-8 bytes pass unchanged.
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

// Lower-cases A to Z into szDst, or in place when szDst is null, and returns the buffer written.
char *VLIBCStrCaseLower(char *szText, int, char *szDst, int cbDst)
{
    if (!szText) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    const size_t cb = std::strlen(szText);
    if (szDst && (cbDst <= 0 || static_cast<size_t>(cbDst) < cb + 1)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    char *szOut = szDst ? szDst : szText;
    // Index cb is the terminator, copied too: "ABC" needs a cbDst of 4.
    for (size_t i = 0; i <= cb; ++i) {
        const char c = szText[i];
        szOut[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return szOut;
}
