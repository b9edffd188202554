// UTF-8 to upper-cased UTF-16, the first half of every operation of the
// UTF-8 family.
#include <cstring>

#include <unicode/ustring.h>

#include "unicode_int.h"
#include "vlibc/error_state.h"
#include "vlibc/unicode.h"

namespace core::internal {

int Utf8ToUtf16(const char *szSrc, U16Buffer &out)
{
    const size_t cb = std::strlen(szSrc);
    // UTF-8 never needs more code units than it has bytes; the text's length
    // must also fit ICU's 32-bit lengths.
    if (cb >= static_cast<size_t>(INT32_MAX / 2)) {
        return VLIBC_ERR_OUT_OF_MEMORY;
    }
    const int32_t cch = static_cast<int32_t>(2 * (cb + 1) - 1);
    if (!out.Reserve(cch)) {
        return VLIBC_ERR_OUT_OF_MEMORY;
    }
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(out.Data(), out.Capacity(), &out.length, szSrc, -1, &status);
    if (status > U_ZERO_ERROR) {
        return VLIBC_ERR_CHILD;
    }
    return 0;
}

int Utf16ToUpper(const U16Buffer &src, U16Buffer &out)
{
    const char *szLocale = nullptr;
    if (VLIBCUnicodeGetLocale(nullptr, &szLocale) < 0) {
        return VLIBC_ERR_NOT_FOUND;
    }
    if (!out.Reserve(2 * src.length + 1)) {
        return VLIBC_ERR_OUT_OF_MEMORY;
    }
    UErrorCode status = U_ZERO_ERROR;
    out.length = u_strToUpper(out.Data(), out.Capacity(), src.Data(), src.length, szLocale, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // A few letters upper-case to three code units.
        if (!out.Reserve(out.length + 1)) {
            return VLIBC_ERR_OUT_OF_MEMORY;
        }
        status = U_ZERO_ERROR;
        out.length = u_strToUpper(out.Data(), out.Capacity(), src.Data(), src.length, szLocale, &status);
    }
    if (status > U_ZERO_ERROR) {
        return VLIBC_ERR_CHILD;
    }
    return 0;
}

} // namespace core::internal
