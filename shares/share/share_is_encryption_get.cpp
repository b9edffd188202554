// The encryption bits of a share record: encryption on, encrypted and
// locked, and decrypted at start.
#include "share_int.h"

int VEXAShareIsEncryptionGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_ENCRYPTED,
                                                VEXA_SHARE_STATUS_ENCRYPTED);
}

int VEXAShareIsEncryptedGet(const VEXA_SHARE *pShare, int *pValue)
{
    constexpr int kLockedEncrypted = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED;
    return shares::internal::ShareStatusBitsGet(pShare, pValue, kLockedEncrypted, kLockedEncrypted);
}

int VEXAShareIsAutodecryptGet(const VEXA_SHARE *pShare, int *pValue)
{
    return shares::internal::ShareStatusBitsGet(pShare, pValue, VEXA_SHARE_STATUS_AUTODECRYPT,
                                                VEXA_SHARE_STATUS_AUTODECRYPT);
}
