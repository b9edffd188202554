// The scheduled backup tasks of every kind run the newer backup tools.
#include "backup/backup_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vexa/migration_sched.h"

using namespace migration::internal;

int UpdateBackupSchedCommands(void)
{
    struct Kind {
        const BackupKind *kind;
        const char *what;
    };
    for (const Kind k : {Kind{&kLocalBackup, "local backup."}, Kind{&kNetBackup, "network backup."},
                         Kind{&kS3Backup, "s3 backup"}, Kind{&kLunBackup, "lun backup"}}) {
        // A missing or unreadable task file counts as success here, so a kind without tasks logs
        // nothing; a failure is logged and the loop goes on to the next kind.
        if (UpdateBackupSchedSetting(k.kind->file, k.kind->tool, k.kind->option) != 0) {
            MIGRATION_LOG("UpdateBackupSchedSetting() failed, %s", k.what);
        }
    }
    // Reports 0 even when a kind failed, which then shows only in the log.
    return 0;
}
