// Whether a stored share is a whole USB volume.
#include "share_int.h"

int VEXAShareIsUsbShare(const char *szName)
{
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    if (VEXAShareGet(szName, share.ptr()) != 0) {
        return 0;
    }
    return shares::internal::SharePathIsUsbVolume(share.get()->szPath) ? 1 : 0;
}
