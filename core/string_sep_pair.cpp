// Splits "key=value" at its first "=" into a trimmed key and value.
#include <cstdlib>
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

// Cuts a duplicate of the text at its first "=" and pushes the trimmed key, then the trimmed
// value. The result stays -1 until the last push succeeds, and each path after strdup reaches the
// one free.
int VLIBCStrSepPair(const char *szText, VLIBC_SZ_LIST **ppList)
{
    if (!szText || !ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char *szCopy = strdup(szText);
    if (!szCopy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int result = -1;
    char *szValue = std::strchr(szCopy, '=');
    if (!szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
    } else {
        *szValue++ = '\0';
        // The key must keep at least one character; the value may trim to length 0.
        if (VLIBCStrTrimSpace(szCopy, nullptr, 0) <= 0) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        } else if (VLIBCSzListPush(ppList, szCopy) >= 0 && VLIBCStrTrimSpace(szValue, nullptr, 0) >= 0 &&
                   VLIBCSzListPush(ppList, szValue) >= 0) {
            result = 0;
        }
    }
    std::free(szCopy);
    return result;
}
