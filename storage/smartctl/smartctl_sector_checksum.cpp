// Sector checksums and the byte order of SMART words.
#include "vexa/smartctl.h"

unsigned char SmartSectorChecksum(const unsigned char *pbSector)
{
    unsigned char sum = 0;
    for (int i = 0; pbSector && i < SMART_SECTOR_SIZE; ++i) {
        sum = static_cast<unsigned char>(sum + pbSector[i]);
    }
    return sum;
}

void SmartWordSwap(uint16_t *pWord)
{
    if (pWord) {
        *pWord = static_cast<uint16_t>((*pWord >> 8) | (*pWord << 8));
    }
}

int SmartNeedSwap(void)
{
    // The sectors are little-endian, as is every processor of the appliance.
    return 0;
}
