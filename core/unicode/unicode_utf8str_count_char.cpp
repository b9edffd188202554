// Name length limits count characters, not bytes.
#include <unicode/ustring.h>

#include "unicode_int.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

using namespace core::internal;

// Counts code points after conversion to UTF-16, so a surrogate pair counts once: an emoji of four
// bytes and two code units gives 1.
int VLIBCUnicodeUTF8StrCountChar(const char *szSrc)
{
    if (!szSrc) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    U16Buffer text;
    const int code = Utf8ToUtf16(szSrc, text);
    if (code != 0) {
        VLIBC_ERR(code);
        return -1;
    }
    return u_countChar32(text.Data(), text.length);
}
