// What the backup steps share: the places of the old backup task files and
// of the new backup configuration, the tools that run each kind of task,
// and the text forms the conversion writes (JSON tokens, flags, commands).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "vexa/migration_sched.h"
#include "vlibc/hash.h"

namespace migration::internal {

inline constexpr const char *kLocalBkpConf = "/etc/vexalocalbkp.conf";
inline constexpr const char *kNetBkpConf = "/etc/vexanetbkp.conf";
inline constexpr const char *kS3BkpConf = "/etc/vexanetbkps3.conf";
inline constexpr const char *kLunBkpConf = "/usr/vexa/etc/lunbkp/lunbkptask.conf";

inline constexpr const char *kBackupConf = "/usr/vexa/etc/vexabackup.conf";
inline constexpr const char *kBackupLast = "/usr/vexa/etc/backup.last";
// The new configuration while the step writes it: it takes its place only
// once every old file is converted, since the step counts as done as soon
// as the configuration is there.
inline constexpr const char *kBackupConfWork = "/usr/vexa/etc/vexabackup.conf.converting";
inline constexpr const char *kBackupOldConfDir = "/usr/vexa/etc/vexabackup/";
// The old files that the conversion moves away once the configuration is in
// place, one path a line. It is on the disk before the configuration takes
// its place and goes once they moved: a run that finds the configuration
// and this record moves what it names, which a stop left where it was.
inline constexpr const char *kBackupMoves = "/usr/vexa/etc/vexabackup.conf.moves";

// One kind of backup task: its task file, the tool that runs a task of it
// with its option, and its task type in the task scheduler (a LUN task is
// of the local or the network LUN type by its destination).
struct BackupKind {
    const char *file;
    const char *tool;
    const char *option;
    int type;
};

inline constexpr BackupKind kLocalBackup = {kLocalBkpConf, "/usr/vexa/bin/vexalocalbkp", "-a", BACKUP_TASK_TYPE_LOCAL};
inline constexpr BackupKind kNetBackup = {kNetBkpConf, "/usr/vexa/bin/vexanetbkp", "-a", BACKUP_TASK_TYPE_NETWORK};
inline constexpr BackupKind kS3Backup = {kS3BkpConf, "/usr/vexa/bin/vexanetbkps3", "--s3add", BACKUP_TASK_TYPE_S3};
inline constexpr BackupKind kLunBackup = {kLunBkpConf, "/usr/vexa/bin/vexalunbkp", "--eq", BACKUP_TASK_TYPE_LUN_LOCAL};

// The command of a task as the older release wrote it into the crontab:
// the task's name between double quotes. Used only to find that line.
std::string BackupCrontabCommand(const BackupKind &kind, std::string_view name);
// The command stored into a scheduled task, which the scheduler runs
// through the shell: the name is one quoted word in which no character
// keeps a special meaning, whatever the name holds.
std::string BackupTaskCommand(const BackupKind &kind, std::string_view name);

// The text as a JSON string token: double quotes and backslashes escaped,
// control characters written as \u00XX, between double quotes. False when
// it cannot be made (logged).
bool JsonStringToken(const char *szText, std::string &token);

// The frame of the list converters: the list split at the separator, and
// every non-empty item that the item function turns into a token (1; 0
// leaves the item out, -1 fails) written into a JSON array in the caller's
// heap buffer, "[" and "]" around, "," between. 0; -1.
int ListToJsonArray(const char *szList, const char *szSep,
                    const std::function<int(const char *szItem, std::string &token)> &item, char **pszOut, int *pcbOut);

// The flags of the old files as JSON booleans ("true"/"false"):
// off only when the value is exactly "0" (on when absent) ...
const char *FlagOffWhenZero(const VLIBC_SZ_HASH *pSection, const char *szKey);
// ... on unless absent or exactly "0" ...
const char *FlagOnUnlessZero(const VLIBC_SZ_HASH *pSection, const char *szKey);
// ... and the reverse of the old "incremental" flag: on when absent or "0".
const char *FlagDelete(const VLIBC_SZ_HASH *pSection, const char *szKey);

// The value of the key, or NULL when absent or empty.
const char *NonEmpty(const VLIBC_SZ_HASH *pSection, const char *szKey);

// Sets the key to the value: false when the hash could not take it.
bool HashSet(VLIBC_SZ_HASH **ppHash, const char *szKey, const std::string &value);
// Sets the key to the JSON string token of the text: false when either
// failed.
bool HashSetString(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szText);
// The token of the old key's value under the new key, when the old key is
// there at all: false when that failed.
bool CopyStringIfPresent(const VLIBC_SZ_HASH *pSection, const char *szOld, VLIBC_SZ_HASH **ppHash, const char *szNew);

// What converting one task of an old file gives.
enum TaskConversion : int {
    kTaskFailed = -1, // the whole file's conversion fails
    kTaskSkipped = 0, // an incomplete task, left out
    kTaskConverted = 1,
};

// The task keys every kind of task has (enable_thumb, linkkey,
// enable_delete, backup_folders, backup_apps, sched_id, max_qcs_version,
// name, enable_meta) from the old section into the task hash.
TaskConversion CommonTaskKeys(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppTask);
// The last run of a network or S3 task (start_time and result from
// last_bkp_time and last_bkp_status), when both are there.
TaskConversion StatusLastRun(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppLast);
// The last run's start time, from the old date text, into the hash.
TaskConversion LastRunStart(const char *szDate, const char *szResult, VLIBC_SZ_HASH **ppLast);
// The target folder of a network or S3 task: dest_directory, else the
// appliance's host identifier. Skipped when neither can be had.
TaskConversion TargetDirOrHostId(const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppTask);

// The local and S3 key maps of one task (the network one is
// ConvertVavAzidirTask).
TaskConversion ConvertLocalTask(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                                VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast);
TaskConversion ConvertS3Task(const char *szTaskName, const VLIBC_SZ_HASH *pSection, VLIBC_SZ_HASH **ppRepo,
                             VLIBC_SZ_HASH **ppTask, VLIBC_SZ_HASH **ppLast);

// ConvertBackupConf up to the move of the old file, which is the caller's
// when *pbMove is set (a file without sections stays where it is). With
// pbWhole, it tells whether every section reached the new files and every
// scheduled task that is there was re-pointed (a write that failed is
// only logged, as ConvertBackupConf does). 0; -1.
int ConvertBackupFile(const char *szType, const char *szOldFile, const char *szNewFile, const char *szLastFile,
                      int *piRepoCount, int *piTaskCount, bool *pbMove, bool *pbWhole = nullptr);
// The converted old file moved where the new release keeps old
// configurations. 0; -1 (logged).
int MoveOldBackupFile(const char *szOldFile, const char *szType);

// One scheduled task to re-point to the new backup tool: its schedule id
// and the number of its task in the new configuration.
struct TaskCommandChange {
    long lScheduleId;
    int iTask;
    // Where it failed, for its line (LogTaskCommandFailure).
    enum Stage : int { kDone, kNoMemory, kNotLoaded, kNotSet, kNotSaved } stage = kDone;
};

// Re-points the scheduled tasks in one run of loads and saves of them all
// (SetBackupTaskCommand is the run of one change); each change gets the
// stage it failed at. 0 when every one was saved, else -1.
int SetBackupTaskCommands(std::span<TaskCommandChange> changes);
// The line of SetBackupTaskCommand for a change that failed.
void LogTaskCommandFailure(const TaskCommandChange &change);

} // namespace migration::internal
