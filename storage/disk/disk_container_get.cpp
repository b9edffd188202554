// The bay type bit of a disk's port.
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vlibc/log.h"

int VEXADiskContainerGet(const char *szPath, int *pBit)
{
    if (!szPath || !pBit || VEXADiskTypeBitGet(VEXAExternalDiskPortCheck(szPath), pBit) != 0) {
        VLIBC_LOG("bad paramters");
        return -1;
    }
    return 0;
}
