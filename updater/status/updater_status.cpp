// The progress record and the message record that other programs of the
// appliance poll while an update runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "updt/status.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

// The files live in the world-writable /tmp: never follow a link planted
// there, and create them readable by the display programs.
int OpenStatusFile(const char *szPath)
{
    int fd = open(szPath, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        fchmod(fd, 0644);
    }
    return fd;
}

constexpr int kLockRetries = 20;
constexpr std::chrono::microseconds kLockPause{337};

} // namespace

int UPDTStatusFileWrite(const char *szPath, const char *szText, int fRetry)
{
    if (!szPath || !szText) {
        return UPDT_STATUS_OPEN_FAILED;
    }
    vlibc::UniqueFd fd(OpenStatusFile(szPath));
    if (fd.get() < 0) {
        return UPDT_STATUS_OPEN_FAILED;
    }
    // The readers lock for each access too; the updater never waits longer
    // than its few retries, so a stuck reader cannot stall an update.
    int tries = fRetry ? 1 + kLockRetries : 1;
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (--tries == 0) {
            return UPDT_STATUS_LOCK_FAILED;
        }
        vlibc::Pause(kLockPause);
    }
    // The record is overwritten in place, never truncated: its trailing
    // blanks cover the tail of an earlier, longer record.
    const std::size_t len = std::strlen(szText);
    std::size_t done = 0;
    int result = UPDT_STATUS_OK;
    while (done < len) {
        const ssize_t n = pwrite(fd.get(), szText + done, len - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            result = UPDT_STATUS_WRITE_FAILED;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    flock(fd.get(), LOCK_UN);
    return result;
}

int UPDTProgressSet(char stage, int value)
{
    char record[24];
    std::snprintf(record, sizeof(record), "%c:%d:      ", stage, value);
    return UPDTStatusFileWrite(SZF_UPDT_PROGRESS, record, 1);
}

int UPDTMessageSet(const char *szKey, const char *szValue)
{
    if (!szKey || !szValue) {
        return UPDT_STATUS_OPEN_FAILED;
    }
    char record[1024];
    std::snprintf(record, sizeof(record), "%s=\"%s\"", szKey, szValue);
    return UPDTStatusFileWrite(SZF_UPDT_MESSAGE, record, 1);
}
