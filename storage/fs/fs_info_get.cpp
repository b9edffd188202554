// The records of mounted file systems asked for by mount point.
#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fs_int.h"

namespace vexa_storage {

namespace {

void ReleaseAll(FS_INFO **rgpFSInfo, int cPath)
{
    for (int i = 0; i < cPath; ++i) {
        FSInfoFree(rgpFSInfo[i]);
    }
    std::free(rgpFSInfo);
}

// The slot of the asked path equal to the mount directory, searched from
// the last match onward: paths asked for in mount-table order are found at
// the first comparison.
int FindSlot(const char *const *rgszPath, int cPath, const char *dir, int start)
{
    for (int k = 0; k < cPath; ++k) {
        const int i = (start + k) % cPath;
        if (rgszPath[i] && std::strcmp(rgszPath[i], dir) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace

int FsInfoCollect(const char *const *rgszPath, int cPath, FS_INFO ***prgpFSInfo)
{
    MountTable table;
    if (!table.IsOpen()) {
        VLIBC_LOG("Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    FS_INFO **rgpFSInfo = static_cast<FS_INFO **>(std::calloc(cPath > 0 ? cPath : 1, sizeof(FS_INFO *)));
    if (!rgpFSInfo) {
        VLIBC_LOG("Failed to calloc for FS_INFO pointer array");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }

    int found = 0;
    int start = 0;
    while (const mntent *ent = table.Next()) {
        if (std::strcmp(ent->mnt_type, kMountTypeAufs) == 0) {
            continue;
        }
        const int slot = cPath > 0 ? FindSlot(rgszPath, cPath, ent->mnt_dir, start) : -1;
        if (slot < 0) {
            continue;
        }
        start = slot;

        FS_INFO *info = static_cast<FS_INFO *>(std::calloc(1, sizeof(FS_INFO)));
        if (!info) {
            VLIBC_LOG("Failed to calloc for %s", rgszPath[slot]);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            ReleaseAll(rgpFSInfo, cPath);
            *prgpFSInfo = nullptr;
            return -1;
        }
        // Both texts come from fields of the same width or from the kernel's
        // table; a longer one would not name this mount point, so it is not
        // reported rather than cut.
        if (!FormatInto(info->path, sizeof(info->path), "%s", rgszPath[slot]) ||
            !FormatInto(info->device, sizeof(info->device), "%s", ent->mnt_fsname)) {
            VLIBC_LOG("%s does not fit an FS_INFO record", rgszPath[slot]);
            FSInfoFree(info);
            continue;
        }
        info->access = MountIsReadOnly(ent->mnt_opts) ? FS_ACCESS_RO : FS_ACCESS_RW;

        struct statfs st;
        if (statfs(rgszPath[slot], &st) != 0) {
            VLIBC_LOG("Failed to statfs %s", rgszPath[slot]);
            FSInfoFree(info);
            continue;
        }
        info->available = static_cast<unsigned long long>(st.f_bsize) * st.f_bavail;
        info->total = static_cast<unsigned long long>(st.f_bsize) * st.f_blocks;
        info->type = FsTypeOfMount(ent->mnt_type, static_cast<long>(st.f_type));
        if (info->type == FS_TYPE_UNKNOWN) {
            FSInfoFree(info);
            continue;
        }

        // A mount point listed again is covered by the later mount: that
        // entry is the one that answers for the path.
        if (rgpFSInfo[slot]) {
            FSInfoFree(rgpFSInfo[slot]);
        } else {
            ++found;
        }
        rgpFSInfo[slot] = info;
    }
    *prgpFSInfo = rgpFSInfo;
    return found;
}

} // namespace vexa_storage

int FSInfoGetAll(const VLIBC_SZ_LIST *pList, FS_INFO ***prgpFSInfo)
{
    if (!pList || !prgpFSInfo) {
        VLIBC_LOG("null input found in FSInfoGetAll()");
        return -1;
    }
    std::vector<const char *> paths;
    paths.reserve(static_cast<size_t>(pList->count));
    for (int i = 0; i < pList->count; ++i) {
        paths.push_back(VLIBCSzListGet(pList, i));
    }
    return vexa_storage::FsInfoCollect(paths.data(), static_cast<int>(paths.size()), prgpFSInfo);
}

int FSInfoGet(const char *szPath, FS_INFO **ppFSInfo)
{
    if (!szPath || !ppFSInfo) {
        VLIBC_LOG("bad parameter");
        return -1;
    }
    *ppFSInfo = nullptr;
    FS_INFO **rgpFSInfo = nullptr;
    const int found = vexa_storage::FsInfoCollect(&szPath, 1, &rgpFSInfo);
    if (found < 0) {
        return -1;
    }
    if (!rgpFSInfo) {
        VLIBC_LOG("FSInfoGetAll(): rgpFSInfo is NULL");
        return -1;
    }
    *ppFSInfo = rgpFSInfo[0];
    std::free(rgpFSInfo);
    return *ppFSInfo ? 1 : 0;
}

void FSInfoFree(FS_INFO *pFSInfo)
{
    std::free(pFSInfo);
}
