// Splitting at delimiter characters, skipping empty fields.
#include <cstdlib>
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

// Steps strsep past empty fields to the next one with text, moving the caller's cursor along.
// VLIBCStrTok drives it over a duplicate of its text and counts the pushes.
char *VLIBCStrSepToken(char **pszCursor, const char *szDelim)
{
    if (!pszCursor || !szDelim) {
        return nullptr;
    }
    while (*pszCursor) {
        char *szField = strsep(pszCursor, szDelim);
        if (*szField) {
            return szField;
        }
    }
    return nullptr;
}

int VLIBCStrTok(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList)
{
    if (!szText || !szDelim || !ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char *szCopy = strdup(szText);
    if (!szCopy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int count = 0;
    char *cursor = szCopy;
    // Null comes once the cursor has run out, so ",,a" split at "," pushes only "a", and ",,"
    // pushes nothing and returns 0.
    while (const char *szField = VLIBCStrSepToken(&cursor, szDelim)) {
        if (VLIBCSzListPush(ppList, szField) < 0) {
            count = -1;
            break;
        }
        ++count;
    }
    std::free(szCopy);
    return count;
}
