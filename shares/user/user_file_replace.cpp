// Moving a newly built cache file over the old one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "vexa/user.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

int VEXAFileReplace(const char *szNewFile, const char *szTarget, mode_t mode)
{
    VLIBC_CHECK_ARG(((void *)0) != szNewFile, -1);
    VLIBC_CHECK_ARG(NULL != szTarget, -1);
    // The mode is set through a descriptor of the file itself, so that a
    // link put in its place makes the call fail instead of changing the
    // mode of whatever the link names.
    const vlibc::UniqueFd fd(open(szNewFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    int err = 0;
    struct stat st;
    if (!fd || fstat(fd.get(), &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = ENOENT;
    } else if (fchmod(fd.get(), mode) != 0) {
        err = errno;
    }
    if (err != 0) {
        errno = err;
        VLIBC_LOG("chmod(%s) failed (errno=%m)", szNewFile);
        VLIBC_ERR(err == ENOTDIR || err == ENOENT || err == ELOOP ? VLIBC_ERR_NOT_REGULAR : VLIBC_ERR_PERMISSION);
        return -1;
    }
    // Readers take the file for whole: its data is on the disk before it
    // takes the name, and the name with its folder.
    if (vlibc::LastingRename(fd.get(), szNewFile, szTarget) != 0) {
        const int err = errno;
        VLIBC_LOG("rename(%s) failed (errno=%m)", szNewFile);
        VLIBC_ERR(err == EACCES ? VLIBC_ERR_PERMISSION : VLIBC_ERR_RENAME);
        return -1;
    }
    return 0;
}
