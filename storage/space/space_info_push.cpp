// Appending a space record to a list.
#include "space_int.h"

// Walks to the null link at the end and stores pSpace there, its own pNext left as given.
int VEXASpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pSpace)
{
    if (!ppList || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_INFO **ppTail = ppList;
    while (*ppTail) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pSpace;
    return 0;
}
