// Whether the disks of a list span the internal bays and an expansion unit,
// or several units.
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/log.h"

int VEXASpaceIsCrossEbox(const VLIBC_SZ_LIST *pDiskList)
{
    SPACE_CONTAINER_INFO answer{};
    if (VEXASpaceDiskListContainerType(pDiskList, &answer) != 0) {
        VLIBC_LOG("Failed to get disk container type");
        return 0;
    }
    return answer.containerType == SPACE_CONTAINER_CROSS_EBOX ? 1 : 0;
}
