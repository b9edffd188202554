// Whether a volume holds a brick of the clustered file system.
#include "vexa/gluster.h"
#include "vexa/volume.h"
#include "vlibc/file.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

// Returns 1 when the volume root has an "@brick" directory, 0 when not and a negative value on
// failure. A machine that is no storage node gets 0 before the path is even parsed. For
// "/volume3/x" the directory tested is "/volume3/@brick".
int VEXAVolumeIsUsedByGlusterfs(const char *szVolPath)
{
    if (!szVolPath) {
        VLIBC_LOG("Bad Parameter.");
        return -1;
    }
    const int storageNode = VEXAGlusterIsStorageNode();
    if (storageNode < 0) {
        VLIBC_LOG("Failed to check storage node of glusterservice.");
        return storageNode;
    }
    if (storageNode == 0) {
        return 0;
    }
    VOL_PATH_INFO info;
    if (VEXAVolumeRootPathParse(szVolPath, &info) != 0) {
        VLIBC_LOG("Fail to parse volume path of [%s]", szVolPath);
        return -1;
    }
    if (info.kind != VOL_PATH_KIND_VOLUME) {
        return 0;
    }
    char brick[160];
    if (!vlibc::FormatInto(brick, sizeof(brick), "%s/%s", info.root, "@brick")) {
        return -1;
    }
    return VLIBCFileCheckDir(brick) == 1 ? 1 : 0;
}
