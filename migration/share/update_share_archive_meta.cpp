// The folders an older share-archive backup recorded get their metadata
// refreshed by the new backup service.
#include "share_int.h"
#include "vexa/migration.h"
#include "vexa/migration_share.h"

int UpdateShareArchiveMeta(void)
{
    if (ShareArchiveScan() != 0) {
        MIGRATION_LOG("Fail to update folder base metadata");
        return -1;
    }
    return 0;
}
