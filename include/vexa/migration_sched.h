// What the backup schedule steps do for one task file or one task: move a
// backup job of the crontab into the task scheduler, and re-point the
// scheduled tasks of a task file to the tool that runs them.
#pragma once

// The task types of backup tasks in the task scheduler.
enum : int {
    BACKUP_TASK_TYPE_LOCAL = 0,
    BACKUP_TASK_TYPE_NETWORK = 1,
    BACKUP_TASK_TYPE_S3 = 2,
    BACKUP_TASK_TYPE_LUN_LOCAL = 3,   // a LUN backed up to a local destination
    BACKUP_TASK_TYPE_LUN_NETWORK = 4, // a LUN backed up to a backup server
};

extern "C" {

// Makes the crontab line of the command (the backup command as the older
// release wrote it) a scheduled task of the type (BACKUP_TASK_TYPE_*) for the task
// of the file, records the task's id as its schedule_id and removes the
// line. A task without a line gets schedule_id -1, unless it has one
// already. 0; -1 (logged).
int BackupSchedToTask(const char *szCommand, const char *szFile, const char *szTaskName, int iType);

// Sets the command of the scheduled task of every section of the task file
// to the tool's command for that task. 0; -1 (logged).
int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szOption);
}
