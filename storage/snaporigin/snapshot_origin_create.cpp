// The snapshot-origin layer's Create and Load: the origin target made over
// the device under the layer (Load too, since UnLoad removes it).
#include <cstdio>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

int MakeOrigin(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    if (!pInput || !pInput->pSpace || !pInput->szDevUnder || !szDevice) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXASpaceSnapOriginCreate(pInput->pSpace, pInput->szDevUnder) < 0) {
        VLIBC_LOG("Failed to create snapshot-origin of %s is failed", pInput->szDevUnder);
        return -1;
    }
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> path(VEXASpaceSnapOriginPathGet(pInput->pSpace->reference));
    if (!path) {
        VLIBC_LOG("Can't parse Volume %s\n", pInput->pSpace->reference);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::snprintf(szDevice, 128, "%s", path.get());
    return 0;
}

} // namespace

int SnapshotOrigin_Create(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    return MakeOrigin(pInput, szDevice);
}

int SnapshotOrigin_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    return MakeOrigin(pInput, szDevice);
}
