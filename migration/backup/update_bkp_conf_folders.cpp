// The backup task files of every kind name folders instead of shares.
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_backup.h"

int UpdateBkpConfFolders(void)
{
    if (UpdateLocalBkpConf() != 0) {
        MIGRATION_LOG("Failed to UpdateLocalBkpConf");
        return -1;
    }
    if (UpdateNetBkpConf() != 0) {
        MIGRATION_LOG("Failed to UpdateNetBkpConf");
        return -1;
    }
    if (UpdateS3BkpConf() != 0) {
        MIGRATION_LOG("Failed to UpdateS3BkpConf");
        return -1;
    }
    return 0;
}
