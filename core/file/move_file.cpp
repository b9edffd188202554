// A file moved as mv -f does it (vlibc/file_copy.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "file_int.h"
#include "vlibc/error_state.h"
#include "vlibc/file_copy.h"
#include "vlibc/owner.h"

namespace vlibc {

int MoveFile(const char *src, const char *dst, Where where)
{
    if (!src || !dst || !*src || !*dst) {
        return core::internal::FailWith(VLIBC_ERR_BAD_ARGUMENT, EINVAL, where);
    }
    std::string target = dst;
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::string base(src);
        target += "/" + base.substr(base.rfind('/') + 1);
    }
    // The moved file is on the disk whole under its new name once this
    // returns: its data synced before the rename, the folder it went into
    // after it.
    UniqueFd source(open(src, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (LastingRename(source.get(), src, target.c_str()) == 0) {
        return 0;
    }
    if (errno != EXDEV) {
        return core::internal::FailWith(errno == ENOENT ? VLIBC_ERR_NO_SOURCE : VLIBC_ERR_RENAME, errno, where);
    }
    // Another file system: the file is copied whole with its mode, owner
    // and times, and the source goes only once the copy is in place.
    if (CopyFile(src, target.c_str(), CopyMode::Preserve, where) != 0) {
        return -1;
    }
    if (unlink(src) != 0) {
        return core::internal::FailWith(VLIBC_ERR_WRITE, errno, where);
    }
    return 0;
}

} // namespace vlibc
