// The HA layer's Create and Load: the library's DRBD resource made over the
// device under the layer (Create only), then the DRBD device looked up.
#include "vexa/ha.h"
#include "vexa/halayer.h"
#include "vexa/space.h"
#include "vlibc/log.h"

namespace {

bool InputComplete(const VSPACE_CREATE_INPUT *pInput, const char *szDevice)
{
    if (!pInput || !pInput->pSpace || !pInput->szDevUnder || !szDevice) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    return true;
}

int DrbdName(const SPACE_INFO *pSpace, char *szDevice)
{
    if (VEXADrbdNameGet(pSpace, szDevice, 128) < 0) {
        VLIBC_LOG("failed to get drbd dev name for %s", pSpace->path);
        return -1;
    }
    // The library's text ends within the buffer, whatever it wrote.
    szDevice[127] = '\0';
    return 0;
}

} // namespace

int HA_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    VLIBC_LOG_DEBUG("HA_Create.");
    if (!InputComplete(pInput, szDevice)) {
        return -1;
    }
    if (VEXAHASpaceCreate(pInput->pSpace, pInput->szDevUnder) < 0) {
        VLIBC_LOG("failed to create drbd %s", pInput->pSpace->path);
        return -1;
    }
    return DrbdName(pInput->pSpace, szDevice);
}

int HA_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    VLIBC_LOG_DEBUG("HA_Load.");
    if (!InputComplete(pInput, szDevice)) {
        return -1;
    }
    return DrbdName(pInput->pSpace, szDevice);
}
