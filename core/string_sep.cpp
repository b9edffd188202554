// Splitting at delimiter characters, keeping empty fields.
#include <cstdlib>
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

// Lets strsep cut a duplicate of the text and pushes each piece on the caller's list, returning
// the count or -1.
int VLIBCStrSep(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList)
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
    // The cursor turns null after the last field: "a,,b" gives three fields, an empty text one.
    while (cursor) {
        const char *szField = strsep(&cursor, szDelim);
        if (VLIBCSzListPush(ppList, szField) < 0) {
            count = -1;
            break;
        }
        ++count;
    }
    std::free(szCopy);
    return count;
}
