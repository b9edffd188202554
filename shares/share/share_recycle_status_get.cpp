// The recycle-bin bits of a share record: the bin, and the bin for
// administrators only.
#include "share_int.h"

int VEXAShareRecycleStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_RECYCLE, VEXA_SHARE_STATUS_RECYCLE);
}

int VEXAShareRecycleAdminOnlyStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY,
                                                VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY);
}
