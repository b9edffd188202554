// Caseless comparison of two UTF-8 names: both are upper-cased first, so the
// order is that of the collation on the capital forms.
#include <unicode/ucol.h>

#include "unicode_int.h"
#include "vlibc/log.h"
#include "vlibc/unicode.h"

using namespace core::internal;

int VLIBCUnicodeUTF8StrCaseCmp(const char *szA, const char *szB)
{
    if (!szA || !szB) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -2;
    }
    UCollator *pCollator = VLIBCUnicodeOpenCollator();
    if (!pCollator) {
        return -2;
    }
    U16Buffer aText, aUpper, bText, bUpper;
    const auto upperCase = [](const char *sz, U16Buffer &text, U16Buffer &upper) {
        const int code = Utf8ToUtf16(sz, text);
        return code != 0 ? code : Utf16ToUpper(text, upper);
    };
    int code = upperCase(szA, aText, aUpper);
    if (code == 0) {
        code = upperCase(szB, bText, bUpper);
    }
    if (code != 0) {
        VLIBC_ERR(code);
        return -2;
    }
    switch (ucol_strcoll(pCollator, aUpper.Data(), aUpper.length, bUpper.Data(), bUpper.length)) {
    case UCOL_LESS:
        return -1;
    case UCOL_EQUAL:
        return 0;
    default:
        return 1;
    }
}
