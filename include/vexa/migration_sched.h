// What the backup schedule steps do for one task file or one task: move a
// backup job of the crontab into the task scheduler, and re-point the
// scheduled tasks of a task file to the tool that runs them.
#pragma once

extern "C" {

// Makes the crontab line of the command (the backup command as the older
// release wrote it) a scheduled task of the type (0 local, 1 network, 2
// S3, 3 LUN to a local destination, 4 LUN to a network one) for the task
// of the file, records the task's id as its schedule_id and removes the
// line. A task without a line gets schedule_id -1, unless it has one
// already. 0; -1 (logged).
int BackupSchedToTask(const char *szCommand, const char *szFile, const char *szTaskName, int iType);

// Sets the command of the scheduled task of every section of the task file
// to the tool's command for that task. 0; -1 (logged).
int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szOption);
}
