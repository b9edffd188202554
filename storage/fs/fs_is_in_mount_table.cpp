// The mount-table entry of exactly one path.
#include <cstring>
#include <string>

#include "fs_int.h"
#include "vlibc/log.h"

// Compares the path as text with each mount folder, so a folder inside a mount counts as not
// mounted.
int VEXAFSIsInMountTable(const char *szPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);

    std::string dir(szPath);
    // "/volume1/" becomes "/volume1", as the table writes it; the size test keeps "/" whole.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    storage::internal::MountTable table;
    if (!table.IsOpen()) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    while (const mntent *ent = table.Next()) {
        if (dir != ent->mnt_dir) {
            continue;
        }
        // The index is returned as the type code, so the order of the names matters.
        for (int i = 0; i < static_cast<int>(std::size(storage::internal::kFsTypeNames)); ++i) {
            if (std::strcmp(ent->mnt_type, storage::internal::kFsTypeNames[i]) == 0) {
                return i;
            }
        }
        return FS_TYPE_OTHER;
    }
    return FS_TYPE_NOT_MOUNTED;
}
