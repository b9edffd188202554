// The records of mounted file systems asked for by mount point.
#include <sys/statfs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "fs_int.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

namespace {

using OwnedFsInfo = vlibc::Owned<FS_INFO, FSInfoFree>;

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
    const size_t cSlots = static_cast<size_t>(cPath > 0 ? cPath : 1);
    vlibc::UniqueMalloc<FS_INFO *> slots(static_cast<FS_INFO **>(std::calloc(cSlots, sizeof(FS_INFO *))));
    if (!slots) {
        VLIBC_LOG("Failed to calloc for FS_INFO pointer array");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The records stay owned here until the whole table is read: a failure
    // half-way releases every one of them.
    std::vector<OwnedFsInfo> records(static_cast<size_t>(cPath > 0 ? cPath : 0));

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

        OwnedFsInfo owner(static_cast<FS_INFO *>(std::calloc(1, sizeof(FS_INFO))));
        if (!owner) {
            VLIBC_LOG("Failed to calloc for %s", rgszPath[slot]);
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            *prgpFSInfo = nullptr;
            return -1;
        }
        FS_INFO *const info = owner.get();
        // Both texts come from fields of the same width or from the kernel's
        // table; a longer one would not name this mount point, so it is not
        // reported rather than cut.
        if (!vlibc::FormatInto(info->path, sizeof(info->path), "%s", rgszPath[slot]) ||
            !vlibc::FormatInto(info->device, sizeof(info->device), "%s", ent->mnt_fsname)) {
            VLIBC_LOG("%s does not fit an FS_INFO record", rgszPath[slot]);
            continue;
        }
        info->access = MountIsReadOnly(ent->mnt_opts) ? FS_ACCESS_RO : FS_ACCESS_RW;

        struct statfs st;
        if (statfs(rgszPath[slot], &st) != 0) {
            VLIBC_LOG("Failed to statfs %s", rgszPath[slot]);
            continue;
        }
        info->available = static_cast<unsigned long long>(st.f_bsize) * st.f_bavail;
        info->total = static_cast<unsigned long long>(st.f_bsize) * st.f_blocks;
        info->type = FsTypeOfMount(ent->mnt_type, static_cast<long>(st.f_type));
        if (info->type == FS_TYPE_UNKNOWN) {
            continue;
        }

        // A mount point listed again is covered by the later mount: that
        // entry is the one that answers for the path.
        if (!records[static_cast<size_t>(slot)]) {
            ++found;
        }
        records[static_cast<size_t>(slot)] = std::move(owner);
    }
    for (int i = 0; i < cPath; ++i) {
        slots.get()[i] = records[static_cast<size_t>(i)].release();
    }
    *prgpFSInfo = slots.release();
    return found;
}

} // namespace storage::internal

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
    return storage::internal::FsInfoCollect(paths.data(), static_cast<int>(paths.size()), prgpFSInfo);
}

int FSInfoGet(const char *szPath, FS_INFO **ppFSInfo)
{
    if (!szPath || !ppFSInfo) {
        VLIBC_LOG("bad parameter");
        return -1;
    }
    *ppFSInfo = nullptr;
    FS_INFO **rgpFSInfo = nullptr;
    const int found = storage::internal::FsInfoCollect(&szPath, 1, &rgpFSInfo);
    if (found < 0) {
        return -1;
    }
    if (!rgpFSInfo) {
        VLIBC_LOG("FSInfoGetAll(): rgpFSInfo is NULL");
        return -1;
    }
    const vlibc::UniqueMalloc<FS_INFO *> slots(rgpFSInfo);
    *ppFSInfo = slots.get()[0];
    return *ppFSInfo ? 1 : 0;
}

void FSInfoFree(FS_INFO *pFSInfo)
{
    std::free(pFSInfo);
}
