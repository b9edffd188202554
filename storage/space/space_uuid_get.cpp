// The UUID that names a space: of its logical volume, its first array, its
// group, or its disk path.
#include <cstdlib>
#include <cstring>

#include "space_int.h"

// Picks the source of the UUID by space type, then by device type, and returns it as a heap copy
// that the caller must free. Null means that the source is absent or that a step failed.
char *VEXASpaceUuidGet(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    char *uuid = nullptr;
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        if (pSpace->deviceType == SPACE_DEVICE_DISK) {
            uuid = strdup(pSpace->path);
        } else if (pSpace->deviceType == SPACE_DEVICE_MULTI_ARRAY ||
                   std::strcmp(pSpace->path, pSpace->devicePath) != 0) {
            // A space on a logical volume.
            char buf[256] = "";
            // An empty UUID counts as a failure even when the call itself answers 0.
            if (VEXALvmLvUuidGet(pSpace->path, buf, sizeof(buf)) != 0 || buf[0] == '\0') {
                return nullptr;
            }
            uuid = strdup(buf);
        } else if (pSpace->pRaidList && pSpace->pRaidList->pInfo) {
            // Here path equals devicePath, so the space lies directly on an array; only the list's
            // first entry is consulted.
            uuid = strdup(pSpace->pRaidList->pInfo->uuid);
        } else {
            return nullptr;
        }
        break;
    case SPACE_TYPE_POOL:
        if (!pSpace->pVgInfo) {
            return nullptr;
        }
        uuid = strdup(pSpace->pVgInfo->uuid);
        break;
    default:
        VLIBC_LOG("Unknown space type: [%s]/[%d]", pSpace->path, pSpace->spaceType);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    // Only a failed strdup arrives here with null, since the cases without a source have already
    // returned.
    if (!uuid) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return uuid;
}
