// Where the disks of a space sit: internal bays, one expansion unit, or
// across them.
#include "space_int.h"
#include "vexa/disk.h"

// Counts the disks by bay type in one pass and remembers the first expansion unit met, which is
// enough to tell one unit from several. Both counts are stored before the type is chosen, so they
// are filled in even when no disk could be placed and the call returns -1.
int VEXASpaceDiskListContainerType(const VLIBC_SZ_LIST *pDiskList, SPACE_CONTAINER_INFO *pAnswer)
{
    if (!pDiskList || !pAnswer) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int internal = 0;
    int ebox = 0;
    int firstUnit = -1;
    bool secondUnit = false;
    for (int i = 0; i < pDiskList->count; ++i) {
        const char *disk = VLIBCSzListGet(pDiskList, i);
        DISK_TOPOLOGY topology{};
        if (!disk || VEXADiskPathParse(disk, &topology) != 0) {
            VLIBC_LOG("Bad disk path: %s", disk ? disk : "");
            // An unreadable path is left out of the counts and does not fail the call.
            continue;
        }
        if (topology.bayType == DISK_BAY_INTERNAL) {
            ++internal;
        } else if (topology.bayType == DISK_BAY_EUNIT) {
            ++ebox;
            if (firstUnit < 0) {
                firstUnit = topology.unitIndex;
            } else if (topology.unitIndex != firstUnit) {
                secondUnit = true;
            }
        }
    }
    pAnswer->internalCount = internal;
    pAnswer->eboxCount = ebox;
    // Two disks in unit 1 give EBOX; units 1 and 2, or unit 1 and an internal bay, give
    // CROSS_EBOX.
    if (ebox > 0 && (internal > 0 || secondUnit)) {
        pAnswer->containerType = SPACE_CONTAINER_CROSS_EBOX;
    } else if (internal > 0) {
        pAnswer->containerType = SPACE_CONTAINER_INTERNAL;
    } else if (ebox > 0) {
        pAnswer->containerType = SPACE_CONTAINER_EBOX;
    } else {
        VLIBC_LOG("Impossible!! internal/ebox disk Count are both 0");
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
