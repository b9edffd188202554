// Preparing the disks that join a space, by the space's type.
#include "prepare_int.h"
#include "vexa/ssdcache.h"

// Picks the preparation routine by the space's type: SSD caches have their own, the other listed
// types share one, and a type outside both groups succeeds with nothing done.
int VEXASpaceDisksInit(const SPACE_INFO *pSpace, const VLIBC_SZ_LIST *pDisks, const SPACE_DISK_INIT_REQUEST *pValues,
                       VLIBC_SZ_LIST **ppPaths)
{
    if (!pSpace || !pDisks || !pValues) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int rc = 0;
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED: {
        // The caller's request is const, so the disk list goes into a copy and replaces whatever
        // list the request carried.
        SPACE_DISK_INIT_REQUEST request = *pValues;
        request.pDisks = pDisks;
        rc = VEXASpaceDiskInit(&request, ppPaths, nullptr);
        break;
    }
    case SPACE_TYPE_SSD_CACHE:
        rc = VEXASpaceSsdCacheDiskInit(pDisks, ppPaths);
        break;
    default:
        return 0;
    }
    if (rc != 0) {
        VLIBC_LOG("failed to init disks");
        return -1;
    }
    return 0;
}
