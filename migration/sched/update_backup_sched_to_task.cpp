// The backup jobs that older releases started from the crontab become
// tasks of the task scheduler, for every kind of backup task.
#include <cstring>
#include <string>

#include "backup/backup_int.h"
#include "step/step_int.h"
#include "vexa/iscsi.h"
#include "vexa/migration.h"
#include "vexa/migration_sched.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

// The sections of the task file, in a list made anew: -1 when it cannot
// be made, else their number (0 for a missing file).
int TaskNames(const char *szFile, vlibc::OwnedList &names)
{
    names.reset(VLIBCSzListAlloc(1024));
    if (!names) {
        return -1;
    }
    if (VLIBCFileIsRegFile(szFile) != 1) {
        return 0;
    }
    const int count = VLIBCFileEnumSection(szFile, names.ptr());
    return count < 0 ? 0 : count;
}

} // namespace

int UpdateBackupSchedToTask(void)
{
    vlibc::OwnedList names;
    for (const BackupKind *kind : {&kLocalBackup, &kNetBackup, &kS3Backup}) {
        if (TaskNames(kind->file, names) < 0) {
            return -1;
        }
        for (int i = 0; i < names->count; ++i) {
            const std::string name = VLIBCSzListGet(names.get(), i);
            BackupSchedToTask(BackupCrontabCommand(*kind, name).c_str(), kind->file, name.c_str(), kind->type);
        }
    }
    if (TaskNames(kLunBackup.file, names) < 0) {
        return -1;
    }
    for (int i = 0; i < names->count; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        VEXA_LUNBKP_TASK task = {};
        if (VLIBIscsiLunbkpTaskconfigGet(name.c_str(), &task) < 0) {
            MIGRATION_LOG("Failed to get task config, task = %s", name.c_str());
            continue;
        }
        const int type = task.bkp_ip[0] || task.bkp_server[0] ? 4 : 3;
        BackupSchedToTask(BackupCrontabCommand(kLunBackup, name).c_str(), kLunBackup.file, name.c_str(), type);
    }
    return 0;
}
