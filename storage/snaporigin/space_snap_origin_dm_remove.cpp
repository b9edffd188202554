// Removing a volume's snapshot-origin target.
#include <cstring>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceSnapOriginDmRemove(const char *szReference, const char *szRecorded)
{
    using namespace storage::internal;
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> name(VEXASpaceSnapOriginNameGet(szReference));
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> path(VEXASpaceSnapOriginPathGet(szReference));
    if (!name || !path) {
        VLIBC_LOG("Can't parse Volume %s\n", szReference ? szReference : "");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A recorded device that is not the volume's own origin is some other
    // device-mapper node: never removed by this name.
    if (!szRecorded || std::strcmp(szRecorded, path.get()) != 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!SnapOriginDmsetup({"remove", name.get()})) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
