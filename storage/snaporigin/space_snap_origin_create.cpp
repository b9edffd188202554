// Making a space's snapshot origin and recording it in the space.
#include <cstring>

#include "snaporigin_int.h"
#include "vlibc/log.h"

// Makes the origin only when the space records none; otherwise it returns 0 without running
// dmsetup. The path is built in a local buffer of the same size, so a failure leaves the record
// empty.
int VEXASpaceSnapOriginCreate(SPACE_INFO *pSpace, const char *szDevice)
{
    VLIBC_CHECK_ARG(((void *)0) != pSpace, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDevice, -1);
    if (pSpace->snapOriginDevice[0] != '\0') {
        return 0;
    }
    char origin[sizeof(pSpace->snapOriginDevice)] = "";
    if (VEXASpaceSnapOriginDmCreate(pSpace->reference, szDevice, origin, sizeof(origin)) != 0) {
        return -1;
    }
    std::memcpy(pSpace->snapOriginDevice, origin, sizeof(origin));
    return 0;
}
