// Whether a stored share lies on an eSATA disk.
#include "share_int.h"

int VEXAShareIsSataShare(const char *szName)
{
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    if (VEXAShareGet(szName, share.ptr()) != 0) {
        return 0;
    }
    return shares::internal::SharePathIsSata(share.get()->szPath) ? 1 : 0;
}
