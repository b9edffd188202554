// The device of the volume that holds a path.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fs_int.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// A path under "/dev/" is copied as it stands, without a look at whether it exists. Any other path
// is resolved and matched against the mount table, where the first fitting entry wins.
int VEXAFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(0 < cbDevPath, -1);

    if (std::strncmp(szPath, "/dev/", 5) == 0) {
        if (!vlibc::FormatInto(szDevPath, cbDevPath, "%s", szPath)) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }
    // Symbolic links and ".." must be gone before the prefix comparison below, or a link into a
    // volume would not match its mount point. A path that does not exist fails here.
    const vlibc::UniqueMalloc<char> real(realpath(szPath, nullptr));
    if (!real) {
        VLIBC_ERR(VLIBC_ERR_EXEC);
        return -1;
    }
    const std::string_view path(real.get());

    storage::internal::MountTable table;
    if (!table.IsOpen()) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    while (const mntent *ent = table.Next()) {
        const std::string_view dir(ent->mnt_dir);
        // Mounts outside "/volume*" are passed over, so a path on the root file system ends in -1.
        if (!dir.starts_with("/volume") || std::strcmp(ent->mnt_type, storage::internal::kMountTypeAufs) == 0) {
            continue;
        }
        // "/volume10/x" lies under "/volume10", not under "/volume1".
        if (!path.starts_with(dir) || (path.size() > dir.size() && path[dir.size()] != '/')) {
            continue;
        }
        if (!vlibc::FormatInto(szDevPath, cbDevPath, "%s", ent->mnt_fsname)) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        return 0;
    }
    return -1;
}
