// The file-index bit of a share record.
#include "share_int.h"

int VEXAShareFileIndexStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_FILEINDEX,
                                                VEXA_SHARE_STATUS_FILEINDEX);
}
