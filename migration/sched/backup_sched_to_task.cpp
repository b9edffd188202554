// One backup job of the older release's crontab as a task of the task
// scheduler, its id kept in the backup task's section.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backup/backup_int.h"
#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/crontab.h"
#include "vexa/migration_sched.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedgetter.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace migration::internal;

namespace {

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

bool FillTask(VEXA_SCHED_TASK *task, const Presentation &p, const char *szTaskName, const VEXASCHEDULE &s)
{
    return VEXASchedTaskSetID(task, VEXA_SCHED_TASK_NEW_ID) == 0 &&
           VEXASchedTaskSetCmd(task, BackupTaskCommand(*p.kind, szTaskName).c_str()) == 0 &&
           VEXASchedTaskSetEnabled(task, 1) == 0 && VEXASchedTaskSetName(task, szTaskName) == 0 &&
           VEXASchedTaskSetAppName(task, "#backup:app_name#") == 0 && VEXASchedTaskSetApp(task, p.app) == 0 &&
           VEXASchedTaskSetAction(task, p.action) == 0 &&
           VEXASchedTaskSetWeek(task, WeekText(s.weekdayMask).c_str()) == 0 && VEXASchedTaskSetTypeWeekly(task) == 0 &&
           VEXASchedTaskSetRunHour(task, static_cast<uint32_t>(s.startHour)) == 0 &&
           VEXASchedTaskSetRunMin(task, static_cast<uint32_t>(s.minute)) == 0 &&
           (s.endHour <= 0 || VEXASchedTaskSetLastWorkHour(task, static_cast<uint32_t>(s.endHour)) == 0) &&
           (s.hourStep <= 0 || VEXASchedTaskSetRepeatHour(task, static_cast<uint32_t>(s.hourStep)) == 0) &&
           VEXASchedTaskSetCanRunAppSameTime(task, 1) == 0 && VEXASchedTaskSetCanRunTaskSameTime(task, 1) == 0 &&
           VEXASchedTaskSetCanRunFromUI(task, 0) == 0 && VEXASchedTaskSetOwner(task, 0) == 0 &&
           VEXASchedTaskSetCanEditName(task, 0) == 0 && VEXASchedTaskSetCanEditOwner(task, 0) == 0;
}

// The id the section already holds, when it names a stored task: a run
// stopped after the task was saved and before its line went must not make
// a second task of the same line.
long StoredTaskId(const char *szFile, const char *szTaskName, bool *pHasId)
{
    char value[1024] = "";
    *pHasId = VLIBCFileGetSectionValue(szFile, szTaskName, "schedule_id", value, sizeof(value)) == 0 && *value;
    if (!*pHasId) {
        return -1;
    }
    char *end = nullptr;
    const long id = std::strtol(value, &end, 10);
    vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
    if (*end || id <= 0 || id > INT32_MAX || !task || VEXASchedTaskGetByID(static_cast<int32_t>(id), task.get()) != 0) {
        return -1;
    }
    return id;
}

bool SetValue(const char *szFile, const char *szTaskName, const char *szKey, const char *szValue)
{
    if (VLIBCFileSetSectionValue(szFile, szTaskName, szKey, szValue, "\t%s=\"%s\"\n") != 0) {
        MIGRATION_LOG("VLIBCFileSetSectionValue() failed!! task=[%s], vexaerr=[0x%04X]", szTaskName,
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    return true;
}

// A destination already in the words of the new release stays.
bool DestTypeIsWord(const char *szFile, const char *szTaskName)
{
    char value[1024] = "";
    if (VLIBCFileGetSectionValue(szFile, szTaskName, "dest_type", value, sizeof(value)) != 0) {
        return false;
    }
    for (const char *word : {"network", "internal", "external", "unknown"}) {
        if (std::strcmp(value, word) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int BackupSchedToTask(const char *szCommand, const char *szFile, const char *szTaskName, int iType)
{
    if (!szCommand || !szFile || !szTaskName || iType < 0 || iType > 4) {
        return -1;
    }
    const Presentation &p = kPresentations[iType];
    VEXASCHEDULE schedule = {};
    // Without a crontab no task has a line.
    const int found = VLIBCFileIsRegFile("/etc/crontab") == 1 ? VEXAScheduleGet(szCommand, &schedule) : 0;
    if (found < 0) {
        return -1;
    }
    bool hasId = false;
    long id = StoredTaskId(szFile, szTaskName, &hasId);
    if (found == 1 && id < 0) {
        vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
        if (!task) {
            MIGRATION_LOG("Failed to new task. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        if (!FillTask(task.get(), p, szTaskName, schedule) || VEXASchedTaskSave(task.get()) != 0) {
            MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        int32_t newId = -1;
        if (VEXASchedTaskGetID(&newId, task.get()) != 0) {
            MIGRATION_LOG("Get schedule id failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        id = newId;
    }
    // A task that had no line keeps the id a run before gave it.
    if (found == 1 || !hasId) {
        if (!SetValue(szFile, szTaskName, "schedule_id", std::to_string(id).c_str())) {
            return -1;
        }
    }
    if (iType >= 3 && !DestTypeIsWord(szFile, szTaskName)) {
        SetValue(szFile, szTaskName, "dest_type", iType == 3 ? "0" : "1");
    }
    // The line goes once its task and the task's id are stored.
    if (found == 1 && VEXAScheduleRemove(szCommand) != 0) {
        MIGRATION_LOG("Failed to remove the crontab line of task [%s]", szTaskName);
        return -1;
    }
    return 0;
}
