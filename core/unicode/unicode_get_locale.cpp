// The process's collation locale: nothing in the system sets one, so the
// name stays empty, which selects ICU's root collation.
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/unicode.h"

namespace {

char gszLocale[64] = "";
bool gLocaleChecked = false;

const char *const kSupportedLocales[] = {
    "", "de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE",
};

} // namespace

int VLIBCUnicodeGetLocale(const char *szRecheck, const char **pszLocale)
{
    if (pszLocale) {
        *pszLocale = gszLocale;
    }
    if (!szRecheck && gLocaleChecked) {
        return 1;
    }
    for (const char *szName : kSupportedLocales) {
        if (std::strcmp(gszLocale, szName) == 0) {
            gLocaleChecked = true;
            return 1;
        }
    }
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return -1;
}
