// What the MTD functions share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace updt_mtd {

// An open partition, closed on every return.
class MtdFd {
public:
    explicit MtdFd(int fd) : fd_(fd) {}
    ~MtdFd()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    MtdFd(const MtdFd &) = delete;
    MtdFd &operator=(const MtdFd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens the partition for `func`, logging a failure ("fail to open mtd
// device", with the device's path when `logPath`): the descriptor, or -1.
int OpenPartition(const char *func, const char *szDevPath, int flags, bool logPath);

// Opens the partition read-write and applies `request` ({start, length})
// over its whole size; failures are logged under `func`, the call's own as
// "Could not <action> MTD device". 0, or -1.
int WholeDeviceCall(const char *func, const char *szDevPath, unsigned long request, const char *action);

} // namespace updt_mtd
