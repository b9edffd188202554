// A scheduled backup task re-pointed to the new backup tool, which runs a
// task of the new configuration by its number.
#include <cstdio>

#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/owner.h"

int SetBackupTaskCommand(long lScheduleId, int iTask)
{
    vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
    if (!task) {
        MIGRATION_LOG("Out of memory.");
        return -1;
    }
    // An id outside the task ids is none of the scheduler's.
    if (lScheduleId < 0 || lScheduleId > INT32_MAX ||
        VEXASchedTaskLoad(static_cast<int32_t>(lScheduleId), task.get()) != 0) {
        MIGRATION_LOG("Not a valid schedule id. [%ld]", lScheduleId);
        return -1;
    }
    char command[4095];
    std::snprintf(command, sizeof(command), "/usr/vexa/bin/vexabackup --backup %d", iTask);
    if (VEXASchedTaskSetCmd(task.get(), command) != 0) {
        MIGRATION_LOG("Failed to set new command. [%s] schedule[%ld], task[%d]", command, lScheduleId, iTask);
        return -1;
    }
    if (VEXASchedTaskSave(task.get()) != 0) {
        MIGRATION_LOG("Failed to save schedule info. schedule[%ld], task[%d]", lScheduleId, iTask);
        return -1;
    }
    return 0;
}
