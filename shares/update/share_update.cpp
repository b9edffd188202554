// Applying a changed share: checked against the stored one, the plug-ins
// told before and after, the record stored and smb.conf regenerated under
// lock_smb, then the files that follow a share brought up to date.
#include <cstring>

#include "update_int.h"
#include "vexa/index.h"
#include "vexa/smb.h"
#include "vexa/update.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;
using OwnedPlugin = vlibc::Owned<VEXA_PLUGIN, ShareSetPluginFree>;

// Writers of the share database wait this long for lock_smb.
constexpr int kLockSeconds = 5;

int Refuse(int code)
{
    VLIBC_ERR(code);
    return -1;
}

// A share keeps its folder and its encryption; an index is switched on only
// where its volume has room.
int ValidateUpdate(const VEXA_SHARE &stored, const VEXA_SHARE &changed)
{
    if (!stored.szPath || std::strcmp(stored.szPath, changed.szPath) != 0) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    if (!(stored.status & VEXA_SHARE_STATUS_FILEINDEX) && (changed.status & VEXA_SHARE_STATUS_FILEINDEX)) {
        const int room = VEXAIndexFindexIsSpaceEnough(changed.szPath);
        if (room == 0) {
            return Refuse(VLIBC_ERR_WRITE);
        }
        if (room < 0) {
            return -1;
        }
    }
    if ((stored.status ^ changed.status) & VEXA_SHARE_STATUS_ENCRYPTED) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    return 0;
}

// Stores the record and regenerates smb.conf under lock_smb held
// exclusively: 0 only when both were done.
int Store(const VEXA_SHARE &changed)
{
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, kLockSeconds) != 0) {
        return Refuse(VLIBC_ERR_LOCK);
    }
    int rc = -1;
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    if (!db) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
    } else {
        // The share's own name as the old name: its key is rewritten in place.
        if (VEXAShareDBSet(db, changed.szName, &changed) == 0 && VEXAShareDBDump(db) == 0) {
            rc = 0;
        }
        VEXAShareDBClose(db);
    }
    if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
        VLIBC_ERR(VLIBC_ERR_UNLOCK);
    }
    return rc;
}

} // namespace

namespace shares::internal {

int ShareUpdateFrom(const VEXA_SHARE &storedShare, const VEXA_SHARE &newShare)
{
    const VEXA_SHARE *stored = &storedShare;
    // The caller's record is left as given; the stored one carries the
    // name's default bits.
    VEXA_SHARE changed = newShare;
    changed.status |= VEXAShareDefaultStatusGet(changed.szName);
    if (VEXAShareValidate(&changed) != 0 || ValidateUpdate(*stored, changed) != 0) {
        return -1;
    }
    if (ShareIsSame(stored, &changed) == 1) {
        return 0;
    }

    // From here on the plug-ins that saw the stage before the change always
    // see the stage after it.
    PVEXA_PLUGIN rawPlugin = nullptr;
    int rc = -1;
    const bool loaded = ShareSetPluginInit(&rawPlugin) == 0;
    OwnedPlugin plugin(rawPlugin);
    if (loaded) {
        if (ShareSetPluginRun(VEXA_PLUGIN_PRE, plugin.get(), stored, &changed, 0) != 0) {
            VLIBC_LOG("Fail to execute share plugin (PRE)");
        } else {
            rc = Store(changed);
        }
    }
    const int code = VLIBCErrorCodeGet();
    if (rc == 0 && ServiceConfUpdate(*stored, changed, true) != 0) {
        rc = -1;
    }
    if (plugin && VLIBPluginIsInit(plugin.get()) &&
        ShareSetPluginRun(VEXA_PLUGIN_POST, plugin.get(), stored, &changed, rc) != 0) {
        VLIBC_LOG("Fail to execute share plugin (POST)");
        rc = -1;
    }
    if (VLIBCErrorCodeGet() != code) {
        VLIBCErrorCodeSet(code);
    }
    return rc;
}

} // namespace shares::internal

int VEXAShareUpdate(const VEXA_SHARE *pShare)
{
    if (!pShare || !pShare->szName || !pShare->szPath) {
        return Refuse(VLIBC_ERR_BAD_ARGUMENT);
    }
    VEXA_SHARE *raw = nullptr;
    const int readRc = VEXAShareGet(pShare->szName, &raw);
    const OwnedShare stored(raw);
    if (readRc != 0 || !stored) {
        return -1;
    }
    return shares::internal::ShareUpdateFrom(*stored.get(), *pShare);
}
