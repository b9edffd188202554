// Whether a share is of one of the types a mask asks for.
#include "share_int.h"

// Tests the share's path and status against each type bit and returns 0 as soon as one requested
// type fits; -1 means no match as well as a bad argument.
int VEXAShareDBEnumTypeMatched(const VEXA_SHARE *pShare, int iTypeMask)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, -1);
    VLIBC_CHECK_ARG(0 != iTypeMask && 0 == (iTypeMask & ~VEXA_SHARE_TYPE_ALL), -1);
    using namespace shares::internal;
    // Only the root of a USB volume counts as USB; an unencrypted share in a folder below it is
    // ordinary.
    const bool bUsb = SharePathIsUsbVolume(pShare->szPath);
    const bool bGluster = SharePathIsGluster(pShare->szPath);
    const bool bSata = SharePathIsSata(pShare->szPath);
    // Both bits set mean locked and the encrypted bit alone unlocked; the locked bit alone fits
    // neither.
    const int encryption = pShare->status & (VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED);
    const bool bEncrypted = (pShare->status & VEXA_SHARE_STATUS_ENCRYPTED) != 0;
    const struct {
        int bit;
        bool is;
    } kTypes[] = {
        {VEXA_SHARE_TYPE_USB, bUsb},
        {VEXA_SHARE_TYPE_GLUSTER, bGluster},
        {VEXA_SHARE_TYPE_SATA, bSata},
        {VEXA_SHARE_TYPE_ORDINARY, !bUsb && !bSata && !bGluster && !bEncrypted},
        {VEXA_SHARE_TYPE_ENC_LOCKED, encryption == (VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED)},
        {VEXA_SHARE_TYPE_ENC_UNLOCKED, encryption == VEXA_SHARE_STATUS_ENCRYPTED},
    };
    // Types can overlap: an encrypted share on a SATA path matches a mask with either bit.
    for (const auto &type : kTypes) {
        if ((iTypeMask & type.bit) && type.is) {
            return 0;
        }
    }
    return -1;
}
