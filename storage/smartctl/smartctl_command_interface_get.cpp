// Choosing the command interface that a disk's driver understands.
#include <fcntl.h>

#include "smartctl_int.h"
#include "vexa/disk.h"

namespace storage::internal {

int SmartOpenDevice(const char *szDevPath)
{
    return open(szDevPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace storage::internal

SMART_COMMAND_INTERFACE command_interface_get(const char *szDevPath)
{
    // A USB bridge speaks only the SCSI/ATA translation, whatever driver
    // the SoC has.
    int bit = 0;
    if ((VEXADiskContainerGet(szDevPath, &bit) == 0 && bit == DISK_BAY_USB) ||
        VEXADiskTransportTypeGet(szDevPath) == SMART_TRANSPORT_SAT) {
        return sat_command_interface;
    }
    if (VEXADiskTransportTypeGet(szDevPath) == SMART_TRANSPORT_SAS) {
        return sas_command_interface;
    }
    if (VEXADiskIsMvSocDriver(szDevPath) == 1) {
        return marvell_command_interface;
    }
    return ata_command_interface;
}
