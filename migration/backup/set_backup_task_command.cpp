// A scheduled backup task re-pointed to the new backup tool, which runs a
// task of the new configuration by its number; many of them with one load
// and one save of the task file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "backup_int.h"
#include "sched/sched_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/owner.h"

namespace migration::internal {

namespace {

std::string NewCommand(int iTask)
{
    char command[4095];
    std::snprintf(command, sizeof(command), "/usr/vexa/bin/vexabackup --backup %d", iTask);
    return command;
}

} // namespace

int SetBackupTaskCommands(std::span<TaskCommandChange> changes)
{
    // Each task is loaded into a copy of the defaults (their allocation
    // reads the task file for the next free id, once), as a load into the
    // defaults leaves it; those that load are saved.
    const OwnedTask defaults(changes.empty() ? nullptr : VEXASchedTaskAlloc());
    std::vector<int32_t> ids;
    std::vector<TaskCommandChange *> of;
    for (TaskCommandChange &change : changes) {
        if (!defaults) {
            change.stage = TaskCommandChange::kNoMemory;
            continue;
        }
        // An id outside the task ids is none of the scheduler's.
        if (change.lScheduleId < 0 || change.lScheduleId > INT32_MAX) {
            change.stage = TaskCommandChange::kNotLoaded;
            continue;
        }
        // Until the batch reaches it: a batch that cannot start has no room.
        change.stage = TaskCommandChange::kNoMemory;
        ids.push_back(static_cast<int32_t>(change.lScheduleId));
        of.push_back(&change);
    }
    // A run of tasks at a time: loaded with one read of the task file, each
    // given its command, and saved with one write.
    const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> records = TaskRunRecords(ids.size());
    for (size_t start = 0; start < ids.size() && !records.empty(); start += records.size()) {
        const size_t count = std::min(records.size(), ids.size() - start);
        std::vector<int> loaded;
        const std::vector<VEXA_SCHED_TASK *> into =
            LoadTaskRun(std::span<const int32_t>(ids).subspan(start, count), *defaults.get(), records, loaded);
        std::vector<VEXA_SCHED_TASK *> tasks;
        std::vector<TaskCommandChange *> changed;
        for (size_t k = 0; k < count; ++k) {
            TaskCommandChange &change = *of[start + k];
            if (loaded[k] != 0) {
                change.stage = TaskCommandChange::kNotLoaded;
            } else if (VEXASchedTaskSetCmd(into[k], NewCommand(change.iTask).c_str()) != 0) {
                change.stage = TaskCommandChange::kNotSet;
            } else {
                change.stage = TaskCommandChange::kNotSaved;
                tasks.push_back(into[k]);
                changed.push_back(&change);
            }
        }
        std::vector<int> results(tasks.size(), -1);
        if (!tasks.empty()) {
            scheduler::SaveTasks(tasks, results);
        }
        for (size_t k = 0; k < tasks.size(); ++k) {
            if (results[k] == 0) {
                changed[k]->stage = TaskCommandChange::kDone;
            }
        }
    }

    for (const TaskCommandChange &change : changes) {
        if (change.stage != TaskCommandChange::kDone) {
            return -1;
        }
    }
    return 0;
}

void LogTaskCommandFailure(const TaskCommandChange &change)
{
    switch (change.stage) {
    case TaskCommandChange::kDone:
        break;
    case TaskCommandChange::kNoMemory:
        MIGRATION_LOG("Out of memory.");
        break;
    case TaskCommandChange::kNotLoaded:
        MIGRATION_LOG("Not a valid schedule id. [%ld]", change.lScheduleId);
        break;
    case TaskCommandChange::kNotSet:
        MIGRATION_LOG("Failed to set new command. [%s] schedule[%ld], task[%d]", NewCommand(change.iTask).c_str(),
                      change.lScheduleId, change.iTask);
        break;
    case TaskCommandChange::kNotSaved:
        MIGRATION_LOG("Failed to save schedule info. schedule[%ld], task[%d]", change.lScheduleId, change.iTask);
        break;
    }
}

} // namespace migration::internal

int SetBackupTaskCommand(long lScheduleId, int iTask)
{
    using namespace migration::internal;
    TaskCommandChange change{.lScheduleId = lScheduleId, .iTask = iTask};
    const int ret = SetBackupTaskCommands(std::span(&change, 1));
    LogTaskCommandFailure(change);
    return ret;
}
