// What the iSCSI readers share: the LUN backup task file and its reader on
// a named file.
#pragma once

#include "vexa/iscsi.h"
#include "vlibc/hash.h"

namespace services::internal {

inline constexpr const char *kIscsiLunbkpTaskFile = "/usr/vexa/etc/lunbkp/lunbkptask.conf";
inline constexpr int kIscsiLunbkpLockTimeoutSec = 300;

// Copies the keys of a task's section into the record: present keys into
// their fields (texts cut to their field), `dest_type` always (0 when absent
// or unknown).
void IscsiLunbkpTaskFill(const VLIBC_SZ_HASH *pSection, VEXA_LUNBKP_TASK *pTask);

} // namespace services::internal
