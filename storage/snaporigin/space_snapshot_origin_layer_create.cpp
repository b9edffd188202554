// Putting the snapshot-origin layer over one space, or taking it off.
#include "snaporigin_int.h"
#include "vlibc/log.h"

// Both calls pass the space on with the kind VSPACE_KIND_SNAPSHOT_ORG and turn a nonzero result
// into a log line and -1. The buffer top is local, so whatever is written to it is dropped and
// callers learn only success or failure.
int VEXASpaceSnapshotOriginLayerCreate(SPACE_INFO *pSpace)
{
    VLIBC_CHECK_ARG(((void *)0) != pSpace, -1);
    char top[128] = "";
    if (VEXAVirtualSpaceCreate(pSpace, VSPACE_KIND_SNAPSHOT_ORG, nullptr, top, sizeof(top)) != 0) {
        VLIBC_LOG("failed to create snapshot-origin on [%s] " VLIBC_ERR_SUFFIX, pSpace->path, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int VEXASpaceSnapshotOriginLayerDelete(SPACE_INFO *pSpace)
{
    VLIBC_CHECK_ARG(((void *)0) != pSpace, -1);
    char top[128] = "";
    if (VEXAVirtualSpaceDelete(pSpace, VSPACE_KIND_SNAPSHOT_ORG, top, sizeof(top)) != 0) {
        VLIBC_LOG("failed to delete snapshot_origin on [%s] " VLIBC_ERR_SUFFIX, pSpace->path, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
