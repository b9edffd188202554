// The files that follow a stored share change: the share rights map, the
// share-synchronisation watch list and the file index.
#include "vexa/index.h"
#include "vexa/rights.h"
#include "vexa/update.h"
#include "vlibc/log.h"

int UpdateServiceConf(const VEXA_SHARE *pOldShare, const VEXA_SHARE *pNewShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pOldShare, -1);
    VLIBC_CHECK_ARG(((void *)0) != pNewShare, -1);
    if (VEXAShareMapSet(pOldShare->szName, pNewShare, nullptr) != 0) {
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
    if (wasIndexed && !isIndexed) {
        VEXAShareFindexSet(pOldShare->szName, VEXA_FINDEX_SET_OFF);
    } else if (!wasIndexed && isIndexed) {
        VEXAShareFindexSet(pNewShare->szName, VEXA_FINDEX_SET_ON);
    }
    return 0;
}
