// Makes the lock folder and its lock files when they are missing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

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

// The rows whose lock file the folder holds as a regular file, from one
// read of the folder: a look at each file would cost a call for every row
// on every lock, where the files are almost always there. A row the read
// does not vouch for (missing, another type, a type the folder does not
// tell) is looked at on its own.
std::vector<bool> RegularLockFiles()
{
    size_t rows = 0;
    while (gLockTable[rows].bit != 0) {
        ++rows;
    }
    std::vector<bool> regular(rows, false);
    const int fd = open(kLockDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return regular;
    }
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return regular;
    }
    // Every lock file lies in the folder: the name of its row is what
    // follows the folder and its slash.
    const size_t nameAt = std::string_view(kLockDir).size() + 1;
    while (const struct dirent *entry = readdir(dir)) {
        if (entry->d_type != DT_REG) {
            continue;
        }
        for (size_t i = 0; i < rows; ++i) {
            if (std::string_view(gLockTable[i].path).substr(nameAt) == entry->d_name) {
                regular[i] = true;
            }
        }
    }
    closedir(dir);
    return regular;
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

    const std::vector<bool> regular = RegularLockFiles();
    for (size_t i = 0; gLockTable[i].bit != 0; ++i) {
        const VLIBC_LOCK_ENTRY *row = &gLockTable[i];
        if (regular[i] || (lstat(row->path, &st) == 0 && S_ISREG(st.st_mode))) {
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
