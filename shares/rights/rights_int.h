// What the share rights map functions share.
#pragma once

#include "vexa/share.h"

namespace shares::internal {

// Whether the platform has expansion units, whose disks may hold any share.
bool ShareMapEBoxIsSupported();

// VEXAShareMapSet on the given map and Samba configuration.
int ShareMapSetIn(const char *szMap, const char *szSmbConf, const char *szOldName, const VEXA_SHARE *pShare,
                  const char *szGuid);

} // namespace shares::internal
