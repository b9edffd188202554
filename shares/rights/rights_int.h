// What the share rights map functions share.
#pragma once

namespace shares::internal {

// Whether the platform has expansion units, whose disks may hold any share.
bool ShareMapEBoxIsSupported();

} // namespace shares::internal
