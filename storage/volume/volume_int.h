// What the mounted-volume functions share: the listing of the volumes of
// the storage spaces, built from what the space enumeration tells of each.
#pragma once

#include <vector>

#include "vexa/fs.h"
#include "vexa/volume.h"

namespace storage::internal {

// What the listing needs of one volume space.
struct MountVolSpace {
    const char *reference = nullptr; // the volume path
    const char *topDevice = nullptr; // the uppermost layer device; may be empty
    const char *path = nullptr;      // the space's own device path
    int containerType = 0;
    bool crashed = false; // the space is not usable
};

// The records of the volumes, in the order the spaces are given, sorted by
// volume number; with blFirstOnly only the first volume's. Volumes that hold
// a brick of the clustered file system are left out unless flags has
// MOUNT_VOL_WITH_GLUSTER. NULL when a record cannot be made or a reference
// is no volume path; every record made is then released.
MOUNT_VOL_INFO *MountVolInfoListBuild(const std::vector<MountVolSpace> &spaces, int blFirstOnly, int flags);

// The mount state, room and type of a record from its file system.
inline void MountVolInfoFsSet(MOUNT_VOL_INFO *pInfo, const FS_INFO *pFs)
{
    pInfo->mounted = 1;
    pInfo->available = pFs->available;
    pInfo->total = pFs->total;
    pInfo->fsType = pFs->type;
}

} // namespace storage::internal
