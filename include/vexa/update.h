// Applying a changed share to the system: the change checked against the
// stored share, the "share_set" plug-ins told before and after, the record
// stored and smb.conf regenerated under lock_smb, then the share rights map,
// the share-synchronisation watch list and the file index brought up to
// date. A share keeps its name and its path; renaming, moving and changing
// the encryption of a share are refused here.
#pragma once

#include "vexa/plugin.h"
#include "vexa/share.h"

// The buffer of ShareStatusNameGet.
enum : int { VEXA_SHARE_STATUS_NAME_SIZE = 32 };

extern "C" {

// 0 when the share was stored (or was stored unchanged already); -1
// (VLIBC_ERR_BAD_ARGUMENT missing data or a path or encryption change, VLIBC_ERR_WRITE no room for
// the file index, VLIBC_ERR_LOCK lock_smb not had, VLIBC_ERR_OPEN database not opened, and
// the codes of the share read and the validation).
int VEXAShareUpdate(const VEXA_SHARE *pShare);
// Brings the rights map, the watch list and the file index up to date
// after a stored change: 0; -1.
int UpdateServiceConf(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare);

// The "share_set" plug-ins of module type "share": 0 with a handle; -1.
int ShareSetPluginInit(PVEXA_PLUGIN *ppPlugin);
// Exports the plug-in arguments of the change and runs the stage
// (VEXA_PLUGIN_PRE or VEXA_PLUGIN_POST): the action's result; 0 for a
// handle without scripts; -1 (also VLIBC_ERR_BAD_ARGUMENT for a new share without name or
// path).
int ShareSetPluginRun(int stage, PVEXA_PLUGIN pPlugin, const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare,
                      int result);
void ShareSetPluginFree(PVEXA_PLUGIN pPlugin);
// The status word of a status: "normal", "encrypt", "decrypt" or "other".
// 0; -1 (VLIBC_ERR_BAD_ARGUMENT).
int ShareStatusNameGet(int status, char *szBuf, int cbBuf);

// 1 when both records are complete and equal in everything stored but
// the version; 0.
int ShareIsSame(const VEXA_SHARE *pA, const VEXA_SHARE *pB);

// Updates the share-synchronisation watch list: 0; -1.
int VEXABackupS2SWatchedShareUpdate(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare);
// 0 when the two shares watch the same folder, 1 when not; -1.
int S2SWatchedSharePathGet(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare);
}
