// Splits "key=value" at its first "=" into a trimmed key and value.
#include <cstdlib>
#include <cstring>

#include "string_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

// Cuts a copy of the text at the first "=", trims both halves in place and pushes the key, then
// the value. A text without "=" fails before the list is touched.
int VLIBCStrSepPair(const char *szText, VLIBC_SZ_LIST **ppList)
{
    const auto copy = core::internal::SplitStart(szText, true, ppList);
    if (!copy) {
        return -1;
    }
    char *szKey = copy.get();
    char *szValue = std::strchr(szKey, '=');
    if (!szValue) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *szValue++ = '\0';
    // Zero is an empty key and is refused; the value may be empty.
    if (VLIBCStrTrimSpace(szKey, nullptr, 0) <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCSzListPush(ppList, szKey) < 0 || VLIBCStrTrimSpace(szValue, nullptr, 0) < 0 ||
        VLIBCSzListPush(ppList, szValue) < 0) {
        return -1;
    }
    return 0;
}
