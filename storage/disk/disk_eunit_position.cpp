// The position of a two-letter disk in its expansion unit's device list.
//
// The expansion units' device lists are read by the expansion-unit code;
// until that code answers, a two-letter disk has no known position and its
// disk number is 0 ("the unit cannot tell").
#include "disk_int.h"

namespace storage::internal {

int DiskEunitPosition(const char *szDevPath)
{
    (void)szDevPath;
    return -1;
}

} // namespace storage::internal
