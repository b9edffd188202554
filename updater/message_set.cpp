// The message file for the user interface: one key="value" record at the
// start of the file, written under flock as the progress record is.
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "updt/status.h"

namespace {

constexpr int kLockRetries = 20;
constexpr useconds_t kLockPauseUsec = 337;

} // namespace

int UPDTMessageSet(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) {
        return -1;
    }
    char record[1024];
    const int n = std::snprintf(record, sizeof(record), "%s=\"%s\"", szKey, szValue);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(record)) {
        return -3;
    }
    FILE *raw = std::fopen(UPDT_MESSAGE_FILE, "r+");
    if (raw == nullptr) {
        raw = std::fopen(UPDT_MESSAGE_FILE, "w");
    }
    if (raw == nullptr) {
        return -1;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> file(raw, &std::fclose);
    const int fd = fileno(file.get());
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (int i = 0; !locked && i < kLockRetries; ++i) {
        usleep(kLockPauseUsec);
        locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (!locked) {
        return -2;
    }
    const bool written = std::fputs(record, file.get()) >= 0 && std::fflush(file.get()) == 0;
    flock(fd, LOCK_UN);
    return written ? 0 : -3;
}
