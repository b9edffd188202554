// Building records and their list.
#include <cstdlib>

#include "space_int.h"

namespace {

// Creates, chains and frees building records. A record comes zeroed with two empty string lists of
// its own, and freeing takes a whole chain, so a single record must have a NULL pNext, as a new
// one does.
constexpr int kListBytes = 64;

} // namespace

SPACE_BUILDING *VEXASpaceBuildFileObjectAlloc(void)
{
    SPACE_BUILDING *pBuilding = static_cast<SPACE_BUILDING *>(std::calloc(1, sizeof(SPACE_BUILDING)));
    if (!pBuilding) {
        VLIBC_LOG_DEBUG("Failed to alloc space building object, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    pBuilding->pBuildingDevices = VLIBCSzListAlloc(kListBytes);
    pBuilding->pDisks = VLIBCSzListAlloc(kListBytes);
    if (!pBuilding->pBuildingDevices || !pBuilding->pDisks) {
        VLIBC_LOG_DEBUG("Failed to alloc space building device, errno=0x%X",
                        static_cast<unsigned>(VLIBCErrorCodeGet()));
        // The zeroed pNext makes the loop in the free function stop after this one record.
        VEXASpaceBuildFileObjectFree(pBuilding);
        return nullptr;
    }
    return pBuilding;
}

void VEXASpaceBuildFileObjectFree(SPACE_BUILDING *pList)
{
    while (pList) {
        // The link is read before the record that holds it is freed.
        SPACE_BUILDING *pNext = pList->pNext;
        VLIBCSzListFree(pList->pBuildingDevices);
        VLIBCSzListFree(pList->pDisks);
        std::free(pList);
        pList = pNext;
    }
}

void VEXASpaceBuildFileObjectPush(SPACE_BUILDING **ppList, SPACE_BUILDING *pBuilding)
{
    if (!ppList || !pBuilding) {
        return;
    }
    // The first record read stays the head; each later one goes right
    // behind it.
    if (!*ppList) {
        pBuilding->pNext = nullptr;
        *ppList = pBuilding;
        return;
    }
    // Pushing A, B and C in turn gives the order A, C, B.
    pBuilding->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pBuilding;
}
