// The ACL bit of a share record.
#include "share_int.h"

int VEXAShareAclStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_ACL, VEXA_SHARE_STATUS_ACL);
}
