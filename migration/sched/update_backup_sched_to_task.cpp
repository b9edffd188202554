// The backup jobs that older releases started from the crontab become
// tasks of the task scheduler, for every kind of backup task.
#include <string>
#include <vector>

#include "backup/backup_int.h"
#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/iscsi.h"
#include "vexa/migration.h"
#include "vlibc/file.h"

using namespace migration::internal;

namespace {

// The jobs of every section of the task file (none for a missing one), of
// the kind's type or, for LUN tasks, of the type of each task's destination.
std::vector<BackupJob> JobsOf(const BackupKind &kind)
{
    std::vector<BackupJob> jobs;
    std::vector<BackupJobSection> sections;
    if (VLIBCFileIsRegFile(kind.file) != 1 || BackupJobSections(kind.file, sections) != 0) {
        return jobs;
    }
    for (BackupJobSection &s : sections) {
        int type = kind.type;
        if (&kind == &kLunBackup) {
            VEXA_LUNBKP_TASK task = {};
            if (VLIBIscsiLunbkpTaskconfigGet(s.name.c_str(), &task) < 0) {
                MIGRATION_LOG("Failed to get task config, task = %s", s.name.c_str());
                continue;
            }
            type = task.bkp_ip[0] || task.bkp_server[0] ? BACKUP_TASK_TYPE_LUN_NETWORK : BACKUP_TASK_TYPE_LUN_LOCAL;
        }
        std::string command = BackupCrontabCommand(kind, s.name);
        jobs.push_back({std::move(command), std::move(s), type});
    }
    return jobs;
}

} // namespace

int UpdateBackupSchedToTask(void)
{
    // The results of single tasks are logged where they fail; the step goes
    // on with the others.
    for (const BackupKind *kind : {&kLocalBackup, &kNetBackup, &kS3Backup, &kLunBackup}) {
        const std::vector<BackupJob> jobs = JobsOf(*kind);
        std::vector<int> results(jobs.size());
        BackupJobsToTasks(kind->file, jobs, results);
    }
    return 0;
}
