// What the MTD functions share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "vlibc/fd.h"

namespace updt_mtd {

// An open partition, closed on every return.
using MtdFd = vlibc::UniqueFd;

// Opens the partition for `func`, logging a failure ("fail to open mtd
// device", with the device's path when `logPath`): the descriptor, or -1.
int OpenPartition(const char *func, const char *szDevPath, int flags, bool logPath);

// Opens the partition read-write and applies `request` ({start, length})
// over its whole size; failures are logged under `func`, the call's own as
// "Could not <action> MTD device". 0, or -1.
int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action);

} // namespace updt_mtd
