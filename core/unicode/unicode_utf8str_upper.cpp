// Upper-cased UTF-8 names are the keys of the account and share databases.
#include <cstdlib>
#include <cstring>

#include <unicode/ustring.h>

#include "unicode_int.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

int VLIBCUnicodeUTF8StrUpper(const char *szSrc, char *szDst, int cbDst)
{
    if (cbDst < 0 || !szSrc || (cbDst > 0 && !szDst)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (*szSrc == '\0') {
        if (cbDst > 0) {
            *szDst = '\0';
        }
        return 0;
    }
    vlibc_unicode::U16Buffer text, upper;
    int code = vlibc_unicode::Utf8ToUtf16(szSrc, text);
    if (code == 0) {
        code = vlibc_unicode::Utf16ToUpper(text, upper);
    }
    if (code != 0) {
        VLIBC_ERR(code);
        return -1;
    }
    // Three UTF-8 bytes at most per UTF-16 code unit.
    const size_t cbOut = 3 * static_cast<size_t>(upper.length) + 1;
    char *szOut = static_cast<char *>(std::malloc(cbOut));
    if (!szOut) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int32_t cbResult = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(szOut, static_cast<int32_t>(cbOut), &cbResult, upper.Data(), upper.length, &status);
    if (status > U_ZERO_ERROR) {
        std::free(szOut);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    if (cbDst > 0) {
        if (cbResult < cbDst) {
            std::memcpy(szDst, szOut, static_cast<size_t>(cbResult) + 1);
        } else {
            *szDst = '\0';
        }
    }
    std::free(szOut);
    return cbResult;
}
