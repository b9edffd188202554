// The scheduled tasks of one backup task file made to run the tool that
// runs those tasks, with the task's name passed whole.
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup/backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_sched.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szOption)
{
    if (!szFile || !szTool || !szOption) {
        return -1;
    }
    vlibc::OwnedList names(VLIBCSzListAlloc(1024));
    if (!names) {
        MIGRATION_LOG("Out of memory.");
        return -1;
    }
    if (VLIBCFileIsRegFile(szFile) != 1 || VLIBCFileEnumSection(szFile, names.ptr()) <= 0) {
        return 0;
    }
    const BackupKind kind = {szFile, szTool, szOption, -1};
    for (int i = 0; i < names->count; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        char value[1024] = "";
        if (VLIBCFileGetSectionValue(szFile, name.c_str(), "schedule_id", value, sizeof(value)) != 0) {
            continue;
        }
        char *end = nullptr;
        const long id = std::strtol(value, &end, 10);
        if (end == value || *end || id <= 0 || id > INT32_MAX) {
            continue;
        }
        vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
        if (!task) {
            MIGRATION_LOG("Failed to malloc task");
            return -1;
        }
        if (VEXASchedTaskLoad(static_cast<int32_t>(id), task.get()) != 0) {
            MIGRATION_LOG("Failed to load schedule.");
            return -1;
        }
        const std::string command = BackupTaskCommand(kind, name);
        // A task re-pointed before is not saved again.
        if (command == task->cmd && task->canRunAppSameTime == 1 && task->canRunTaskSameTime == 1) {
            continue;
        }
        if (VEXASchedTaskSetCmd(task.get(), command.c_str()) != 0 || VEXASchedTaskSetCanRunAppSameTime(task.get(), 1) != 0 ||
            VEXASchedTaskSetCanRunTaskSameTime(task.get(), 1) != 0 || VEXASchedTaskSave(task.get()) != 0) {
            MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        }
    }
    return 0;
}
