// Space deletion: a storage space taken apart from the top (its virtual
// layers, its HA device, its SSD-cache settings, then its LV in the pool or
// its VG, PVs and md arrays, the data-scrubbing markers and the per-disk
// blocks), the space map rebuilt afterwards.
#pragma once

#include "vexa/space.h"

inline constexpr const char *kSpaceDmsetupRemoveLog = "/var/log/dmsetup_remove_log";

extern "C" {

// Deletes the space at the path: 0 (also when no space has that path), or
// -1.
int VEXASpaceDelete(const char *szSpacePath);
// Deletes the space of the record: 0, or -1 at the first part of the stack
// that cannot be removed (the rest then stays).
int VEXASpaceInfoDelete(SPACE_INFO *pSpace);
// VEXASpaceDelete of an SSD-cache space.
int VEXASpaceSsdCacheSpaceDelete(const char *szPath);
// Removes an LV of a pool and its pool meta key, under the storage-manager
// lock: 0, or -1 (also when lvremove fails).
int VEXASpacePoolLvDelete(const char *szPoolPath, const char *szLvPath);
// Removes an LV's device nodes by force: 0, or -1.
int VEXASpacePoolLvDevRemove(const char *szPoolPath, const char *szLvName);
// Deletes the SSD-cache settings of a volume, LUN or SSD cache: 0, or -1.
int VEXASpaceCacheInfoDelete(const SPACE_INFO *pSpace);
}
