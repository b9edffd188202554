// The device of the appliance's first data area.
#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/log.h"

int VEXADiskFirstDataDevicePathGet(char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(0 < cbPath, -1);
    return storage::internal::SystemDevicePathGet(szPath, cbPath, "/dev/md2", 3);
}
