// Whether a change leaves a share as it is stored.
#include <cstring>

#include "vexa/update.h"

namespace {

// Two records are the same only when both have all six texts and these, the flags and the key
// length match; Complete guards the strcmp calls against null.
bool Complete(const VEXA_SHARE *p)
{
    return p && p->szName && p->szComment && p->szPath && p->szInvalidUsers && p->szWriteList && p->szReadList;
}

} // namespace

int ShareIsSame(const VEXA_SHARE *pA, const VEXA_SHARE *pB)
{
    // An incomplete record equals nothing, not even itself.
    if (!Complete(pA) || !Complete(pB)) {
        return 0;
    }
    // Texts are compared byte by byte, so the lists "a,b" and "b,a" differ.
    const bool same = std::strcmp(pA->szName, pB->szName) == 0 && std::strcmp(pA->szComment, pB->szComment) == 0 &&
                      std::strcmp(pA->szPath, pB->szPath) == 0 &&
                      std::strcmp(pA->szInvalidUsers, pB->szInvalidUsers) == 0 &&
                      std::strcmp(pA->szWriteList, pB->szWriteList) == 0 &&
                      std::strcmp(pA->szReadList, pB->szReadList) == 0 && pA->browseable == pB->browseable &&
                      pA->ftpFlags == pB->ftpFlags && pA->status == pB->status && pA->keyLength == pB->keyLength;
    return same ? 1 : 0;
}
