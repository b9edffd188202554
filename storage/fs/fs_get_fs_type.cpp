// The type of the file system that holds a path.
#include <sys/statfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "fs_int.h"
#include "vlibc/log_bare.h"

namespace {

// Tells a file system's type from the magic statfs reports, unless it is one of the two below. For
// those it finds the mount point that holds the path and lets that entry's mount type in the mount
// table decide.
constexpr uint32_t kMagicExt = 0xEF53;
constexpr uint32_t kMagicFuse = 0x65735546;

} // namespace

FS_TYPE VEXAGetFSType(int iUnused, const char *szPath, int blUseCwd)
{
    (void)iUnused;
    struct statfs st;
    bool known = false;
    if (szPath) {
        if (statfs(szPath, &st) == 0) {
            // Only a path that does not exist may fall back to the current directory; after
            // another error the answer would describe an unrelated file system.
            known = true;
        } else if (errno != ENOENT) {
            return FS_TYPE_UNKNOWN;
        }
    }
    if (!known) {
        if (!blUseCwd) {
            return FS_TYPE_UNKNOWN;
        }
        if (statfs(".", &st) != 0) {
            VLIBC_LOG_FN_BARE(" statfs failed");
            return FS_TYPE_UNKNOWN;
        }
    }

    const uint32_t magic = static_cast<uint32_t>(st.f_type);
    if (magic != kMagicExt && magic != kMagicFuse) {
        return VEXAFSTypeFromMagic(static_cast<long>(st.f_type));
    }

    // ext3 and ext4, and the FUSE file systems, share a magic: the mount
    // table tells them apart.
    char mntPath[4096];
    // Uses the path statfs answered for, so that magic and mount point belong together.
    if (VEXAFSMntPathGet(known ? szPath : ".", mntPath, sizeof(mntPath)) != 0) {
        VLIBC_LOG("Failed to get mntpath");
        return FS_TYPE_UNKNOWN;
    }
    storage::internal::MountTable table;
    // A table that did not open skips the loop and ends as FS_TYPE_UNKNOWN.
    while (table.IsOpen()) {
        const mntent *ent = table.Next();
        if (!ent) {
            break;
        }
        if (std::strcmp(ent->mnt_dir, mntPath) == 0) {
            return storage::internal::FsTypeOfMount(ent->mnt_type, static_cast<long>(st.f_type));
        }
    }
    VLIBC_LOG("Could not find mnt type [%s]", mntPath);
    return FS_TYPE_UNKNOWN;
}
