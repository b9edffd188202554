// What the MTD functions share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace updater::internal {

// Opens the partition for `func`, logging a failure ("fail to open mtd
// device", with the device's path when `logPath`): the descriptor, or -1.
int OpenPartition(const char *func, const char *szDevPath, int flags, bool logPath);

// Opens the partition read-write and applies `request` ({start, length})
// over its whole size; failures are logged under `func`, the call's own as
// "Could not <action> MTD device". 0, or -1.
int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action);

// Reserves (before stage P) and releases (at the end of the run) the MTD
// driver's buffer. A kernel without the call is no error. 0, or the exit
// code 23 after logging and telling the user to reboot.
int MtdBufferReserve();
int MtdBufferRelease();

} // namespace updater::internal
