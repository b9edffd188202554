// The backup jobs of one task file moved from the older release's crontab
// into the task scheduler at once: one walk of the task file, one read of
// the crontab, one save of the new tasks, one write of their ids and one
// removal of their lines, so that a task file of many tasks costs no more
// reads and writes of it, of the crontab and of the scheduler's files than
// one of a single task.
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/backup_int.h"
#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/crontab.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedgetter.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace migration::internal {

namespace {

constexpr const char *kPairFormat = "\t%s=\"%s\"\n";
// What the readers of a section value take at most, its NUL included.
constexpr size_t kValueSize = 1024;

// How the task scheduler shows a backup task of each type.
struct Presentation {
    const BackupKind *kind;
    const char *app;
    const char *action;
};

constexpr Presentation kPresentations[] = {
    {&kLocalBackup, "VEXA.KVT.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
    {&kNetBackup, "VEXA.KVT.BackupApp.VavAzidir", "#vavazidir:netbkp_subject#"},
    {&kS3Backup, "VEXA.KVT.BackupApp.S3Backup", "#vavazidir:netbkp_s3_main_subject#"},
    {&kLunBackup, "VEXA.KVT.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
    {&kLunBackup, "VEXA.KVT.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};

std::string StoredCommand(const BackupJob &job)
{
    return BackupTaskCommand(*kPresentations[job.type].kind, job.section.name);
}

// What a new task takes of its job's crontab line.
struct LineTimes {
    int32_t weekdayMask = 0;
    int32_t startHour = 0;
    int32_t hourStep = 0;
    int32_t endHour = 0;
    int32_t minute = 0;
};

bool FillTask(VEXA_SCHED_TASK *task, const BackupJob &job, const LineTimes &s)
{
    const Presentation &p = kPresentations[job.type];
    const char *name = job.section.name.c_str();
    return VEXASchedTaskSetID(task, VEXA_SCHED_TASK_NEW_ID) == 0 &&
           VEXASchedTaskSetCmd(task, StoredCommand(job).c_str()) == 0 && VEXASchedTaskSetEnabled(task, 1) == 0 &&
           VEXASchedTaskSetName(task, name) == 0 && VEXASchedTaskSetAppName(task, "#backup:app_name#") == 0 &&
           VEXASchedTaskSetApp(task, p.app) == 0 && VEXASchedTaskSetAction(task, p.action) == 0 &&
           VEXASchedTaskSetWeek(task, WeekText(s.weekdayMask).c_str()) == 0 && VEXASchedTaskSetTypeWeekly(task) == 0 &&
           VEXASchedTaskSetRunHour(task, static_cast<uint32_t>(s.startHour)) == 0 &&
           VEXASchedTaskSetRunMin(task, static_cast<uint32_t>(s.minute)) == 0 &&
           (s.endHour <= 0 || VEXASchedTaskSetLastWorkHour(task, static_cast<uint32_t>(s.endHour)) == 0) &&
           (s.hourStep <= 0 || VEXASchedTaskSetRepeatHour(task, static_cast<uint32_t>(s.hourStep)) == 0) &&
           VEXASchedTaskSetCanRunAppSameTime(task, 1) == 0 && VEXASchedTaskSetCanRunTaskSameTime(task, 1) == 0 &&
           VEXASchedTaskSetCanRunFromUI(task, 0) == 0 && VEXASchedTaskSetOwner(task, 0) == 0 &&
           VEXASchedTaskSetCanEditName(task, 0) == 0 && VEXASchedTaskSetCanEditOwner(task, 0) == 0;
}

// A destination already in the words of the new release stays.
bool DestTypeIsWord(const BackupJobSection &s)
{
    for (const char *word : {"network", "internal", "external", "unknown"}) {
        if (s.destType && *s.destType == word) {
            return true;
        }
    }
    return false;
}

// Which of the ids are ids of stored tasks: loaded with one read, one after
// the other into one record, since only whether each loads is asked.
std::vector<bool> StoredIds(const std::vector<int32_t> &ids)
{
    std::vector<bool> stored(ids.size(), false);
    if (ids.empty()) {
        return stored;
    }
    const OwnedTask task(VEXASchedTaskAlloc());
    if (task) {
        scheduler::LoadTasks(ids, task.get(), [&](size_t i, int result) { stored[i] = result == 0; });
    }
    return stored;
}

// The stored tasks by name and command: a run stopped after it saved the
// new tasks and before it stored their ids finds them here instead of
// making a second task of the same crontab line.
std::map<std::pair<std::string, std::string>, int32_t> StoredTasksByNameAndCommand()
{
    std::map<std::pair<std::string, std::string>, int32_t> byName;
    ForEachStoredTask([&](int32_t id, const VEXA_SCHED_TASK &task) {
        // The first of the same name and command, by the task file's order.
        byName.emplace(std::make_pair(std::string(task.name), std::string(task.cmd)), id);
    });
    return byName;
}

} // namespace

int BackupJobSections(const char *szFile, std::vector<BackupJobSection> &sections)
{
    sections.clear();
    // The two keys of each section, each as a hash read of its pairs holds
    // it (the last pair of the key): read from the pairs in place, without
    // a hash made of every section.
    vlibc::SectionFile file;
    if (!szFile || file.Load(szFile, VLIBC_HERE) != 0) {
        return -1;
    }
    std::map<std::string, bool> seen;
    for (size_t i = 0; i < file.Count(); ++i) {
        // A name is read from its first section, as the one-section
        // readers read it (a C string, cut at a NUL byte).
        BackupJobSection s;
        s.name = file.Name(i).c_str();
        if (!seen.emplace(s.name, true).second) {
            continue;
        }
        std::optional<std::string_view> scheduleId, destType;
        file.VisitPairs(i, [&](std::string_view key, std::string_view value) {
            s.hasPairs = true;
            if (key == "schedule_id") {
                scheduleId = value;
            } else if (key == "dest_type") {
                destType = value;
            }
            return true;
        });
        for (auto [value, slot] : {std::pair{scheduleId, &s.scheduleId}, std::pair{destType, &s.destType}}) {
            if (value && value->size() < kValueSize) {
                *slot = std::string(*value);
            }
        }
        sections.push_back(std::move(s));
    }
    return 0;
}

namespace {

// What one run knows of each job, stage after stage.
struct JobRun {
    std::span<const BackupJob> jobs;
    std::vector<LineTimes> schedules; // the times of the job's line
    std::vector<int> found;           // 1 the job has a line, 0 none, -1 it cannot be read
    std::vector<bool> failed;         // the job is left for another run
    std::vector<int32_t> ids;         // the job's task, -1 none yet

    explicit JobRun(std::span<const BackupJob> j)
        : jobs(j), schedules(j.size()), found(j.size(), 0), failed(j.size(), false), ids(j.size(), -1)
    {
    }
    bool HasLine(size_t i) const { return !failed[i] && found[i] == 1; }
};

// Each job's line, with one read of the crontab; without a crontab no job
// has a line. A job whose line cannot be read is left for another run.
void ReadLines(JobRun &run)
{
    if (VLIBCFileIsRegFile("/etc/crontab") == 1) {
        std::vector<const char *> commands;
        for (const BackupJob &job : run.jobs) {
            commands.push_back(job.command.c_str());
        }
        scheduler::SchedulesGet(
            commands,
            [&run](size_t i, const VEXASCHEDULE &s) {
                run.schedules[i] = {s.weekdayMask, s.startHour, s.hourStep, s.endHour, s.minute};
            },
            run.found);
    }
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        run.failed[i] = run.found[i] < 0;
    }
}

// The ids the sections hold already, kept when they name stored tasks.
void KeepStoredIds(JobRun &run)
{
    std::vector<int32_t> asked;
    std::vector<size_t> of;
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        const std::optional<std::string> &text = run.jobs[i].section.scheduleId;
        if (!run.failed[i] && text && !text->empty() && TaskIdOfText(*text) > 0) {
            asked.push_back(TaskIdOfText(*text));
            of.push_back(i);
        }
    }
    const std::vector<bool> stored = StoredIds(asked);
    for (size_t k = 0; k < asked.size(); ++k) {
        run.ids[of[k]] = stored[k] ? asked[k] : -1;
    }
}

// The jobs whose tasks are saved: those that need a new one, and those whose
// task a run stopped after it saved the new tasks made already (a stored
// task of the same name and command), which keep it. Such a task is saved
// again, over itself: the stopped run may have saved it before the crontab
// got its line.
std::vector<size_t> AdoptStoredTasks(JobRun &run)
{
    std::vector<size_t> toSave;
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        if (run.HasLine(i) && run.ids[i] < 0) {
            toSave.push_back(i);
        }
    }
    if (toSave.empty()) {
        return toSave;
    }
    const auto stored = StoredTasksByNameAndCommand();
    for (size_t i : toSave) {
        const auto it = stored.find({run.jobs[i].section.name, StoredCommand(run.jobs[i])});
        if (it != stored.end()) {
            run.ids[i] = it->second;
        }
    }
    return toSave;
}

// The task of each of those jobs saved: a new one, or over the stored task
// it keeps. One record of the defaults, read once (its allocation asks the
// task file for the next free id, and nothing is saved before the first
// run), each task made from it; the tasks made and saved a run at a time.
void SaveJobTasks(JobRun &run, const std::vector<size_t> &toSave)
{
    if (toSave.empty()) {
        return;
    }
    const OwnedTask defaults(VEXASchedTaskAlloc());
    const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> records =
        defaults ? TaskRunRecords(toSave.size()) : std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>>();
    if (records.empty()) {
        for (size_t i : toSave) {
            MIGRATION_LOG("Failed to new task. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            run.failed[i] = true;
        }
        return;
    }
    for (size_t start = 0; start < toSave.size(); start += records.size()) {
        std::vector<VEXA_SCHED_TASK *> tasks;
        std::vector<size_t> of;
        for (size_t k = start; k < std::min(toSave.size(), start + records.size()); ++k) {
            const size_t i = toSave[k];
            VEXA_SCHED_TASK *task = records[k - start].get();
            scheduler::CopyTask(task, *defaults.get());
            if (!FillTask(task, run.jobs[i], run.schedules[i]) ||
                (run.ids[i] > 0 && VEXASchedTaskSetID(task, run.ids[i]) != 0)) {
                MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                run.failed[i] = true;
                continue;
            }
            tasks.push_back(task);
            of.push_back(i);
        }
        std::vector<int> saves(tasks.size(), -1);
        if (!tasks.empty()) {
            scheduler::SaveTasks(tasks, saves);
        }
        for (size_t k = 0; k < tasks.size(); ++k) {
            if (saves[k] != 0) {
                MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                run.failed[of[k]] = true;
            } else {
                run.ids[of[k]] = tasks[k]->id;
            }
        }
    }
}

void LogValueFailed(const BackupJob &job)
{
    MIGRATION_LOG("VLIBCFileSetSectionValue() failed!! task=[%s], vexaerr=[0x%04X]", job.section.name.c_str(),
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
}

// Every id, and the destination of the LUN tasks, in one write: the ids
// first, so that each section gets its keys in the order the one-task step
// sets them.
void StoreIds(const char *szFile, JobRun &run)
{
    const size_t n = run.jobs.size();
    std::vector<std::string> texts(n);
    std::vector<vlibc::SectionValue> values;
    std::vector<size_t> idOf, destOf;
    for (size_t i = 0; i < n; ++i) {
        const BackupJobSection &s = run.jobs[i].section;
        const bool hasId = s.scheduleId && !s.scheduleId->empty();
        // A task that had no line keeps the id a run before gave it.
        if (!run.failed[i] && (run.found[i] == 1 || !hasId)) {
            texts[i] = std::to_string(run.ids[i]);
            values.push_back({s.name.c_str(), "schedule_id", texts[i].c_str(), kPairFormat});
            idOf.push_back(i);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const BackupJob &job = run.jobs[i];
        if (!run.failed[i] && job.type >= BACKUP_TASK_TYPE_LUN_LOCAL && !DestTypeIsWord(job.section)) {
            values.push_back({job.section.name.c_str(), "dest_type", job.type == BACKUP_TASK_TYPE_LUN_LOCAL ? "0" : "1",
                              kPairFormat});
            destOf.push_back(i);
        }
    }
    std::vector<int> set(values.size(), -1);
    if (!values.empty()) {
        vlibc::SetSectionValues(szFile, values, set);
    }
    for (size_t k = 0; k < idOf.size(); ++k) {
        if (set[k] != 0) {
            LogValueFailed(run.jobs[idOf[k]]);
            run.failed[idOf[k]] = true;
        }
    }
    for (size_t k = 0; k < destOf.size(); ++k) {
        // Only logged; not again for a task whose id could not be stored.
        if (set[idOf.size() + k] != 0 && !run.failed[destOf[k]]) {
            LogValueFailed(run.jobs[destOf[k]]);
        }
    }
}

// The lines go once their tasks and the tasks' ids are stored.
void RemoveLines(JobRun &run)
{
    std::vector<const char *> lines;
    std::vector<size_t> lineOf;
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        if (run.HasLine(i)) {
            lines.push_back(run.jobs[i].command.c_str());
            lineOf.push_back(i);
        }
    }
    std::vector<int> removed(lines.size(), -1);
    if (!lines.empty()) {
        scheduler::SchedulesRemove(lines, removed);
    }
    for (size_t k = 0; k < lines.size(); ++k) {
        if (removed[k] != 0) {
            MIGRATION_LOG("Failed to remove the crontab line of task [%s]", run.jobs[lineOf[k]].section.name.c_str());
            run.failed[lineOf[k]] = true;
        }
    }
}

} // namespace

void BackupJobsToTasks(const char *szFile, std::span<const BackupJob> jobs, std::span<int> results)
{
    JobRun run(jobs);
    ReadLines(run);
    KeepStoredIds(run);
    SaveJobTasks(run, AdoptStoredTasks(run));
    StoreIds(szFile, run);
    RemoveLines(run);
    for (size_t i = 0; i < jobs.size(); ++i) {
        results[i] = run.failed[i] ? -1 : 0;
    }
}

} // namespace migration::internal
