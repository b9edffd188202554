// Splitting at delimiter characters, skipping empty fields.
#include <cstdlib>
#include <cstring>

#include "string_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

// Hands out the next non-empty field by repeating strsep, and VLIBCStrTok lets PushFields draw its
// fields from here. The fields point into the caller's buffer, which strsep cuts with NULs.
char *VLIBCStrSepToken(char **pszCursor, const char *szDelim)
{
    if (!pszCursor || !szDelim) {
        return nullptr;
    }
    // strsep nulls the cursor after the last field, which ends the loop.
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
    const auto copy = core::internal::SplitStart(szText, szDelim != nullptr, ppList);
    if (!copy) {
        return -1;
    }
    return core::internal::PushFields(copy.get(), ppList,
                                      [szDelim](char **pCursor) { return VLIBCStrSepToken(pCursor, szDelim); });
}
