// Which MTD device holds the raw copy of a boot image.
#include <cstring>

#include "updt/ubifs_volume.h"
#include "vlibc/log.h"

// Maps a boot image's name to the MTD device of its raw copy through an exact, case-sensitive
// search of a fixed table.
const UPDT_UBIFS_MTD_DEV gUbifsMtdDevTable[UPDT_UBIFS_MTD_DEV_ROWS] = {
    {"zImage", "/dev/mtd3"},
    {"rd.gz", "/dev/mtd4"},
    {"vendor", "/dev/mtd5"},
};

int UPDTGetUbifsMtdDevice(const char *szName, const char **pszDevice)
{
    if (!szName || !pszDevice) {
        VLIBC_LOG("Bad parameters");
        return -1;
    }
    *pszDevice = nullptr;
    for (const UPDT_UBIFS_MTD_DEV &row : gUbifsMtdDevTable) {
        if (std::strcmp(row.szName, szName) == 0) {
            *pszDevice = row.szDevice;
            break;
        }
    }
    // An unknown name also returns 0, with *pszDevice null, so callers must check the pointer too.
    return 0;
}
