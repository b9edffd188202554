// The temperature of a disk.
//
// The reading comes from the disk's SMART attributes, which the SMART code
// reads; until it does, a running disk has no reading here.
#include "disk_int.h"
#include "vexa/disk.h"

int VEXADiskTemperatureGet(const char *szDevPath)
{
    if (VEXADiskIsRunning(szDevPath) != 1) {
        return -1;
    }
    return -1;
}
