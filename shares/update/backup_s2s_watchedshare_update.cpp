// The share-synchronisation watch list: a share that changes the folder it
// is watched at is taken off the list and put on again; one whose automatic
// unlock changed has its real-time task synchronised.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "vexa/update.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

namespace {

// Compares the old and new record of a share and runs external tools on the difference.
// VEXABackupS2SWatchedShareUpdate first checks that the feature is on and the tools are there,
// then asks S2SWatchedSharePathGet, which resolves both records through WatchedFolder. A changed
// folder leads to the remove tool and then the add tool, and the call ends there. The sync tool is
// reached only when the folder stayed the same.
constexpr char kRmTool[] = "/usr/vexa/bin/s2s_rmWatchedShare";
constexpr char kAddTool[] = "/usr/vexa/bin/s2s_addWatchedShare";
constexpr char kSyncTool[] = "/usr/vexa/bin/s2s_syncShareRealtimeTask";

// stat follows symbolic links, so a link to a regular file passes too.
bool IsRegular(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISREG(st.st_mode);
}

bool Encrypted(const VEXA_SHARE &share)
{
    return share.status & VEXA_SHARE_STATUS_ENCRYPTED;
}

// The folder a share is watched at: its encrypted store when encrypted.
bool WatchedFolder(const VEXA_SHARE &share, char *szBuf, int cbBuf)
{
    if (!share.szPath) {
        return false;
    }
    if (!Encrypted(share)) {
        std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", share.szPath);
        // snprintf cuts a path that does not fit, so the length is tested as well: with 4096
        // bytes, 4095 characters are the longest accepted.
        return std::strlen(share.szPath) < static_cast<std::size_t>(cbBuf);
    }
    if (VEXAShareEncryptionPathGet(share.szPath, szBuf, cbBuf) != 0) {
        VLIBC_LOG("get encpath [%s] failed.", share.szPath);
        return false;
    }
    return true;
}

// A tool that could not run or that reported a failure: the watch list
// was not changed.
bool ToolFailed(int status)
{
    return status != 0;
}

} // namespace

// Returns 0 for the same folder, 1 for a different one and -1 for a missing record.
int S2SWatchedSharePathGet(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare)
{
    if (!pOldShare || !pNewShare) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char oldFolder[4096];
    char newFolder[4096];
    // A folder that cannot be worked out counts as changed, so the share is taken off and put on
    // again.
    if (!WatchedFolder(*pOldShare, oldFolder, sizeof(oldFolder)) ||
        !WatchedFolder(*pNewShare, newFolder, sizeof(newFolder))) {
        return 1;
    }
    return std::strcmp(oldFolder, newFolder) == 0 ? 0 : 1;
}

int VEXABackupS2SWatchedShareUpdate(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare)
{
    if (!pOldShare || !pNewShare) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // All three tools must be present before one is run, so a share is not taken off when the add
    // tool is absent. Otherwise there is nothing to do, which is success.
    if (VLIBCConfDefaultsIsYes("support_s2s") != 1 || !pOldShare->szName || !IsRegular(kRmTool) ||
        !IsRegular(kAddTool) || !IsRegular(kSyncTool)) {
        return 0;
    }
    // Both records were checked above, so a nonzero answer here means a changed folder.
    if (S2SWatchedSharePathGet(pOldShare, pNewShare) != 0) {
        int ret = VLIBCExec(kRmTool, pOldShare->szName, pOldShare->szPath ? pOldShare->szPath : "",
                            Encrypted(*pOldShare) ? "1" : "0", "0");
        if (ToolFailed(ret)) {
            VLIBC_LOG("Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]", pOldShare->szName, ret);
            return -1;
        }
        // Runs only after the removal succeeded, and gets the old name along with the new record's
        // name, path and encryption flag.
        ret = VLIBCExec(kAddTool, pOldShare->szName, pNewShare->szName ? pNewShare->szName : "",
                        pNewShare->szPath ? pNewShare->szPath : "", Encrypted(*pNewShare) ? "1" : "0");
        if (ToolFailed(ret)) {
            VLIBC_LOG("Failed to create S2S fake shares. shareName:[%s]  ret:[%d]",
                      pNewShare->szName ? pNewShare->szName : "", ret);
            return -1;
        }
        return 0;
    }
    // The exclusive or keeps the bits that differ and the mask picks one of them, so the tool runs
    // when auto-decrypt was switched either way and for no other status change.
    if ((pOldShare->status ^ pNewShare->status) & VEXA_SHARE_STATUS_AUTODECRYPT) {
        const int ret = VLIBCExec(kSyncTool, pNewShare->szName ? pNewShare->szName : "", nullptr, nullptr, nullptr);
        if (ToolFailed(ret)) {
            VLIBC_LOG("Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]",
                      pNewShare->szName ? pNewShare->szName : "", ret);
            return -1;
        }
    }
    return 0;
}
