// The Windows-share bit of a share record.
#include "share_int.h"

int VEXAShareIsWinShareGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_WIN_SHARE,
                                                VEXA_SHARE_STATUS_WIN_SHARE);
}
