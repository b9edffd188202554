// The bay type bit of a port type.
#include "vexa/disk.h"
#include "vexa/external.h"

// Maps a DISK_PORT_ value to its DISK_BAY_ counterpart, stored through pBit with 0 returned; a
// null pointer or an unlisted port gives -1 and stores nothing.
int VEXADiskTypeBitGet(int portType, int *pBit)
{
    if (!pBit) {
        return -1;
    }
    switch (portType) {
    case DISK_PORT_INTERNAL:
        *pBit = DISK_BAY_INTERNAL;
        return 0;
    case DISK_PORT_ESATA:
        *pBit = DISK_BAY_ESATA;
        return 0;
    case DISK_PORT_EUNIT:
        *pBit = DISK_BAY_EUNIT;
        return 0;
    case DISK_PORT_USB:
        *pBit = DISK_BAY_USB;
        return 0;
    case DISK_PORT_CACHE:
        *pBit = DISK_BAY_CACHE;
        return 0;
    default:
        return -1;
    }
}
