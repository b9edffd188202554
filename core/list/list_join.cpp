// Joins the items into one text, growing the caller's heap buffer to fit.
#include <climits>
#include <cstdlib>

#include "list_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCSzListJoin(const VLIBC_SZ_LIST *pList, const char *szSep, char **pszBuf, int *pcbBuf)
{
    if (!pList || !szSep || !pszBuf || !pcbBuf || !*pszBuf || *pcbBuf < 0) {
        VLIBC_LOG("Parameter error");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pList->count == 0) {
        return 0;
    }
    const size_t cbSep = std::strlen(szSep);
    size_t cbNeed = 1;
    for (int i = 0; i < pList->count; ++i) {
        cbNeed += std::strlen(ItemText(pList, i)) + cbSep;
    }
    // The result is reported as an int: a join beyond that cannot be told.
    if (cbNeed > INT_MAX) {
        VLIBC_LOG("Out of memory!!");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (static_cast<size_t>(*pcbBuf) < cbNeed) {
        char *szGrown = static_cast<char *>(std::realloc(*pszBuf, cbNeed));
        if (!szGrown) {
            std::free(*pszBuf);
            *pszBuf = nullptr;
            VLIBC_LOG("Out of memory!!");
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        *pszBuf = szGrown;
        *pcbBuf = static_cast<int>(cbNeed);
    }
    char *szOut = *pszBuf;
    std::memset(szOut, 0, static_cast<size_t>(*pcbBuf));
    for (int i = 0; i < pList->count; ++i) {
        const char *szItem = ItemText(pList, i);
        const size_t cbItem = std::strlen(szItem);
        std::memcpy(szOut, szItem, cbItem);
        szOut += cbItem;
        std::memcpy(szOut, szSep, cbSep);
        szOut += cbSep;
    }
    // The separator after the last item goes.
    *(szOut - cbSep) = '\0';
    return static_cast<int>(cbNeed);
}
