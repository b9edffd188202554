// Appending to a growable buffer; the buffer grows in steps of 1024 bytes,
// or by the text's own size for longer texts.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCStrCat(char **pszBuf, int *pcbBuf, const char *szText)
{
    if (!pszBuf || !pcbBuf) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!szText || !*szText) {
        return 0;
    }
    const size_t cbText = std::strlen(szText);
    if (cbText >= static_cast<size_t>(INT_MAX) - 1024) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (!*pszBuf || *pcbBuf <= 0) {
        // A buffer whose size was lost is released, not leaked.
        std::free(*pszBuf);
        *pszBuf = nullptr;
        const size_t cbNew = cbText + 1 > 1024 ? cbText + 1 : 1024;
        *pszBuf = static_cast<char *>(std::calloc(1, cbNew));
        if (!*pszBuf) {
            *pcbBuf = 0;
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pcbBuf = static_cast<int>(cbNew);
    }
    const size_t cbPresent = strnlen(*pszBuf, static_cast<size_t>(*pcbBuf));
    if (cbPresent == static_cast<size_t>(*pcbBuf)) {
        // No terminator within the recorded size: appending would run on
        // into memory that is not the buffer's.
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (cbPresent + cbText + 1 > static_cast<size_t>(*pcbBuf)) {
        const int64_t cbNew = static_cast<int64_t>(*pcbBuf) + (cbText > 1022 ? static_cast<int64_t>(cbText) + 1 : 1024);
        if (cbNew > INT_MAX) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        char *szGrown = static_cast<char *>(std::realloc(*pszBuf, static_cast<size_t>(cbNew)));
        if (!szGrown) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pszBuf = szGrown;
        *pcbBuf = static_cast<int>(cbNew);
    }
    if (cbPresent == 0) {
        std::snprintf(*pszBuf, static_cast<size_t>(*pcbBuf), "%s", szText);
    } else {
        std::memcpy(*pszBuf + cbPresent, szText, cbText + 1);
    }
    return 0;
}
