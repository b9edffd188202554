// The "share_set" plug-ins: what a share change tells them, before and
// after it is made.
#include <cstdio>
#include <cstring>

#include "vexa/update.h"
#include "vlibc/log.h"

namespace {

// Turns a share change into plug-in arguments and runs the plug-ins with them. The handle comes
// from ShareSetPluginInit, serves ShareSetPluginRun for each stage and ends in ShareSetPluginFree.
// A run sets the arguments anew: Export writes a record's status name, name and path, with a
// prefix that keeps the old record's apart from the new one's. The permission flag and the
// caller's result follow, and then the action is started.
constexpr int kPermissionBits = VEXA_SHARE_STATUS_WIN_SHARE | VEXA_SHARE_STATUS_ACL | VEXA_SHARE_STATUS_SKIP_SMB_PERM;

// An absent text equals an empty one, so a list going from null to "" is no change.
bool TextDiffers(const char *a, const char *b)
{
    return std::strcmp(a ? a : "", b ? b : "") != 0;
}

// The lists are compared as text, so the same names in another order count as a changed
// permission.
bool PermissionDiffers(const VEXA_SHARE &stored, const VEXA_SHARE &changed)
{
    if ((stored.status & kPermissionBits) != (changed.status & kPermissionBits)) {
        return true;
    }
    return TextDiffers(stored.szInvalidUsers, changed.szInvalidUsers) ||
           TextDiffers(stored.szReadList, changed.szReadList) || TextDiffers(stored.szWriteList, changed.szWriteList);
}

bool Export(PVEXA_PLUGIN plugin, const char *prefix, const VEXA_SHARE &share)
{
    char status[VEXA_SHARE_STATUS_NAME_SIZE];
    char key[32];
    if (ShareStatusNameGet(share.status, status, sizeof(status)) != 0) {
        return false;
    }
    // The longest key, "ORIGIN_SHARE_STATUS", takes 20 bytes with its NUL and fits in the 32.
    std::snprintf(key, sizeof(key), "%sSHARE_STATUS", prefix);
    if (VLIBPluginSetArg(plugin, key, status) != 0) {
        return false;
    }
    std::snprintf(key, sizeof(key), "%sSHARE_NAME", prefix);
    if (VLIBPluginSetArg(plugin, key, share.szName ? share.szName : "") != 0) {
        return false;
    }
    std::snprintf(key, sizeof(key), "%sSHARE_PATH", prefix);
    return VLIBPluginSetArg(plugin, key, share.szPath ? share.szPath : "") == 0;
}

} // namespace

int ShareStatusNameGet(int status, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(cbBuf > 0, -1);
    constexpr int kStateBits = VEXA_SHARE_STATUS_LOCKED | VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_AUTODECRYPT |
                               VEXA_SHARE_STATUS_DISABLED;
    const bool encrypted = status & VEXA_SHARE_STATUS_ENCRYPTED;
    const bool locked = status & VEXA_SHARE_STATUS_LOCKED;
    // Stays for a state bit without encryption, such as disabled alone. Encryption decides before
    // the other bits: encrypted and disabled gives "decrypt", encrypted and locked gives
    // "encrypt". Bits outside kStateBits do not affect the name.
    const char *name = "other";
    if ((status & kStateBits) == 0) {
        name = "normal";
    } else if (encrypted && locked) {
        name = "encrypt";
    } else if (encrypted) {
        name = "decrypt";
    }
    std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "%s", name);
    return 0;
}

int ShareSetPluginInit(PVEXA_PLUGIN *ppPlugin)
{
    if (!ppPlugin) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBPluginInit("share", "share_set", ppPlugin) != 0) {
        VLIBC_LOG("Fail to do plugin init" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int ShareSetPluginRun(int stage, PVEXA_PLUGIN pPlugin, const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare,
                      int result)
{
    if (!pPlugin) {
        return -1;
    }
    // Tested before the record, so a handle that is not initialised gives 0 even with an
    // incomplete share.
    if (!VLIBPluginIsInit(pPlugin)) {
        return 0;
    }
    if (!pNewShare || !pNewShare->szName || !*pNewShare->szName || !pNewShare->szPath || !*pNewShare->szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The first argument that fails ends the run, so the plug-ins are not started on a partial
    // set. Without an old record no ORIGIN_ keys are set here and PERMISSION_CHANGE is 0.
    if ((pOldShare && !Export(pPlugin, "ORIGIN_", *pOldShare)) || !Export(pPlugin, "", *pNewShare) ||
        VLIBPluginSetIntArg(pPlugin, "PERMISSION_CHANGE",
                            pOldShare && PermissionDiffers(*pOldShare, *pNewShare) ? 1 : 0) != 0 ||
        VLIBPluginSetIntArg(pPlugin, "RESULT", result) != 0) {
        return -1;
    }
    return VLIBPluginAction(stage, pPlugin);
}

void ShareSetPluginFree(PVEXA_PLUGIN pPlugin)
{
    VLIBPluginExit(pPlugin);
}
