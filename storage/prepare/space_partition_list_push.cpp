// Plan entries: one partition number, its size and the disks that get it.
#include <cerrno>
#include <cstdlib>

#include "prepare_int.h"

namespace storage::internal {

// Makes plan entries, chains them and releases them. An entry starts zeroed, so its null pNext
// lets it be pushed as it is, and once pushed it belongs to the list, whose release frees its disk
// list too. The size helper stands apart and works on sector counts alone.
SPACE_PARTITION_LIST *PartitionListAlloc(int partNo, uint64_t sectors)
{
    auto *pEntry = static_cast<SPACE_PARTITION_LIST *>(calloc(1, sizeof(SPACE_PARTITION_LIST)));
    if (!pEntry) {
        VLIBC_LOG("failed to allocate for partition list, err='%m'");
        return nullptr;
    }
    pEntry->pDisks = VLIBCSzListAlloc(128);
    if (!pEntry->pDisks) {
        VLIBC_LOG("failed to allocate for partition list, errno=0x%X", VLIBCErrorCodeGet());
        free(pEntry);
        return nullptr;
    }
    pEntry->partNo = partNo;
    pEntry->sectors = sectors;
    return pEntry;
}

uint64_t LogicalSliceSectors(uint64_t room)
{
    // Rounds down twice, to whole cylinders and then to a multiple of 32 sectors: a value of 1000
    // would leave the mask as 992.
    const uint64_t aligned = (room - room % SPACE_CYLINDER_SECTORS) & ~uint64_t{31};
    // The comparison keeps the unsigned subtraction from wrapping to a huge size when the room is
    // too small.
    return aligned > SPACE_RESERVED_GAP_SECTORS ? aligned - SPACE_RESERVED_GAP_SECTORS : 0;
}

} // namespace storage::internal

int VEXASpacePartitionListPush(SPACE_PARTITION_LIST **ppList, SPACE_PARTITION_LIST *pEntry)
{
    if (!ppList || !pEntry) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Walking the links rather than the entries makes an empty list no special case.
    SPACE_PARTITION_LIST **ppTail = ppList;
    while (*ppTail) {
        ppTail = &(*ppTail)->pNext;
    }
    *ppTail = pEntry;
    return 0;
}

void VEXASpacePartitionListFree(SPACE_PARTITION_LIST *pList)
{
    while (pList) {
        SPACE_PARTITION_LIST *pNext = pList->pNext;
        VLIBCSzListFree(pList->pDisks);
        free(pList);
        pList = pNext;
    }
}
