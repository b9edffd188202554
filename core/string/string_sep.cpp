// Splitting at delimiter characters, keeping empty fields.
#include <cstdlib>
#include <cstring>

#include "string_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCStrSep(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList)
{
    if (!szText || !szDelim || !ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const auto copy = core::internal::CopyText(szText);
    if (!copy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // strsep yields a field, empty ones included, until the cursor runs out.
    return core::internal::PushFields(
        copy.get(), ppList, [szDelim](char **pCursor) { return *pCursor ? strsep(pCursor, szDelim) : nullptr; });
}
