// The record of a volume from the file system mounted on it.
#include "vexa/fs.h"
#include "vexa/volume.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "volume_int.h"

int VEXAMountVolInfoFromFS(const char *szMountPath, const VOL_PATH_NUM *pVolNum, MOUNT_VOL_INFO *pInfo)
{
    if (!szMountPath || !pVolNum || !pInfo) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::Owned<FS_INFO, FSInfoFree> fs;
    const int found = FSInfoGet(szMountPath, fs.ptr());
    if (found < 0) {
        VLIBC_LOG("Failed to FSInfoGet (%s)", szMountPath);
        VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
        return -1;
    }
    if (found == 0) {
        pInfo->writable = 0;
        VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
        return -1;
    }
    // A mount point or device that does not fit its field would name
    // another volume.
    if (!vlibc::FormatInto(pInfo->path, sizeof(pInfo->path), "%s", szMountPath) ||
        !vlibc::FormatInto(pInfo->device, sizeof(pInfo->device), "%s", fs->device)) {
        VLIBC_LOG("%s does not fit a MOUNT_VOL_INFO record", szMountPath);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    pInfo->volumeNumber = pVolNum->number;
    pInfo->pathKind = pVolNum->kind;
    pInfo->containerType = MOUNT_VOL_CONTAINER_OUTSIDE;
    storage::internal::MountVolInfoFsSet(pInfo, fs.get());
    pInfo->writable = fs->access == FS_ACCESS_RW ? 1 : 0;
    return 0;
}
