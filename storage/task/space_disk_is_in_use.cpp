// Whether offered disks already carry a volume, a LUN or a pool.
#include "task_int.h"

// Returns 1 at the first disk that is in use, without looking at the rest, 0 when none is, and -1
// on failure.
int VEXASpaceDiskIsInUse(const VLIBC_SZ_LIST *pDisks)
{
    if (!pDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int mask = SPACE_TYPE_VOLUME | SPACE_TYPE_LUN | SPACE_TYPE_POOL;
    for (int i = 0; i < pDisks->count; ++i) {
        SPACE_FILTER filter{};
        filter.szMemberDisk = VLIBCSzListGet(pDisks, i);
        filter.pSpaceTypeMask = &mask;
        SPACE_INFO *pList = nullptr;
        const int found = VEXASpaceInfoEnum(&filter, &pList);
        // Only the count matters, so the list is freed before the result is examined and no return
        // path leaks it.
        VEXASpaceInfoListFree(pList);
        if (found < 0) {
            VLIBC_LOG("Failed to enum spaces'");
            return -1;
        }
        if (found > 0) {
            return 1;
        }
    }
    return 0;
}
