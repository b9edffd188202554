// Which array a device's superblock names.
#include <cstdio>

#include "raid_int.h"

// Examines the device's superblock and parses the array number out of the md path stored there, so
// "/dev/md3" returns 1 with *pN set to 3.
int VEXARaidSuperblockMdMatch(const char *szDevice, int *pN)
{
    if (!szDevice || !pN) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    RAID_SUPERBLOCK superblock{};
    // Any result but 1, a failed examination included, counts as naming no array.
    if (VEXARaidSuperblockGet(szDevice, &superblock) != 1) {
        return 0;
    }
    int n = -1;
    if (std::sscanf(superblock.mdPath, "/dev/md%d", &n) != 1) {
        VLIBC_LOG("Failed to sscanf [%s], errno=%m", superblock.mdPath);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    *pN = n;
    return 1;
}
