// Making a volume's snapshot-origin target over a device.
#include <cstdio>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Derives the target's name and path from the volume reference, then has dmsetup create the target
// from a one-line table spanning szDevice. szOut receives the path only after dmsetup has exited
// with 0, cut to cbOut bytes with its terminator.
int VEXASpaceSnapOriginDmCreate(const char *szReference, const char *szDevice, char *szOut, int cbOut)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szDevice, -1);
    VLIBC_CHECK_ARG(((void *)0) != szOut && cbOut > 0, -1);
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> name(VEXASpaceSnapOriginNameGet(szReference));
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> path(VEXASpaceSnapOriginPathGet(szReference));
    // Both texts are needed, the name for dmsetup and the path for the caller, so this is settled
    // before a target is made.
    if (!name || !path) {
        VLIBC_LOG("Can't parse Volume %s\n", szReference ? szReference : "");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!SnapOriginDmsetup({"create", name.get()}, SnapOriginTable(VEXASpaceDeviceSectorsGet(szDevice), szDevice))) {
        VLIBC_LOG("Creating snapshot-origin of [%s] is failed\n", szDevice);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", path.get());
    return 0;
}
