// A file copied as cp does it, through the one rewrite (vlibc/file_copy.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_int.h"
#include "vlibc/error_state.h"
#include "vlibc/file_copy.h"
#include "vlibc/owner.h"

namespace vlibc {

using core::internal::FailWith;

// Settles the final target path first, then writes the contents through a Rewrite, and sets the
// times last. Returns 0 on success. A source that is not a regular file, or a target that is the
// source itself, is refused before the rewrite begins.
int CopyFile(const char *src, const char *dst, CopyMode how, Where where, Lasting lasting)
{
    if (!src || !dst || !*src || !*dst) {
        return FailWith(VLIBC_ERR_BAD_ARGUMENT, EINVAL, where);
    }
    UniqueFile in(fopen(src, "re"));
    if (!in) {
        return FailWith(errno == ENOENT ? VLIBC_ERR_NO_SOURCE : VLIBC_ERR_OPEN, errno, where);
    }
    struct stat from;
    if (fstat(fileno(in.get()), &from) != 0) {
        return FailWith(VLIBC_ERR_STAT, errno, where);
    }
    if (!S_ISREG(from.st_mode)) {
        return FailWith(VLIBC_ERR_NOT_REGULAR, EINVAL, where);
    }

    std::string target = dst;
    struct stat to;
    bool exists = stat(target.c_str(), &to) == 0;
    if (exists && S_ISDIR(to.st_mode)) {
        const std::string base(src);
        // With no slash in src, rfind gives npos, and npos + 1 wraps to 0, so the whole name is
        // used; "a/b.conf" gives "b.conf".
        target += "/" + base.substr(base.rfind('/') + 1);
        exists = stat(target.c_str(), &to) == 0;
    }
    // cp writes through a link to a file: the file it names is the one
    // replaced, the link stays.
    struct stat link;
    if (exists && lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(target.c_str(), resolved)) {
            return FailWith(VLIBC_ERR_OPEN, errno, where);
        }
        target = resolved;
    }
    // Compared by device and inode, so a hard link or another spelling of the path is caught too.
    if (exists && to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        return FailWith(VLIBC_ERR_BAD_ARGUMENT, EINVAL, where);
    }
    // Reached when the directory dst already holds a directory with the source's name.
    if (exists && S_ISDIR(to.st_mode)) {
        return FailWith(VLIBC_ERR_OPEN, EISDIR, where);
    }

    Rewrite rewrite;
    rewrite.SetLasting(lasting);
    int begun;
    if (how == CopyMode::Preserve) {
        begun = rewrite.BeginNew(target.c_str(), from.st_mode, from.st_uid, from.st_gid, where);
    } else if (exists) {
        begun = rewrite.BeginNew(target.c_str(), to.st_mode, to.st_uid, to.st_gid, where);
    } else {
        // umask can only be read by setting it, so the old value is put back at once. With a mask
        // of 022, a source mode of 0666 becomes 0644.
        const mode_t mask = umask(022);
        umask(mask);
        begun = rewrite.BeginNew(target.c_str(), from.st_mode & ~mask, geteuid(), getegid(), where);
    }
    if (begun != 0) {
        return -1;
    }
    bool readFailed = false;
    if (rewrite.CopyFrom(fileno(in.get()), 0, -1, &readFailed) != 0) {
        // Saved first, since the cleanup may change errno.
        const int err = errno;
        rewrite.Abandon();
        return readFailed ? FailWith(VLIBC_ERR_READ, EIO, where) : FailWith(VLIBC_ERR_WRITE, err, where);
    }
    if (rewrite.Commit(where) != 0) {
        return -1;
    }
    // The times go on last, since writing the contents sets a new modification time. They were
    // taken before the source was read, so the access time is the earlier one.
    if (how == CopyMode::Preserve) {
        const struct timespec times[2] = {from.st_atim, from.st_mtim};
        if (utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) {
            return FailWith(VLIBC_ERR_WRITE, errno, where);
        }
    }
    return 0;
}

} // namespace vlibc
