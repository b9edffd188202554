// Every array the kernel runs, in one list.
#include "raid_int.h"

// Collects the paths of running arrays, reads each into a record and links the records into a list
// the caller must free. Arrays that vanish between the two steps are skipped, while other read
// errors drop the whole list and return -1. The caller's pointer is written only on success.
// Because pushes go in behind the head, arrays A, B, C come out as A, C, B.
int VEXARaidInfoEnum(RAID_LIST **ppList)
{
    if (!ppList) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList paths(VLIBCSzListAlloc(128));
    if (!paths || VEXARaidPathEnum(paths.ptr()) != 0) {
        VLIBC_LOG_DEBUG("failed to enum RAID Path");
        return -1;
    }
    RAID_LIST *pList = nullptr;
    const int count = paths.get()->count;
    for (int i = 0; i < count; ++i) {
        const char *path = VLIBCSzListGet(paths.get(), i);
        RAID_INFO *pInfo = nullptr;
        const int rc = VEXARaidInfoGet(path, &pInfo);
        if (rc == 0) {
            // Gone since the enumeration.
            continue;
        }
        if (rc < 0) {
            const int code = VLIBCErrorCodeGet();
            if (code == VEXA_ERR_RAID_BAD_PATH || code == VLIBC_ERR_OPEN || code == VEXA_ERR_RAID_NO_ARRAY) {
                VLIBC_LOG_DEBUG("RAID not exist %s", path);
                continue;
            }
            VLIBC_LOG_DEBUG("Failed to get RAID information %s, errno=0X%X", path, code);
            VLIBC_LOG_DEBUG("failed to enum RAID info");
            VEXARaidListFree(pList);
            return -1;
        }
        if (VEXARaidListPush(&pList, pInfo) != 0) {
            VEXARaidInfoFree(pInfo);
            VEXARaidListFree(pList);
            return -1;
        }
    }
    *ppList = pList;
    // An empty result is a success with a null list; VEXARaidListCount would answer -1 for null.
    return pList ? VEXARaidListCount(pList) : 0;
}
