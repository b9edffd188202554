// The position of a two-letter disk in its expansion unit's device list.
#include "disk_int.h"
#include "vexa/ebox.h"

namespace storage::internal {

int DiskEunitPosition(const char *szDevPath)
{
    char unitName[64];
    return VEXAEBoxDiskUnitNameGet(szDevPath, unitName, sizeof(unitName));
}

} // namespace storage::internal
