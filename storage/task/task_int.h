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

// The callback, when set, with the code, a list of the one item (empty
// without one) and the space's reference (or NULL).
void TaskListNotify(SPACE_TASK_CALLBACK pfnProgress, int code, const char *szItem, const char *szSpace);

} // namespace storage::internal
