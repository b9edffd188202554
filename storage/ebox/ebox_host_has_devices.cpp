// Whether a SCSI host is a chip of an expansion unit with disks behind it.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

int VEXAEBoxHostHasDevices(const char *szHostPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szHostPath, 0);
    // Without expansion units no host is asked: the driver's files of other
    // platforms are not this driver's.
    if (VEXAEBoxIsSupported() != 1) {
        return 0;
    }
    char infoFile[EBOX_PATH_MAX];
    if (!vlibc::FormatInto(infoFile, sizeof(infoFile), "%s%s", szHostPath, storage::internal::kEBoxInfoName)) {
        return 0;
    }
    char list[storage::internal::kEBoxListBytes];
    return VEXAEBoxInfoKeyGet("vexa_device_list", infoFile, list, sizeof(list));
}

int VEXAEBoxHostNumHasDevices(unsigned int uHostNumber)
{
    char hostDir[32];
    char hostPath[64];
    if (!vlibc::FormatInto(hostDir, sizeof(hostDir), "host%u", uHostNumber) ||
        !vlibc::FormatInto(hostPath, sizeof(hostPath), storage::internal::kEBoxHostPathFormat, hostDir)) {
        return 0;
    }
    return VEXAEBoxHostHasDevices(hostPath);
}
