// The record of the volume that holds a path: an external disk's or a
// clustered volume's from its mount point, a storage space's from the
// listing of the volumes.
#include <cstring>
#include <string>

#include "vexa/volume.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "volume_int.h"

namespace {

// The mount point made of the path's first components, read from its file
// system: 0 or -1.
int FromMountPoint(const char *szPath, int components, const VOL_PATH_NUM &num, MOUNT_VOL_INFO *pInfo)
{
    std::string root(std::strlen(szPath) + 1, '\0');
    if (VEXAPathComponentsCut(szPath, components, root.data(), static_cast<int>(root.size())) != 0) {
        return -1;
    }
    return VEXAMountVolInfoFromFS(root.c_str(), &num, pInfo);
}

} // namespace

int VEXAMountVolInfoGet(const char *szPath, MOUNT_VOL_INFO *pInfo)
{
    if (!szPath || szPath[0] != '/' || !pInfo) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VOL_PATH_NUM num{};
    if (VEXAVolumePathParse(szPath, &num) != 1) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (num.kind == VOL_PATH_KIND_USB || num.kind == VOL_PATH_KIND_SATA) {
        // The disk and its share folder; a disk mounted whole has none.
        if (FromMountPoint(szPath, 2, num, pInfo) == 0) {
            return 0;
        }
        return FromMountPoint(szPath, 1, num, pInfo);
    }
    if (num.kind == VOL_PATH_KIND_GLUSTER) {
        return FromMountPoint(szPath, 1, num, pInfo);
    }
    std::string root(std::strlen(szPath) + 1, '\0');
    if (VEXAPathComponentsCut(szPath, 1, root.data(), static_cast<int>(root.size())) != 0) {
        return -1;
    }
    const vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree> list(VEXAMountVolInfoEnum(0, MOUNT_VOL_WITH_GLUSTER));
    for (const MOUNT_VOL_INFO *pVol = list.get(); pVol; pVol = pVol->next) {
        if (std::strcmp(pVol->path, root.c_str()) == 0) {
            MOUNT_VOL_INFO *pNext = pInfo->next;
            *pInfo = *pVol;
            pInfo->next = pNext;
            return 0;
        }
    }
    VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
    return -1;
}
