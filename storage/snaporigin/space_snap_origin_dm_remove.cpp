// Removing a volume's snapshot-origin target.
#include <cstring>

#include "snaporigin_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceSnapOriginDmRemove(const char *szReference, const char *szRecorded)
{
    using namespace storage::internal;
    SnapOriginText name;
    SnapOriginText path;
    if (!SnapOriginNames(szReference, &name, &path)) {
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
