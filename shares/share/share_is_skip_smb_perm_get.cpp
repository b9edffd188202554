// The bit of a share record that leaves out the SMB permission check.
#include "share_int.h"

int VEXAShareIsSkipSmbPermGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_SKIP_SMB_PERM,
                                                VEXA_SHARE_STATUS_SKIP_SMB_PERM);
}
