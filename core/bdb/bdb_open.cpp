// Opening a record database file.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// The open flags the library accepts, beside the two we always add.
constexpr int kPassedFlags = O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK;
constexpr int kAlwaysFlags = O_NOFOLLOW | O_CLOEXEC;

int OpenErrnoCode(int err)
{
    switch (err) {
    case ENOENT:
        return VLIBC_ERR_NOT_REGULAR;
    case EACCES:
        return VLIBC_ERR_PERMISSION;
    case ENOSPC:
        return VLIBC_ERR_NO_SPACE;
    default:
        return VLIBC_ERR_OPEN;
    }
}

// A file the library cannot read as a btree of its format may still be
// someone's only copy (a flag or a library mix-up gives the same answer), so
// it is renamed beside itself with the time, never removed.
void MoveAside(const char *szPath)
{
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm tmNow;
    localtime_r(&now, &tmNow);
    strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &tmNow);
    const std::string base = std::string(szPath) + "." + stamp;
    for (int n = 0; n < 100; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, szPath, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            VLIBC_LOG("[%s] format error, moved aside to [%s].", szPath, target.c_str());
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    VLIBC_LOG("[%s] format error, errno=%d/%m, left in place.", szPath, errno);
}

} // namespace

VLIBC_BDB *VLIBCBdbOpenMode(const char *szPath, int iFlags, int fAllowDup, mode_t mode)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, nullptr);
    VLIBC_CHECK_ARG('\0' != szPath[0], nullptr);
    // The library answers a flag it does not know with the same EINVAL as a
    // file of another format: such flags are refused before the file is
    // touched.
    VLIBC_CHECK_ARG(O_RDONLY == (iFlags & O_ACCMODE) || O_RDWR == (iFlags & O_ACCMODE), nullptr);
    VLIBC_CHECK_ARG(0 == (iFlags & ~(O_ACCMODE | kPassedFlags | kAlwaysFlags)), nullptr);

    // Freed on every failure below; handed to the caller at the end.
    vlibc::UniqueMalloc<VLIBC_BDB> handle(static_cast<VLIBC_BDB *>(std::calloc(1, sizeof(VLIBC_BDB))));
    if (!handle) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    VLIBC_BDB *pDb = handle.get();

    // The library opens by name and cannot be given O_NOFOLLOW; the file is
    // opened (and created, with the explicit mode) here first, and the
    // library's descriptor must then name the same file.
    const vlibc::UniqueFd own(open(szPath, (iFlags & (O_ACCMODE | O_CREAT | O_EXCL)) | O_NONBLOCK | kAlwaysFlags, mode));
    struct stat stOwn;
    if (own.get() < 0 || fstat(own.get(), &stOwn) != 0) {
        const int err = errno;
        VLIBC_ERR(OpenErrnoCode(err));
        if (OpenErrnoCode(err) == VLIBC_ERR_OPEN) {
            errno = err;
            VLIBC_LOG_NOTICE("errno=%d/%m, open [%s] failed.", err, szPath);
        }
        return nullptr;
    }
    if (!S_ISREG(stOwn.st_mode)) {
        VLIBC_LOG("[%s] is not a regular file.", szPath);
        VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
        return nullptr;
    }

    BTREEINFO info;
    std::memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    const int libFlags = iFlags & (O_ACCMODE | O_TRUNC | O_NONBLOCK);
    pDb->db = dbopen(szPath, libFlags, static_cast<int>(mode), DB_BTREE, fAllowDup ? &info : nullptr);
    if (!pDb->db) {
        const int err = errno;
        if (err == EINVAL) {
            VLIBC_ERR(VLIBC_ERR_DB_FORMAT);
            MoveAside(szPath);
            return nullptr;
        }
        VLIBC_ERR(OpenErrnoCode(err));
        if (OpenErrnoCode(err) == VLIBC_ERR_OPEN) {
            errno = err;
            VLIBC_LOG_NOTICE("errno=%d/%m, dbopen failed.", err);
        }
        return nullptr;
    }

    struct stat stLib;
    const int libFd = pDb->db->fd(pDb->db);
    if (libFd < 0 || fstat(libFd, &stLib) != 0 || stLib.st_dev != stOwn.st_dev || stLib.st_ino != stOwn.st_ino) {
        pDb->db->close(pDb->db);
        VLIBC_LOG("[%s] was replaced while it was opened.", szPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    pDb->cursorType = VLIBC_BDB_CURSOR_NEXT;
    pDb->allowDup = fAllowDup ? 1 : 0;
    return handle.release();
}

VLIBC_BDB *VLIBCBdbOpen(const char *szPath, int iFlags, int fAllowDup)
{
    return VLIBCBdbOpenMode(szPath, iFlags, fAllowDup, 0666);
}
