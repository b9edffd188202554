// The scheduled tasks of one backup task file made to run the tool that
// runs those tasks, with the task's name passed whole: one walk of the task
// file, and a load of the tasks and a save of those that change for each
// run of them.
#include <algorithm>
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
    // The tasks are loaded a run at a time, each from the defaults, with one
    // read of the task file; those that change are saved with one write for
    // the run (most tasks are re-pointed already on a later run). A task
    // that does not load stops the walk: the tasks after it are left as
    // they are.
    const OwnedTask defaults(ids.empty() ? nullptr : VEXASchedTaskAlloc());
    const std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>> records =
        defaults ? TaskRunRecords(ids.size()) : std::vector<vlibc::UniqueMalloc<VEXA_SCHED_TASK>>();
    const bool outOfMemory = !ids.empty() && records.empty();
    if (outOfMemory) {
        ids.clear();
    }
    const auto repoint = [&](VEXA_SCHED_TASK *task, const std::string &command) {
        return VEXASchedTaskSetCmd(task, command.c_str()) == 0 && VEXASchedTaskSetCanRunAppSameTime(task, 1) == 0 &&
               VEXASchedTaskSetCanRunTaskSameTime(task, 1) == 0;
    };
    size_t walked = 0;
    bool stopped = false;
    for (size_t start = 0; start < ids.size() && !stopped; start += records.size()) {
        const size_t count = std::min(records.size(), ids.size() - start);
        std::vector<int> loads;
        const std::vector<VEXA_SCHED_TASK *> into =
            LoadTaskRun(std::span<const int32_t>(ids).subspan(start, count), *defaults.get(), records, loads);
        std::vector<VEXA_SCHED_TASK *> changed;
        for (size_t k = 0; k < count && !stopped; ++k) {
            stopped = loads[k] != 0;
            if (stopped) {
                break;
            }
            ++walked;
            VEXA_SCHED_TASK *task = into[k];
            const std::string command = BackupTaskCommand(kind, of[start + k]->name);
            // A task re-pointed before is not saved again.
            if (command == task->cmd && task->canRunAppSameTime == 1 && task->canRunTaskSameTime == 1) {
                continue;
            }
            if (!repoint(task, command)) {
                MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
                continue;
            }
            changed.push_back(task);
        }
        std::vector<int> saves(changed.size(), -1);
        if (!changed.empty()) {
            scheduler::SaveTasks(changed, saves);
        }
        for (int save : saves) {
            if (save != 0) {
                MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            }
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
