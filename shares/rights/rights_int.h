// What the share rights map functions share.
#pragma once

#include "vexa/share.h"

namespace shares::internal {

// Whether the platform has expansion units, whose disks may hold any share.
bool ShareMapEBoxIsSupported();

// VEXAShareMapSet on the given map and Samba configuration.
int ShareMapSetIn(const char *szMap, const char *szSmbConf, const char *szOldName, const VEXA_SHARE *pShare,
                  const char *szGuid);

// VEXAShareMapSet (old name, share, no GUID) right after the share update
// stored the share and regenerated smb.conf from the database that holds
// it: a share the map does not take is passed over without a read of
// smb.conf, whose section of the share says what the record says.
int ShareMapSetRegenerated(const char *szOldName, const VEXA_SHARE &share);

} // namespace shares::internal
