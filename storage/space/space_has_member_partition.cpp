// Whether a member of one of the space's arrays is partition n of its disk.
#include "space_int.h"
#include "vexa/disk.h"

int VEXASpaceHasMemberPartition(const SPACE_INFO *pSpace, int n)
{
    if (!pSpace) {
        return 0;
    }
    for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
        for (const RAID_DISK *pDisk = pNode->pInfo ? pNode->pInfo->pDisks : nullptr; pDisk; pDisk = pDisk->pNext) {
            DISK_TOPOLOGY topology{};
            if (VEXADiskPathParse(pDisk->path, &topology) == 0 && topology.partitionNumber == n) {
                return 1;
            }
        }
    }
    return 0;
}
