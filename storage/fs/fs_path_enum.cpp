// The mount points of the mount table, optionally by prefix and access.
#include <cstring>

#include "fs_int.h"
#include "vlibc/list.h"
#include "vlibc/log.h"

// Appends the folder of each mount-table entry that passes the filter to a list the caller has
// already created. Without a filter everything but aufs passes. Folders pushed before a failure
// are not taken back.
int VEXAFSPathEnum(const FS_PATH_FILTER *pFilter, VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList) {
        VLIBC_LOG("bad parameter");
        return -1;
    }
    storage::internal::MountTable table;
    if (!table.IsOpen()) {
        VLIBC_LOG_DEBUG("Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    while (const mntent *ent = table.Next()) {
        if (std::strcmp(ent->mnt_type, storage::internal::kMountTypeAufs) == 0) {
            continue;
        }
        if (pFilter) {
            // The prefix is plain text, not a folder boundary: "/volume1" also matches
            // "/volume10".
            if (pFilter->szPrefix &&
                std::strncmp(ent->mnt_dir, pFilter->szPrefix, std::strlen(pFilter->szPrefix)) != 0) {
                continue;
            }
            // An access of 0 asks for no access check; otherwise options that begin with neither
            // "ro" nor "rw" drop the entry.
            if (pFilter->access != 0) {
                const bool ro = std::strncmp(ent->mnt_opts, "ro", 2) == 0;
                const bool rw = std::strncmp(ent->mnt_opts, "rw", 2) == 0;
                if (!((ro && (pFilter->access & FS_ACCESS_RO)) || (rw && (pFilter->access & FS_ACCESS_RW)))) {
                    continue;
                }
            }
        }
        if (VLIBCSzListPush(ppList, ent->mnt_dir) < 0) {
            VLIBC_LOG_DEBUG("Failed to push %s", ent->mnt_dir);
            return -1;
        }
    }
    return 0;
}
