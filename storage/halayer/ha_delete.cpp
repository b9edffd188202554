// The HA layer's Delete, UnLoad and Resize.
#include "vexa/ha.h"
#include "vexa/halayer.h"
#include "vexa/space.h"
#include "vlibc/log.h"

int HA_Delete(const VSPACE_DELETE_INPUT *pInput)
{
    VLIBC_LOG_DEBUG("HA_Delete.");
    if (!pInput || !pInput->pSpace) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Only 0 is success: a positive answer is a resource left in place.
    if (VEXAHASpaceDelete(pInput->pSpace) != 0) {
        VLIBC_LOG("failed to remove drbd %s", pInput->pSpace->path);
        return -1;
    }
    return 0;
}

int HA_UnLoad(const VSPACE_UNLOAD_INPUT *)
{
    // The DRBD device stays: only Delete takes it down.
    VLIBC_LOG_DEBUG("HA_UnLoad.");
    return 0;
}

int HA_Resize(const VSPACE_RESIZE_INPUT *pInput)
{
    if (!pInput || !pInput->pSpace || !pInput->szDevUnder) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXAHASpaceExpandResize(pInput->pSpace, pInput->szDevUnder) < 0) {
        VLIBC_LOG("failed to update size on %s", pInput->szDevUnder);
        return -1;
    }
    return 0;
}
