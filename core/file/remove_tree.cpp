// A file or a whole folder removed as rm -rf does it (vlibc/folder_tree.h).
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_int.h"
#include "vlibc/error_state.h"
#include "vlibc/folder_tree.h"

namespace vlibc {

namespace {

// nftw's callback has no room for the caller's state: the first failure of
// the walk in progress (one walk at a time, on the one thread).
int gFirstError = 0;

int RemoveOne(const char *path, const struct stat *, int type, struct FTW *)
{
    const int ret = type == FTW_DP ? rmdir(path) : unlink(path);
    if (ret != 0 && errno != ENOENT && gFirstError == 0) {
        gFirstError = errno;
    }
    return 0;
}

} // namespace

int RemoveTree(const char *path, Where where)
{
    if (!path || !*path) {
        return core::internal::FailWith(VLIBC_ERR_BAD_ARGUMENT, EINVAL, where);
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT ? 0 : core::internal::FailWith(VLIBC_ERR_UNLINK, errno, where);
    }
    gFirstError = 0;
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(path) != 0 && errno != ENOENT) {
            gFirstError = errno;
        }
    } else if (nftw(path, RemoveOne, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        gFirstError = gFirstError ? gFirstError : errno;
    }
    return gFirstError != 0 ? core::internal::FailWith(VLIBC_ERR_UNLINK, gFirstError, where) : 0;
}

} // namespace vlibc
