// Interface names reduced to the interfaces that exist.
#include "vexa/net.h"
#include "vexa/wins.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Reduces pList to the names that VLIBNetGetInterfaceInfo also reports, by collecting those in a
// second list and intersecting the two. Returns the number of names left, or -1.
int VLIBWinsCheckNic(VLIBC_SZ_LIST *pList)
{
    VLIBC_CHECK_ARG(((void *)0) != pList, -1);
    VEXA_NET_IF_INFO info[VEXA_NET_MAX_IF] = {};
    const int count = VLIBNetGetInterfaceInfo(info, VEXA_NET_MAX_IF, VEXA_NET_IF_LOGICAL);
    if (count < 0) {
        return -1;
    }
    vlibc::OwnedList existing(VLIBCSzListAlloc(512));
    if (!existing) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (VLIBCSzListPush(existing.ptr(), info[i].ifname) < 0) {
            return -1;
        }
    }
    // The result lands in the caller's own list, so its count is read only afterwards.
    if (!VLIBCSzListAnd(pList, existing.get(), 0)) {
        return -1;
    }
    return pList->count;
}
