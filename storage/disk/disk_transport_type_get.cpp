// The transport kind of a disk for the SMART code.
#include "vexa/disk.h"

// This system's disks all speak plain ATA through the SCSI layer: no
// SAT-only or SAS transport needs the special commands.
int VEXADiskTransportTypeGet(const char *szDevPath)
{
    (void)szDevPath;
    return 0;
}
