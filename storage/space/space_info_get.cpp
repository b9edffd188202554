// The one space whose path is given.
#include "space_int.h"

int VEXASpaceInfoGet(const char *szPath, SPACE_INFO **ppSpace)
{
    if (!szPath || !ppSpace || *ppSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_FILTER filter{};
    filter.szPath = szPath;
    SPACE_INFO *pList = nullptr;
    const int count = VEXASpaceInfoEnum(&filter, &pList);
    if (count < 0) {
        VLIBC_LOG("Failed to FILTER space info: %s", szPath);
        return -1;
    }
    if (!pList) {
        return 0;
    }
    // Several records can share a path (the building copy of a space): the
    // first is the answer.
    VEXASpaceInfoListFree(pList->pNext);
    pList->pNext = nullptr;
    *ppSpace = pList;
    return 1;
}
