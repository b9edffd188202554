// On what kind of volume a share folder lies.
#include <string_view>

#include "share_int.h"
#include "vexa/volume.h"

// Maps the kind that the volume parser finds for the path to a location constant, with unparsable
// paths and unlisted kinds reported as unknown.
int VEXAShareLocTypeGet(const char *szPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, VEXA_SHARE_LOC_UNKNOWN);
    VOL_PATH_INFO info;
    if (VEXAVolumeRootPathParse(szPath, &info) != 0) {
        return VEXA_SHARE_LOC_UNKNOWN;
    }
    switch (info.kind) {
    case VOL_PATH_KIND_USB:
    case VOL_PATH_KIND_SATA:
        // The share folder's name may stand anywhere in the path, since this is a plain substring
        // search.
        return std::string_view(szPath).find(shares::internal::kShareBinName) != std::string_view::npos
                   ? VEXA_SHARE_LOC_EXTERNAL_SHAREBIN
                   : VEXA_SHARE_LOC_EXTERNAL;
    case VOL_PATH_KIND_VOLUME:
    case VOL_PATH_KIND_X:
        return VEXA_SHARE_LOC_INTERNAL;
    case VOL_PATH_KIND_GLUSTER:
        return VEXA_SHARE_LOC_GLUSTER;
    default:
        return VEXA_SHARE_LOC_UNKNOWN;
    }
}
