// The files that follow a stored share change: the share rights map, the
// share-synchronisation watch list and the file index.
#include "rights/rights_int.h"
#include "update_int.h"
#include "vexa/index.h"
#include "vexa/rights.h"
#include "vexa/update.h"
#include "vlibc/log.h"

namespace shares::internal {

// Brings the rights map, then the S2S watch list, then the file index in line with a changed
// share. A failure in either of the first two steps returns -1 at once: later steps are skipped
// and earlier ones are not undone. The share update arrives here with regenerated true,
// UpdateServiceConf with false.
int ServiceConfUpdate(const VEXA_SHARE &oldShare, const VEXA_SHARE &newShare, bool regenerated)
{
    const VEXA_SHARE *pOldShare = &oldShare;
    const VEXA_SHARE *pNewShare = &newShare;
    const int mapped = regenerated ? ShareMapSetRegenerated(pOldShare->szName, newShare)
                                   : VEXAShareMapSet(pOldShare->szName, pNewShare, nullptr);
    if (mapped != 0) {
        VLIBC_LOG("Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", pOldShare->szName,
                  pNewShare->szName, static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (VEXABackupS2SWatchedShareUpdate(pOldShare, pNewShare) != 0) {
        VLIBC_LOG("Failed to update S2S watched share. remove share:[%s], add share:[%s]", pOldShare->szName,
                  pNewShare->szName);
        return -1;
    }
    const bool wasIndexed = pOldShare->status & VEXA_SHARE_STATUS_FILEINDEX;
    const bool isIndexed = pNewShare->status & VEXA_SHARE_STATUS_FILEINDEX;
    // Only a change of the bit acts: on to off uses the old name, off to on the new one, and equal
    // bits leave the index alone.
    if (wasIndexed && !isIndexed) {
        VEXAShareFindexSet(pOldShare->szName, VEXA_FINDEX_SET_OFF);
    } else if (!wasIndexed && isIndexed) {
        VEXAShareFindexSet(pNewShare->szName, VEXA_FINDEX_SET_ON);
    }
    return 0;
}

} // namespace shares::internal

int UpdateServiceConf(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pOldShare, -1);
    VLIBC_CHECK_ARG(((void *)0) != pNewShare, -1);
    // False, since nothing here establishes that smb.conf was just regenerated from the database.
    return shares::internal::ServiceConfUpdate(*pOldShare, *pNewShare, false);
}
