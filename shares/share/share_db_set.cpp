// Storing a share: a new one, a renamed one, or one rewritten in place.
#include <cstdlib>
#include <cstring>

#include "share_int.h"
#include "smb/smb_int.h"
#include "vlibc/owner.h"

namespace {

using shares::internal::ShareKeyMake;

// The error state as one failure left it, to report that failure after the
// clean-up calls that follow it.
struct SavedError {
    int code = VLIBCErrorCodeGet();
    const char *file = VLIBCErrorFileGet();
    int line = VLIBCErrorLineGet();
    void Restore() const { VLIBCErrorSet(code, file, line); }
};

} // namespace

int VEXAShareDBSet(VEXA_SHARE_DB *pShareDb, const char *szOldName, const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != pShare, -1);

    // The record is checked and copied before anything in the file changes:
    // a record that cannot be stored never costs the share it replaces.
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> copy(VEXAShareAlloc(pShare));
    if (!copy) {
        return -1;
    }
    // Every text of the record reaches smb.conf and the rights map as one
    // line: a line break would let it write lines of its own.
    if (!shares::internal::ShareTextsAreSafe(*copy.get())) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char key[VEXA_SHARE_KEY_MAX];
    const int cbKey = ShareKeyMake(copy.get()->szName, key);
    if (cbKey < 0) {
        return -1;
    }
    char oldKey[VEXA_SHARE_KEY_MAX];
    int cbOldKey = 0;
    if (szOldName) {
        cbOldKey = ShareKeyMake(szOldName, oldKey);
        if (cbOldKey < 0) {
            VLIBC_LOG("VLIBCUnicodeUTF8StrUpper [%s] failed.", szOldName);
            return -1;
        }
    }
    const bool bInPlace = szOldName && cbOldKey == cbKey && std::memcmp(oldKey, key, static_cast<size_t>(cbKey)) == 0;
    if (!bInPlace) {
        // A new name must be free, also when a share is renamed to it.
        const int exists = VEXAShareDBCheckExists(pShareDb, key, cbKey - 1, nullptr, 0);
        if (exists < 0) {
            return -1;
        }
        if (exists == 1) {
            VLIBC_ERR(VEXA_ERR_SHARE_EXISTS);
            return -1;
        }
    }

    vlibc::UniqueMalloc<void> value(VEXAShareDBPack(copy.get()));
    if (!value) {
        return -1;
    }
    if (VLIBCBdbSet(pShareDb->pDb, key, static_cast<size_t>(cbKey), value.get(), copy.get()->cbPacked) != 0) {
        return -1;
    }
    if (!szOldName || bInPlace) {
        return 0;
    }
    // The old key goes once the new record is stored; an old name that is
    // not stored leaves nothing to remove.
    if (VLIBCBdbDelete(pShareDb->pDb, oldKey, static_cast<size_t>(cbOldKey)) == 0 ||
        VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
        return 0;
    }
    // The share must not end up under both names.
    const SavedError failure;
    VLIBCBdbDelete(pShareDb->pDb, key, static_cast<size_t>(cbKey));
    failure.Restore();
    return -1;
}
