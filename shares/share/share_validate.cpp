// Whether a share record is consistent with where its folder lies.
#include <string>

#include "share_int.h"
#include "vexa/fs.h"
#include "vexa/volume.h"
#include "vlibc/conf.h"

namespace {

// The folder of a share lies directly in its volume's share folder and
// carries the share's exact name.
bool InShareFolder(const VEXA_SHARE &share)
{
    char bin[4096];
    if (VEXAShareBinPathGet(share.szPath, bin, sizeof(bin)) != 0) {
        return false;
    }
    return std::string(bin) + "/" + share.szName == share.szPath;
}

// A getter that fails reads the same as a bit that is off, so callers cannot tell the two apart.
bool Bit(int (*get)(const VEXA_SHARE *, int *), const VEXA_SHARE *pShare)
{
    int value = 0;
    return get(pShare, &value) == 0 && value == 1;
}

int Refuse(int code)
{
    VLIBC_ERR(code);
    return -1;
}

} // namespace

// Returns 0 for a consistent record, or -1 with the error code of the first rule broken. The
// location is settled first because the folder, encryption and system-share rules below depend on
// it.
int VEXAShareValidate(const VEXA_SHARE *pShare)
{
    if (!pShare || !pShare->szName || !pShare->szPath) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    VOL_PATH_INFO info;
    // The root must be a mount point, so a leftover directory of an unmounted volume is refused.
    if (VEXAVolumeRootPathParse(pShare->szPath, &info) != 0 || VEXAFSDirIsMntPoint(info.root) != 1) {
        return Refuse(VEXA_ERR_SHARE_PATH_ERROR);
    }
    const int loc = VEXAShareLocTypeGet(pShare->szPath);
    if (loc == VEXA_SHARE_LOC_UNKNOWN) {
        return Refuse(VEXA_ERR_SHARE_PATH_ERROR);
    }
    if (VEXAShareNameIsValidForCreate(pShare->szName) != 1) {
        return Refuse(VEXA_ERR_SHARE_NAME_INVALID);
    }
    // Shares on an external disk outside a share folder have no such folder to be compared with,
    // so they skip this test.
    if (loc != VEXA_SHARE_LOC_EXTERNAL && !InShareFolder(*pShare)) {
        return Refuse(VEXA_ERR_SHARE_PATH_ERROR);
    }
    const bool acl = Bit(VEXAShareAclStatusGet, pShare);
    const bool winShare = Bit(VEXAShareIsWinShareGet, pShare);
    const bool encrypted = Bit(VEXAShareIsEncryptionGet, pShare);
    if (acl && VEXAShareIsAclShare(pShare) != 1) {
        return Refuse(VEXA_ERR_SHARE_ACL_UNSUPPORTED);
    }
    // The bits build on each other: skipping the SMB permission check needs the Windows-share bit,
    // which needs the ACL bit, which needs a share that can carry ACLs.
    if (winShare && !acl) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    if (Bit(VEXAShareIsSkipSmbPermGet, pShare) && !winShare) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    if (encrypted && loc != VEXA_SHARE_LOC_INTERNAL) {
        return Refuse(VEXA_ERR_SHARE_ENCRYPT_DENIED);
    }
    if (!encrypted && Bit(VEXAShareIsAutodecryptGet, pShare)) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    if (VEXAShareIsSystemShare(pShare->szName) == 1) {
        if (encrypted) {
            return Refuse(VEXA_ERR_SHARE_ENCRYPT_DENIED);
        }
        // A system share may leave the internal volumes only for the share folder of an external
        // disk, and only where the defaults enable USB volumes.
        const bool usbSharebin =
            loc == VEXA_SHARE_LOC_EXTERNAL_SHAREBIN && VLIBCConfDefaultsIsYes("support_usb_volume") == 1;
        if (loc != VEXA_SHARE_LOC_INTERNAL && !usbSharebin) {
            return Refuse(VEXA_ERR_SHARE_PATH_ERROR);
        }
    }
    return 0;
}
