// Upper-casing of UTF-16 text into a caller's heap buffer that may grow.
#include <cstdlib>

#include <unicode/ustring.h>

#include "vlibc/log.h"
#include "vlibc/unicode.h"

// Upper-cases into the caller's buffer and, when ICU reports an overflow, grows it to the length
// ICU asked for and converts again. The buffer must come from malloc, and since realloc may move
// it, the caller must go on with *ppDst.
int VLIBCUnicodeUTF16StrUpper(const char16_t *pSrc, char16_t **ppDst, int cchDst)
{
    if (!pSrc || !ppDst || !*ppDst || cchDst < 1) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *szLocale = nullptr;
    if (VLIBCUnicodeGetLocale(nullptr, &szLocale) < 0) {
        return -1;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t cch = u_strToUpper(*ppDst, cchDst, pSrc, -1, szLocale, &status);
    if (status <= U_ZERO_ERROR) {
        return cch;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR || cch < cchDst) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // The length leaves out the terminator: 10 units need room for 11. A failed realloc leaves the
    // old block with the caller.
    auto *pGrown = static_cast<char16_t *>(std::realloc(*ppDst, (static_cast<size_t>(cch) + 1) * sizeof(char16_t)));
    if (!pGrown) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *ppDst = pGrown;
    status = U_ZERO_ERROR;
    cch = u_strToUpper(*ppDst, cch + 1, pSrc, -1, szLocale, &status);
    if (status > U_ZERO_ERROR) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return cch;
}
