// What the file-system functions share: the mount-table reader, the
// type-name table, the type of a mounted file system and the mount-point
// collector.
#pragma once

#include <mntent.h>

#include <cstdio>
#include <cstring>

#include "vexa/fs.h"
#include "vlibc/format.h"
#include "vlibc/owner.h"

namespace storage::internal {

// The kernel's mount table, one entry at a time.
class MountTable {
public:
    MountTable() : fp_(setmntent("/proc/mounts", "r")) {}
    // The entry points into buf_: a copy or a move would leave it behind.
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;
    bool IsOpen() const { return static_cast<bool>(fp_); }
    // The next entry, valid until the next call; NULL at the end.
    mntent *Next() { return getmntent_r(fp_.get(), &entry_, buf_, sizeof(buf_)); }

private:
    vlibc::Owned<FILE, endmntent> fp_;
    mntent entry_{};
    char buf_[8192];
};

// The names by type code; mount types are compared with them.
inline constexpr char kFsTypeNames[12][10] = {
    "vfat", "ext3", "ext4", "btrfs", "zfs", "ntfs", "cifs", "hfsplus", "iso9660", "udf", "glusterfs", "ubifs",
};

inline constexpr const char *kMountTypeExt4 = "ext4";
inline constexpr const char *kMountTypeGluster = "fuse.glusterfs";
inline constexpr const char *kMountTypeAufs = "aufs";

inline bool MountIsReadOnly(const char *opts)
{
    return opts && std::strncmp(opts, "ro", 2) == 0;
}

// The type of a mounted file system from its mount type and its magic: the
// mount type tells ext4 from ext3 and GlusterFS from other FUSE mounts,
// which share a magic.
inline FS_TYPE FsTypeOfMount(const char *mountType, long magic)
{
    if (mountType && std::strcmp(mountType, kMountTypeExt4) == 0) {
        return FS_TYPE_EXT4;
    }
    if (mountType && std::strcmp(mountType, kMountTypeGluster) == 0) {
        return FS_TYPE_GLUSTERFS;
    }
    return VEXAFSTypeFromMagic(magic);
}

// The figure at the start of a resize's progress file (its first seven
// bytes, read as atof reads them): text that holds no number, and an empty
// file, read as 0 (the tool has made it, not yet written to it); the poll
// waits out a figure below 0 or one that is not a number.
double ResizePercentRead(FILE *fp);

// The progress file of a tool for a device: the tool's prefix
// ("/tmp/mkfs.progress.") and the device's progress name.
inline bool ProgressFilePath(const char *devPath, const char *prefix, char *path, long cbPath)
{
    char name[256];
    return VEXAFSProgressNameGet(devPath, name, sizeof(name)) == 0 &&
           vlibc::FormatInto(path, cbPath, "%s%s", prefix, name);
}

// Fills one slot per asked path from the mount table; the count of filled
// slots, or -1 with every record released and *prgpFSInfo NULL.
int FsInfoCollect(const char *const *rgszPath, int cPath, FS_INFO ***prgpFSInfo);

} // namespace storage::internal
