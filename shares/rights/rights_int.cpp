// The helpers of the share rights map.
#include "rights_int.h"

namespace shares::internal {

// The expansion-unit support test of the storage library is not part of
// this build yet: until it is, no platform counts as having units, and only
// the share's name and path decide whether the map keeps it. This is the one
// place to call that test from once it is here.
bool ShareMapEBoxIsSupported()
{
    return false;
}

} // namespace shares::internal
