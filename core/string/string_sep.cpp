// Splitting at delimiter characters, keeping empty fields.
#include <cstdlib>
#include <cstring>

#include "string_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCStrSep(const char *szText, const char *szDelim, VLIBC_SZ_LIST **ppList)
{
    const auto copy = core::internal::SplitStart(szText, szDelim != nullptr, ppList);
    if (!copy) {
        return -1;
    }
    // strsep yields a field, empty ones included, until the cursor runs out.
    return core::internal::PushFields(
        copy.get(), ppList, [szDelim](char **pCursor) { return *pCursor ? strsep(pCursor, szDelim) : nullptr; });
}
