// The recycle-bin bits of a share record.
#include "share_int.h"

namespace {

// Both setters go through this helper, which changes one bit of the record in memory: exactly 1
// sets it, and any other value, even 2, clears it.
int BitSet(VEXA_SHARE *pShare, int iValue, int bit)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, -1);
    pShare->status = iValue == 1 ? (pShare->status | bit) : (pShare->status & ~bit);
    return 0;
}

} // namespace

int VEXAShareRecycleStatusSet(VEXA_SHARE *pShare, int iValue)
{
    return BitSet(pShare, iValue, VEXA_SHARE_STATUS_RECYCLE);
}

int VEXAShareRecycleAdminOnlyStatusSet(VEXA_SHARE *pShare, int iValue)
{
    return BitSet(pShare, iValue, VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY);
}
