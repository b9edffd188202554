// What the string splitters share: the writable copy they cut up, and the
// push of every field a splitter yields.
#pragma once

#include <cstring>

#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace core::internal {

// A heap copy of the caller's text, freed on every return; empty when out of
// memory.
inline vlibc::UniqueMalloc<char> CopyText(const char *szText)
{
    return vlibc::UniqueMalloc<char>(strdup(szText));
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
