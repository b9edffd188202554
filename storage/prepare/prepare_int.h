// What the disk-preparation functions share: their public header, the log
// and format helpers and the owners.
#pragma once

#include <cstdint>

#include "vexa/prepare.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// The sectors the system partitions of a layout version take.
uint64_t LayoutReservedSectors(int layoutVersion);

} // namespace storage::internal
