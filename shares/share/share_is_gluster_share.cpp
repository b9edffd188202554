// Whether a share lies on a clustered volume.
#include "share_int.h"

int VEXAShareIsGlusterShare(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, 0);
    return shares::internal::SharePathIsGluster(pShare->szPath) ? 1 : 0;
}
