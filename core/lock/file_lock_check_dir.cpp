// Makes the lock folder and its lock files when they are missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lock_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using core::internal::gLockTable;
using core::internal::kLockDir;
using core::internal::kLockFileMode;

namespace {

// The folder lives in the world-writable /tmp: anything that is not our own
// folder there (a link, or a folder someone else made) could point the lock
// files, which root creates, anywhere.
bool LockDirIsOurs(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == 0;
}

} // namespace

int VLIBCFileLockCheckDir(void)
{
    struct stat st;
    if (lstat(kLockDir, &st) == 0) {
        if (!LockDirIsOurs(st)) {
            VLIBC_ERR(VLIBC_ERR_LOCK_DIR);
            return -1;
        }
    } else if (errno != ENOENT || mkdir(kLockDir, 0700) != 0 || chmod(kLockDir, 0755) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK_DIR);
        return -1;
    }

    for (const VLIBC_LOCK_ENTRY *row = gLockTable; row->bit != 0; ++row) {
        if (lstat(row->path, &st) == 0 && S_ISREG(st.st_mode)) {
            continue;
        }
        // O_NOFOLLOW refuses a link planted at the name; O_NONBLOCK keeps a
        // planted FIFO from stopping us.
        const vlibc::UniqueFd fd(
            open(row->path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode));
        if (!fd) {
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return -1;
        }
    }
    return 0;
}
