// An IDENTIFY sector as any disk or bridge returns it (short answers padded
// with zeroes): the checksum, and the serial number and firmware revision
// texts taken from it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexa/smartctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    unsigned char sector[SMART_SECTOR_SIZE] = {};
    std::memcpy(sector, data, size < sizeof(sector) ? size : sizeof(sector));
    SmartSectorChecksum(sector);
    char serial[65];
    char firmware[65];
    SmartIdentifyStrCopy(serial, sector + 20, 20);
    SmartIdentifyStrCopy(firmware, sector + 46, 8);
    return 0;
}
