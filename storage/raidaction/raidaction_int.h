// What the RAID action functions share: their public header, the log and
// format helpers and the owners.
#pragma once

#include "vexa/raidaction.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// A new action on the array with the entry's counts: NULL after logging
// when it cannot be made.
SPACE_RAID_ACTION *RaidActionNew(int action, const char *szPath, int level, const SPACE_RAID_PLAN *pEntry);

// Takes the entry's first disk and appends its partition of the entry's
// number to the action: false after logging.
bool RaidActionTakePartition(SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION *pAction);

using RaidActionOwner = vlibc::Owned<SPACE_RAID_ACTION, VEXASpaceRaidActionFree>;
using RaidInfoOwner = vlibc::Owned<RAID_INFO, VEXARaidInfoFree>;

// The array as the kernel runs it now: an empty owner after logging
// "Failed to get RAID info of '%s'".
RaidInfoOwner RaidActionArrayRead(const char *szPath);

} // namespace storage::internal
