// Locks or unlocks a whole MTD partition.
#include "mtd_int.h"
#include "updt/mtd.h"

int VEXAMTDILock(const char *szDevPath, int fLock)
{
    return updater::internal::WholeDeviceCall(__func__, szDevPath, fLock == 1 ? MEMLOCK : MEMUNLOCK, "lock/unlock");
}

int VEXAMTDUnlock(const char *szDevPath)
{
    return VEXAMTDILock(szDevPath, 0);
}
