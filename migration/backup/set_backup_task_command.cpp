// A scheduled backup task re-pointed to the new backup tool, which runs a
// task of the new configuration by its number; many of them with one load
// and one save of the task file.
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
    // Each task is loaded straight into a record of its own, a copy of the
    // defaults (their allocation reads the task file for the next free id,
    // once), as a load into the defaults leaves it; those that load are
    // saved, all at once.
    const OwnedTask defaults(changes.empty() ? nullptr : VEXASchedTaskAlloc());
    TaskRecords records(defaults ? changes.size() : 0);
    std::vector<int32_t> ids;
    std::vector<VEXA_SCHED_TASK *> loading;
    std::vector<TaskCommandChange *> of;
    for (TaskCommandChange &change : changes) {
        if (!records.Ok()) {
            change.stage = TaskCommandChange::kNoMemory;
            continue;
        }
        // An id outside the task ids is none of the scheduler's.
        if (change.lScheduleId < 0 || change.lScheduleId > INT32_MAX) {
            change.stage = TaskCommandChange::kNotLoaded;
            continue;
        }
        ids.push_back(static_cast<int32_t>(change.lScheduleId));
        loading.push_back(records.Add(*defaults.get()));
        of.push_back(&change);
    }

    std::vector<VEXA_SCHED_TASK *> saving;
    std::vector<TaskCommandChange *> saved;
    if (!ids.empty()) {
        std::vector<int> loads(ids.size(), -1);
        scheduler::LoadTasks(ids, loading, loads);
        for (size_t i = 0; i < ids.size(); ++i) {
            TaskCommandChange &change = *of[i];
            if (loads[i] != 0) {
                change.stage = TaskCommandChange::kNotLoaded;
                continue;
            }
            if (VEXASchedTaskSetCmd(loading[i], NewCommand(change.iTask).c_str()) != 0) {
                change.stage = TaskCommandChange::kNotSet;
                continue;
            }
            saving.push_back(loading[i]);
            saved.push_back(&change);
        }
    }
    std::vector<int> results(saving.size(), -1);
    scheduler::SaveTasks(saving, results);
    for (size_t i = 0; i < saved.size(); ++i) {
        saved[i]->stage = results[i] == 0 ? TaskCommandChange::kDone : TaskCommandChange::kNotSaved;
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
