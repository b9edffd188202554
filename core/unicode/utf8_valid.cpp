// Whether a text can go into a document other programs parse: JSON and XML
// must be UTF-8, and XML 1.0 has no way at all to carry most control
// characters, not even as a character reference. A writer that let such a
// text through would leave a file its readers refuse whole.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "vlibc/unicode.h"

namespace {

// Every character of the text passes the test, and the text is well-formed
// UTF-8 as ICU judges it: shortest forms only, no surrogates, nothing above
// U+10FFFF.
template <typename Accept> bool EveryChar(const char *szText, Accept accept)
{
    if (!szText) {
        return false;
    }
    const auto *s = reinterpret_cast<const uint8_t *>(szText);
    const auto len = static_cast<int32_t>(std::strlen(szText));
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0 || !accept(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool vlibc::Utf8Valid(const char *szText)
{
    return EveryChar(szText, [](UChar32) { return true; });
}

bool vlibc::Utf8XmlText(const char *szText)
{
    // XML 1.0's Char: tab, line feed, carriage return and everything from
    // U+0020 on, but U+FFFE and U+FFFF (surrogates are no UTF-8 already).
    return EveryChar(szText, [](UChar32 c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
    });
}
