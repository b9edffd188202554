// What the share update shares with the switches that change one setting of
// a stored share.
#pragma once

#include "vexa/share.h"

namespace shares::internal {

// The share update of a changed record against the stored share of its
// name that the caller has just read (VEXAShareGet): a switch that read the
// share to change one bit does not read it a second time. 0; -1.
int ShareUpdateFrom(const VEXA_SHARE &stored, const VEXA_SHARE &changed);

// UpdateServiceConf; with regenerated, right after the share update stored
// the new share and regenerated smb.conf from the database, so that the
// rights map knows the share's section from the record.
int ServiceConfUpdate(const VEXA_SHARE &oldShare, const VEXA_SHARE &newShare, bool regenerated);

} // namespace shares::internal
