// The device of the appliance's first data area.
#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/conf.h"

// Writes "/dev/md2" where RAID is supported, else "/dev/sda3", into the caller's buffer; a path
// that does not fit sets an error and gives -1.
int VEXADiskFirstDataDevicePathGet(char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(0 < cbPath, -1);
    const bool ok = VLIBCConfSupportRaid() ? vexa_storage::FormatInto(szPath, cbPath, "%s", "/dev/md2")
                                           : vexa_storage::FormatInto(szPath, cbPath, "%s/%sa3", "/dev", "sd");
    if (!ok) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
