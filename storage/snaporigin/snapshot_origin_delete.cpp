// The snapshot-origin layer's Delete and UnLoad: the origin target removed.
#include "snaporigin_int.h"
#include "vlibc/log.h"

namespace {

// Delete and UnLoad both end here. The space is only handed on, and any nonzero result of the
// removal becomes -1.
int RemoveOrigin(SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXASpaceSnapOriginRemove(pSpace) != 0) {
        VLIBC_LOG("failed to remove snapshot-origin %s", pSpace->path);
        return -1;
    }
    return 0;
}

} // namespace

int SnapshotOrigin_Delete(const VSPACE_DELETE_INPUT *pInput)
{
    // A null input is passed on as a null space, so RemoveOrigin is the one place that checks,
    // logs and sets the error.
    return RemoveOrigin(pInput ? pInput->pSpace : nullptr);
}

int SnapshotOrigin_UnLoad(const VSPACE_UNLOAD_INPUT *pInput)
{
    return RemoveOrigin(pInput ? pInput->pSpace : nullptr);
}
