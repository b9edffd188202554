// What the disk-preparation functions share: their public header, the log
// and format helpers and the owners.
#pragma once

#include <cstdint>

#include "partition/partition_int.h"
#include "vexa/prepare.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// A zeroed plan entry with an empty disk list, or NULL.
SPACE_PARTITION_LIST *PartitionListAlloc(int partNo, uint64_t sectors);

// The size of a logical slice cut from `room` free sectors: whole cylinders,
// a multiple of 32, less the gap the partition table keeps before it; 0
// when nothing is left.
uint64_t LogicalSliceSectors(uint64_t room);

using PartitionListOwner = vlibc::Owned<SPACE_PARTITION_LIST, VEXASpacePartitionListFree>;

} // namespace storage::internal
