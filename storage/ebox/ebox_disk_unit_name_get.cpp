// The unit and position of an expansion-unit disk.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXAEBoxDiskUnitNameGet(const char *szDisk, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    if (VEXAEBoxIsSupported() != 1) {
        return -1;
    }
    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> units;
    // Finding no unit (0) is answered with -1 like a failed enumeration, and szBuf is not written
    // on this path.
    if (VEXAEBoxHostInfoEnum(units.ptr()) <= 0) {
        return -1;
    }
    return VEXAEBoxHostListDiskFind(units.get(), szDisk, szBuf, cbBuf);
}
