// The system arrays: root "/dev/md0" and swap "/dev/md1".
#include "raid_int.h"

// Loads the records of both system arrays as a pair: if either lookup fails, whatever was loaded
// is released and -1 returned. After success the caller hands them back through
// VEXARaidSystemFree.
int VEXARaidSystemGet(RAID_SYSTEM *pSystem)
{
    if (!pSystem) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Cleared first because the failure path frees both pointers, whatever the caller left in
    // them.
    pSystem->pRoot = nullptr;
    pSystem->pSwap = nullptr;
    if (VEXARaidInfoGet("/dev/md0", &pSystem->pRoot) != 1) {
        VLIBC_LOG_DEBUG("Failed to get information of /dev/md0, errno=0x%X.", VLIBCErrorCodeGet());
        VLIBC_ERR(VEXA_ERR_RAID_SYSTEM_MISSING);
        VEXARaidSystemFree(pSystem);
        return -1;
    }
    if (VEXARaidInfoGet("/dev/md1", &pSystem->pSwap) != 1) {
        VLIBC_LOG_DEBUG("Failed to get information of /dev/md1, errno=0x%X.", VLIBCErrorCodeGet());
        VLIBC_ERR(VEXA_ERR_RAID_SYSTEM_MISSING);
        VEXARaidSystemFree(pSystem);
        return -1;
    }
    return 0;
}

void VEXARaidSystemFree(RAID_SYSTEM *pSystem)
{
    if (!pSystem) {
        return;
    }
    VEXARaidInfoFree(pSystem->pRoot);
    VEXARaidInfoFree(pSystem->pSwap);
    // Cleared so that a second call does not free the same records again.
    pSystem->pRoot = nullptr;
    pSystem->pSwap = nullptr;
}
