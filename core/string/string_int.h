// What the string splitters share: the writable copy they cut up, and the
// push of every field a splitter yields.
#pragma once

#include <cstring>

#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace core::internal {

// A heap copy of the caller's text, freed on every return; empty when out of
// memory.
inline vlibc::UniqueMalloc<char> CopyText(const char *szText)
{
    return vlibc::UniqueMalloc<char>(strdup(szText));
}

// The start of every splitter: a text, the delimiters (delimGiven) and a
// made list, then the copy of the text to cut up. Empty, with the error
// code set, when an argument is missing or memory runs out.
inline vlibc::UniqueMalloc<char> SplitStart(const char *szText, bool delimGiven, VLIBC_SZ_LIST **ppList)
{
    if (!szText || !delimGiven || !ppList || !*ppList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return vlibc::UniqueMalloc<char>();
    }
    auto copy = CopyText(szText);
    if (!copy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return copy;
}

// Pushes every field `nextField` cuts from the cursor until it gives NULL:
// the number of fields, or -1 when a push failed (the push records its code).
template <typename NextField> int PushFields(char *cursor, VLIBC_SZ_LIST **ppList, NextField nextField)
{
    int count = 0;
    while (const char *szField = nextField(&cursor)) {
        if (VLIBCSzListPush(ppList, szField) < 0) {
            return -1;
        }
        ++count;
    }
    return count;
}

} // namespace core::internal
