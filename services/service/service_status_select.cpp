// The services of a set whose status is among those of a mask: appended to
// another list, or kept in the set alone.
#include "service_int.h"
#include "vlibc/log.h"

int VLIBServiceStatusSelect(VLIBC_SZ_LIST *pSet, int mask, VLIBC_SZ_LIST **ppOut)
{
    VLIBC_CHECK_ARG(((void *)0) != pSet, -1);
    VLIBC_CHECK_ARG(((void *)0) == ppOut || NULL != *ppOut, -1);
    // From the last to the first, so that a removal moves nothing not yet
    // looked at.
    for (int i = ppOut ? 0 : pSet->count - 1; ppOut ? i < pSet->count : i >= 0; i += ppOut ? 1 : -1) {
        const char *service = VLIBCSzListGet(pSet, i);
        int status = 0;
        if (VLIBServiceStatusGet(service, &status) != 0) {
            return -1;
        }
        const bool selected = (status & mask) != 0;
        if (ppOut) {
            if (selected && VLIBCSzListPush(ppOut, service) < 0) {
                return -1;
            }
        } else if (!selected) {
            VLIBCSzListRemove(pSet, i);
        }
    }
    return 0;
}
