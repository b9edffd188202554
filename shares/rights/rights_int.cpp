// The helpers of the share rights map.
#include "rights_int.h"

#include "vexa/ebox.h"

namespace shares::internal {

// On a platform that takes expansion units, a share of any name may live on
// a unit's disks, so the map keeps it whatever its name and path say.
bool ShareMapEBoxIsSupported()
{
    return VEXAEBoxIsSupported() == 1;
}

} // namespace shares::internal
