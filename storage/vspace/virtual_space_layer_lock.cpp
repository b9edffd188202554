// The layer lock "/tmp/vspace_layer.lock": shared for readers, exclusive
// for writers, never waited for in the kernel.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vlibc/pause.h"
#include "vspace_int.h"

namespace {

constexpr int kTries = 201;
constexpr std::chrono::milliseconds kPause{50};

// The lock file, opened without following a link and never emptied (its
// content means nothing): a link, a FIFO or another user's file at the name
// is taken away, so that no one else's file stands in for it and no other
// process can hold the layers' lock.
vlibc::UniqueFd OpenLockFile()
{
    const char *path = kVspaceLayerLockPath;
    vlibc::UniqueFd fd(open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st;
    if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1) {
        return fd;
    }
    fd.reset();
    if (unlink(path) != 0 && errno != ENOENT) {
        return fd;
    }
    fd.reset(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    return fd;
}

} // namespace

int VEXAVirtualSpaceLayerLock(int mode, FILE **ppHandle)
{
    if (!ppHandle || (mode != VSPACE_LOCK_SHARED && mode != VSPACE_LOCK_EXCLUSIVE)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::UniqueFd fd = OpenLockFile();
    vlibc::UniqueFile file(fd ? fdopen(fd.get(), "w") : nullptr);
    if (!file) {
        VLIBC_LOG("failed to fopen %s, errno=%m", kVspaceLayerLockPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    fd.release();
    const int operation = (mode == VSPACE_LOCK_SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int i = 0; i < kTries; ++i) {
        if (flock(fileno(file.get()), operation) == 0) {
            *ppHandle = file.release();
            return 0;
        }
        VLIBC_LOG("failed to lock %s, errno=%m", kVspaceLayerLockPath);
        vlibc::Pause(kPause);
    }
    VLIBC_ERR(VLIBC_ERR_LOCK);
    return -1;
}

void VEXAVirtualSpaceLayerUnlock(FILE **ppHandle)
{
    if (!ppHandle || !*ppHandle) {
        return;
    }
    if (flock(fileno(*ppHandle), LOCK_UN) != 0) {
        VLIBC_LOG("failed to unlock, errno=%m");
    }
    fclose(*ppHandle);
    *ppHandle = nullptr;
}
