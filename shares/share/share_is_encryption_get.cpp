// The status-bit accessors of a share record.
#include "share_int.h"

namespace {

int BitGet(const VEXA_SHARE *pShare, int *pValue, int mask, int want)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, -1);
    VLIBC_CHECK_ARG(((void *)0) != pValue, -1);
    *pValue = (pShare->status & mask) == want ? 1 : 0;
    return 0;
}

int OneBitGet(const VEXA_SHARE *pShare, int *pValue, int bit)
{
    return BitGet(pShare, pValue, bit, bit);
}

} // namespace

int VEXAShareIsEncryptionGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_ENCRYPTED);
}

int VEXAShareIsEncryptedGet(const VEXA_SHARE *pShare, int *pValue)
{
    constexpr int kLockedEncrypted = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED;
    return BitGet(pShare, pValue, kLockedEncrypted, kLockedEncrypted);
}

int VEXAShareIsAutodecryptGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_AUTODECRYPT);
}

int VEXAShareFileIndexStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_FILEINDEX);
}

int VEXAShareAclStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_ACL);
}

int VEXAShareRecycleStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_RECYCLE);
}

int VEXAShareRecycleAdminOnlyStatusGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY);
}

int VEXAShareIsWinShareGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_WIN_SHARE);
}

int VEXAShareIsSkipSmbPermGet(const VEXA_SHARE *pShare, int *pValue)
{
    return OneBitGet(pShare, pValue, VEXA_SHARE_STATUS_SKIP_SMB_PERM);
}
