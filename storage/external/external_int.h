// What the external-port functions share: the port masks of the platform
// defaults, read once per process.
#pragma once

#include <cstdint>

namespace storage::internal {

inline constexpr const char *kScsiHostDir = "/sys/class/scsi_host/";

// Forgets the masks read so far, so that the next query reads the defaults
// again (for a caller that has just written them).
void ExternalPortMasksReset();

} // namespace storage::internal
