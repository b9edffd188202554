// The name and the path of a share record.
#include "share_int.h"

const char *VEXAShareNameGet(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, nullptr);
    return pShare->szName;
}

const char *VEXASharePathGet(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, nullptr);
    return pShare->szPath;
}
