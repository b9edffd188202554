// The snapshot-origin layer's Resize: the origin takes the new size of the
// device under it.
#include "snaporigin_int.h"
#include "vlibc/log.h"

int SnapshotOrigin_Resize(const VSPACE_RESIZE_INPUT *pInput)
{
    if (!pInput || !pInput->pSpace || !pInput->szDevUnder) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The device first, the space second, as the resize takes them.
    if (VEXASpaceSnapOriginResize(pInput->szDevUnder, pInput->pSpace) < 0) {
        VLIBC_LOG("failed to update size on %s", pInput->szDevUnder);
        return -1;
    }
    return 0;
}
