// Text made safe to stand between double quotes of a JSON or key-value file.
#include <cstddef>

#include "vexa/migration_step.h"

int EscapeQuoteString(const char *szSrc, char *szDst, int cbDst)
{
    if (!szSrc || !szDst || szSrc == szDst || cbDst <= 0) {
        return -1;
    }
    const size_t room = static_cast<size_t>(cbDst);
    size_t out = 0;
    for (const char *p = szSrc; *p; ++p) {
        const bool escaped = *p == '"' || *p == '\\';
        // The character, its backslash and the NUL after them must fit.
        if (out + (escaped ? 2 : 1) >= room) {
            return -1;
        }
        if (escaped) {
            szDst[out++] = '\\';
        }
        szDst[out++] = *p;
    }
    szDst[out] = '\0';
    return 0;
}
