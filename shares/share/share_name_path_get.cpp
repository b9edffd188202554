// The volume root of a share path.
#include "share_int.h"
#include "vexa/volume.h"

// Parses the path and copies out only the root; a path that does not parse sets
// VEXA_ERR_SHARE_PATH_ERROR, and a failed copy also gives -1.
int VEXAShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szSharePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szVolPath, -1);
    VLIBC_CHECK_ARG(0 < sizeVolPath, -1);
    VOL_PATH_INFO info;
    if (VEXAVolumeRootPathParse(szSharePath, &info) != 0) {
        VLIBC_ERR(VEXA_ERR_SHARE_PATH_ERROR);
        return -1;
    }
    return shares::internal::CopyText(szVolPath, sizeVolPath, info.root) ? 0 : -1;
}
