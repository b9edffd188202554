// Removing a space's snapshot origin and emptying its record.
#include "snaporigin_int.h"
#include "vlibc/log.h"

// Calls VEXASpaceSnapOriginDmRemove first and empties the recorded device only once that has
// worked, so a failed call can be repeated; an empty record returns 0 at once.
int VEXASpaceSnapOriginRemove(SPACE_INFO *pSpace)
{
    VLIBC_CHECK_ARG(((void *)0) != pSpace, -1);
    if (pSpace->snapOriginDevice[0] == '\0') {
        return 0;
    }
    if (VEXASpaceSnapOriginDmRemove(pSpace->reference, pSpace->snapOriginDevice) != 0) {
        VLIBC_LOG("Deleting snapshot-origin of %s fail\n", pSpace->reference);
        return -1;
    }
    pSpace->snapOriginDevice[0] = '\0';
    return 0;
}
