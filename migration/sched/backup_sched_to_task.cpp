// One backup job of the older release's crontab as a task of the task
// scheduler, its id kept in the backup task's section.
#include <string>
#include <vector>

#include "sched_int.h"
#include "vexa/migration_sched.h"

using namespace migration::internal;

int BackupSchedToTask(const char *szCommand, const char *szFile, const char *szTaskName, int iType)
{
    if (!szCommand || !szFile || !szTaskName || iType < BACKUP_TASK_TYPE_LOCAL ||
        iType > BACKUP_TASK_TYPE_LUN_NETWORK) {
        return -1;
    }
    BackupJob job{szCommand, {}, iType};
    job.section.name = szTaskName;
    std::vector<BackupJobSection> sections;
    // A file that cannot be read has no section: the id is not stored.
    BackupJobSections(szFile, sections);
    for (BackupJobSection &s : sections) {
        if (s.name == szTaskName) {
            job.section = std::move(s);
            break;
        }
    }
    int result = -1;
    BackupJobsToTasks(szFile, std::span<const BackupJob>(&job, 1), std::span<int>(&result, 1));
    return result;
}
