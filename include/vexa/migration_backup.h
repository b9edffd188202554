// The conversion of the older releases' backup configurations (local,
// network and Amazon S3 backup task files) into the repositories, tasks and
// last-run records of the new backup configuration, and the key changes of
// the old task files that the steps before it make.
#pragma once

#include "vlibc/hash.h"

extern "C" {

// Converts one old task file (type name "Local", "Network" or "Amazon S3")
// into repository sections "repo_N" and task sections "task_N" of the new
// configuration and last-run sections of the last-run file, numbering on
// from the two counters, which it advances; the old file then moves into
// "/usr/vexa/etc/vexabackup/". 0 (also for a file without sections, which
// stays where it is); -1.
int ConvertBackupConf(const char *szType, const char *szOldFile, const char *szNewFile, const char *szLastFile,
                      int *piRepoCount, int *piTaskCount);

// Fills the repository, task and last-run hashes of one network backup
// task from its old section: 1 converted, 0 skipped (an incomplete task),
// -1 failure.
int ConvertVavAzidirTask(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                         VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast);

// A comma list of applications, or a colon list of folders (with the colon
// escapes of the old files), as a JSON array of strings in the caller's heap
// buffer *pszOut of *pcbOut bytes, which they make or grow. 0; -1.
int BackupAppsToJson(const char *szList, char **pszOut, int *pcbOut);
int BackupFoldersToJson(const char *szList, char **pszOut, int *pcbOut);

// Makes the scheduled task of the id run the new backup tool for the task
// number. 0; -1 (logged).
int SetBackupTaskCommand(long lScheduleId, int iTask);

// In every section of the task file that has no bkp_folders, derives it
// from bkp_shares; bkp_shares goes from every section. 0 (also for a
// missing file or one without sections); -1 (logged).
int UpdateBkpSharesToFolders(const char *szFile);
// The same on the local, network and S3 task files.
int UpdateLocalBkpConf(void);
int UpdateNetBkpConf(void);
int UpdateS3BkpConf(void);
}
