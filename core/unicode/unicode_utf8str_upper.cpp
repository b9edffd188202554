// Upper-cased UTF-8 names are the keys of the account and share databases.
#include <cstdlib>
#include <cstring>

#include <unicode/ustring.h>

#include "unicode_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

using namespace core::internal;

// Converts the text to UTF-16, upper-cases it there and converts it back, then copies the result
// out if it fits. The return value is the full length in bytes without the NUL even when nothing
// was copied, so a call with cbDst 0 asks for the size.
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
    U16Buffer text, upper;
    int code = Utf8ToUtf16(szSrc, text);
    if (code == 0) {
        code = Utf16ToUpper(text, upper);
    }
    if (code != 0) {
        VLIBC_ERR(code);
        return -1;
    }
    // Three UTF-8 bytes at most per UTF-16 code unit.
    const size_t cbOut = 3 * static_cast<size_t>(upper.length) + 1;
    // The result is built apart from the destination, so szDst may be szSrc itself.
    const vlibc::UniqueMalloc<char> out(static_cast<char *>(std::malloc(cbOut)));
    if (!out) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int32_t cbResult = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.get(), static_cast<int32_t>(cbOut), &cbResult, upper.Data(), upper.length, &status);
    if (status > U_ZERO_ERROR) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    if (cbDst > 0) {
        // The NUL needs a byte too: 5 bytes fit a cbDst of 6, while a cbDst of 5 leaves szDst
        // empty.
        if (cbResult < cbDst) {
            std::memcpy(szDst, out.get(), static_cast<size_t>(cbResult) + 1);
        } else {
            *szDst = '\0';
        }
    }
    return cbResult;
}
