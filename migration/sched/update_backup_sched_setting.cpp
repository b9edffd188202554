// The scheduled tasks of one backup task file made to run the tool that
// runs those tasks, with the task's name passed whole: one walk of the task
// file, one load of the tasks and one save of those that change.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backup/backup_int.h"
#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/migration_sched.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

// The id a section's schedule_id names, when it is a number above 0.
int32_t IdOf(const BackupJobSection &s)
{
    if (!s.scheduleId || s.scheduleId->empty()) {
        return -1;
    }
    char *end = nullptr;
    const long id = std::strtol(s.scheduleId->c_str(), &end, 10);
    return *end || id <= 0 || id > INT32_MAX ? -1 : static_cast<int32_t>(id);
}

} // namespace

int UpdateBackupSchedSetting(const char *szFile, const char *szTool, const char *szOption)
{
    if (!szFile || !szTool || !szOption) {
        return -1;
    }
    std::vector<BackupJobSection> sections;
    if (VLIBCFileIsRegFile(szFile) != 1 || BackupJobSections(szFile, sections) != 0) {
        return 0;
    }
    const BackupKind kind = {szFile, szTool, szOption, -1};
    // The sections that name a task, in file order.
    std::vector<int32_t> ids;
    std::vector<const BackupJobSection *> of;
    for (const BackupJobSection &s : sections) {
        if (IdOf(s) > 0) {
            ids.push_back(IdOf(s));
            of.push_back(&s);
        }
    }
    // The tasks are loaded in turn into one record, each from
    // the defaults; those that change are saved in one batch (most tasks are
    // re-pointed already on a later run). A task that does not load stops
    // the walk: the tasks after it are left as they are.
    const OwnedTask loaded(ids.empty() ? nullptr : VEXASchedTaskAlloc());
    bool outOfMemory = !ids.empty() && !loaded;
    if (outOfMemory) {
        ids.clear();
    }
    const auto repoint = [&](VEXA_SCHED_TASK *task, const std::string &command) {
        return VEXASchedTaskSetCmd(task, command.c_str()) == 0 && VEXASchedTaskSetCanRunAppSameTime(task, 1) == 0 &&
               VEXASchedTaskSetCanRunTaskSameTime(task, 1) == 0;
    };
    size_t walked = 0;
    bool stopped = false;
    std::vector<int> saves(ids.size(), -1);
    std::vector<bool> saving(ids.size(), false);
    if (!ids.empty()) {
        scheduler::EditTasks(
            ids, loaded.get(),
            [&](size_t k, int result, VEXA_SCHED_TASK *task) {
                stopped = stopped || result != 0;
                if (stopped) {
                    return false;
                }
                ++walked;
                const std::string command = BackupTaskCommand(kind, of[k]->name);
                // A task re-pointed before is not saved again.
                if (command == task->cmd && task->canRunAppSameTime == 1 && task->canRunTaskSameTime == 1) {
                    return false;
                }
                if (!repoint(task, command)) {
                    MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                    return false;
                }
                saving[k] = true;
                return true;
            },
            saves);
    }
    for (size_t k = 0; k < saves.size(); ++k) {
        if (saving[k] && saves[k] != 0) {
            MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        }
    }
    if (walked < ids.size()) {
        MIGRATION_LOG("Failed to load schedule.");
        return -1;
    }
    if (outOfMemory) {
        MIGRATION_LOG("Failed to malloc task");
        return -1;
    }
    return 0;
}
