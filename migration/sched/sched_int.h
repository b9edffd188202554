// What the schedule steps share: the crontab lines of the older release's
// jobs, found by a text their command holds, the week text of a weekday
// mask, and the tasks already stored, which a step stopped part way made.
#pragma once

#include <functional>
#include <optional>

#include "vexa/sched_backend.h"
#include "vlibc/owner.h"
#include <span>
#include <string>
#include <vector>

namespace migration::internal {

// The command of every job line of "/etc/crontab" whose command holds the
// text, in file order (comment and setting lines never count). Each is the
// exact key under which the crontab functions find, read and remove that
// line. 0 (also without a crontab: no job); -1 when it cannot be read.
int CrontabCommandsHolding(const char *szText, std::vector<std::string> &commands);

// The seven "0"/"1" characters of a task's week, Sunday first, from a
// weekday mask (bit 0 Sunday .. bit 6 Saturday).
std::string WeekText(int mask);

using OwnedTask = vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree>;

// Records for the tasks a step saves, a run of them at a time: each run is
// made first and then saved with one write of the scheduler's files, so
// that many tasks cost a write per run, not one per task, and no more
// memory than the run's records (a task record is some 35 KB). Empty when
// even one record cannot be had.
std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> TaskRunRecords(size_t tasks);
// The tasks of ids (no more than there are records) loaded into the first
// records, each from the defaults, with one read of the task file: the
// records in the order of ids, with each load's result in results.
std::vector<VEXA_SCHED_TASK *> LoadTaskRun(std::span<const int32_t> ids, const VEXA_SCHED_TASK &defaults,
                                           const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> &records,
                                           std::vector<int> &results);

// The id a text names (a section's name, a schedule_id), when it is a
// number that could be a task's; -1 otherwise.
int32_t TaskIdOfText(const std::string &text);

// Every ordinary task of the scheduler's task file, loaded in turn into one
// record and handed to fn with its id, in the file's order; a section that
// does not load is passed over, and so is the whole file when it cannot be
// read. A step that moves old jobs into tasks looks here for the tasks a
// run of it stopped part way already made, so as to make none twice.
void ForEachStoredTask(const std::function<void(int32_t id, const VEXA_SCHED_TASK &task)> &fn);

// What a backup task's section holds for its schedule: the first section
// of its name, as the one-section readers read it.
struct BackupJobSection {
    std::string name;
    bool hasPairs = false;
    std::optional<std::string> scheduleId; // as read, when it fits 1024 bytes
    std::optional<std::string> destType;
};

// The sections of a backup task file in one walk, in file order, each name
// once. 0; -1 when the file cannot be read.
int BackupJobSections(const char *szFile, std::vector<BackupJobSection> &sections);

// One backup job: the command of its crontab line as the older release
// wrote it, its task's section and its task type (BACKUP_TASK_TYPE_*).
struct BackupJob {
    std::string command;
    BackupJobSection section;
    int type;
};

// The crontab lines of the jobs of one task file made scheduled tasks, each
// as BackupSchedToTask makes its own, with one read of the crontab, one
// save of the new tasks, one write of the task file and one removal of the
// lines: results[i] 0 or -1 (logged). A line goes only once its task and
// the task's id are stored; a stored task of the same name and command is
// taken for the job's own and saved again, so a run stopped before the ids
// were stored makes no second task on the next run, and the task has its
// line in the crontab.
void BackupJobsToTasks(const char *szFile, std::span<const BackupJob> jobs, std::span<int> results);

} // namespace migration::internal
