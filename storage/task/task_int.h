// What the task checks share: their public header, the log helpers and the
// owners.
#pragma once

#include "vexa/task.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// Members of an array whose status has a bit of the mask.
int TaskMemberCount(const RAID_INFO *pRaid, int mask);

} // namespace storage::internal
