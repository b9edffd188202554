// The SMART tests that older releases listed in a file of their own and ran
// from the crontab become tasks of the task scheduler.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/crontab.h"
#include "vexa/disk.h"
#include "vexa/ebox.h"
#include "vexa/migration.h"
#include "vexa/sched_backend.h"
#include "vexa/vexaschedsetter.h"
#include "vlibc/owner.h"

using namespace migration::internal;

namespace {

constexpr const char *kSmartTasks = "/usr/vexa/etc/smarttasks.info";

struct SmartTest {
    char disk[16];
    char type[16];
    unsigned mask;
    int hour;
    int minute;
};

// The test's command runs through the shell: only a disk the appliance
// knows by a plain name and a test type the test tool has may go into it.
bool IsValid(const SmartTest &t, DISK_TOPOLOGY *pTopology)
{
    const size_t len = std::strlen(t.disk);
    for (size_t i = 0; i < len; ++i) {
        if (!std::islower(static_cast<unsigned char>(t.disk[i])) &&
            !std::isdigit(static_cast<unsigned char>(t.disk[i]))) {
            return false;
        }
    }
    const std::string path = "/dev/" + std::string(t.disk);
    return len > 0 && (std::strcmp(t.type, "quick") == 0 || std::strcmp(t.type, "extend") == 0) && t.mask <= 127 &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
           VEXADiskPathParse(path.c_str(), pTopology) == 0;
}

std::string TaskName(const SmartTest &t, const DISK_TOPOLOGY &topology)
{
    char name[512];
    if (topology.bayType == DISK_BAY_EUNIT) {
        char unit[256] = "";
        VEXAEBoxDiskUnitNameGet(t.disk, unit, sizeof(unit));
        std::snprintf(name, sizeof(name), "Test on %s disk %d", unit, topology.diskNumber);
    } else if (topology.bayType == DISK_BAY_ESATA) {
        std::snprintf(name, sizeof(name), "Test on eSata");
    } else if (topology.bayType == DISK_BAY_INTERNAL) {
        std::snprintf(name, sizeof(name), "Test on disk %d", topology.diskNumber);
    } else {
        std::snprintf(name, sizeof(name), "Test on %s", t.disk);
    }
    return name;
}

bool FillTask(VEXA_SCHED_TASK *task, const SmartTest &t, const DISK_TOPOLOGY &topology)
{
    const std::string args =
        std::string("{\"selected_disks\":\"") + t.disk + "\",\"test_range\":\"sel\",\"test_style\":\"" + t.type + "\"}";
    const bool quick = std::strcmp(t.type, "quick") == 0;
    const std::string cmd = std::string("/usr/vexa/bin/vexa_smart_test --type=") + t.type + " --disk=sel " + t.disk;
    return VEXASchedTaskSetName(task, TaskName(t, topology).c_str()) == 0 &&
           (t.mask == 127 ? VEXASchedTaskSetTypeDaily(task) : VEXASchedTaskSetTypeWeekly(task)) == 0 &&
           VEXASchedTaskSetEnabled(task, 1) == 0 && VEXASchedTaskSetOwner(task, 0) == 0 &&
           VEXASchedTaskSetWeek(task, WeekText(static_cast<int>(t.mask)).c_str()) == 0 &&
           VEXASchedTaskSetRunHour(task, static_cast<uint32_t>(t.hour)) == 0 &&
           VEXASchedTaskSetRunMin(task, static_cast<uint32_t>(t.minute)) == 0 &&
           VEXASchedTaskSetRepeatHour(task, 0) == 0 &&
           VEXASchedTaskSetLastWorkHour(task, static_cast<uint32_t>(t.hour)) == 0 &&
           VEXASchedTaskSetSimpleEditForm(task, 0) == 0 && VEXASchedTaskSetCanEditName(task, 1) == 0 &&
           VEXASchedTaskSetCanEditOwner(task, 0) == 0 && VEXASchedTaskSetCanRunAppSameTime(task, 1) == 0 &&
           VEXASchedTaskSetCanRunFromUI(task, 1) == 0 && VEXASchedTaskSetListable(task, 1) == 0 &&
           VEXASchedTaskSetApp(task, "VEXA.KVT.TaskScheduler.SMART") == 0 &&
           VEXASchedTaskSetAppName(task, "#smart:smart_toolbar_smart_test#") == 0 &&
           VEXASchedTaskSetAppArgs(task, args.c_str()) == 0 &&
           VEXASchedTaskSetAction(task, quick ? "\"#smart:smart_desc_quick_sel#\""
                                              : "\"#smart:smart_desc_extend_sel#\"") == 0 &&
           VEXASchedTaskSetCmd(task, cmd.c_str()) == 0;
}

// What the list held and what became of it.
struct Moved {
    int tests = 0; // lines that are not blank
    int saved = 0; // tests saved as tasks
};

// Every test of the list saved as a new task: false after a failure.
bool MoveTests(FILE *in, Moved *pMoved)
{
    vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
    if (!task) {
        MIGRATION_LOG("Failed to new task. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    char line[4096];
    while (std::fgets(line, sizeof(line), in)) {
        if (line[std::strspn(line, " \t\r\n")] == '\0') {
            continue;
        }
        ++pMoved->tests;
        task->id = VEXA_SCHED_TASK_NEW_ID;
        if (VEXASchedTaskLoad(VEXA_SCHED_TASK_NEW_ID, task.get()) != 0) {
            MIGRATION_LOG("Load default task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
        SmartTest t = {};
        DISK_TOPOLOGY topology = {};
        if (std::sscanf(line, "%15s\t%15s\t%x\t%d:%d", t.disk, t.type, &t.mask, &t.hour, &t.minute) != 5 ||
            !IsValid(t, &topology)) {
            line[std::strcspn(line, "\n")] = '\0';
            MIGRATION_LOG("Skip the SMART test [%s]: not a test of a disk of this appliance", line);
            continue;
        }
        if (!FillTask(task.get(), t, topology) || VEXASchedTaskSave(task.get()) != 0) {
            MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
        ++pMoved->saved;
    }
    return true;
}

} // namespace

int UpdateSmartTestSchedule(void)
{
    vlibc::UniqueFile in(std::fopen(kSmartTasks, "re"));
    if (!in) {
        unlink(kSmartTasks);
        return 0;
    }
    Moved moved;
    bool ok = MoveTests(in.get(), &moved);
    // Tests none of which could be converted (the disks they name are not
    // known here, as when the settings of the disk ports are missing) stay
    // where they are, in the list and in the crontab, which still runs them;
    // a later run converts them.
    if (ok && moved.tests > 0 && moved.saved == 0) {
        MIGRATION_LOG("No SMART test could be moved to task scheduler; smarttasks.info is kept");
        return 0;
    }
    // The old jobs go only once every test has its task: after a failure
    // they keep running the tests that have none.
    if (ok) {
        std::vector<std::string> jobs;
        ok = CrontabCommandsHolding("/usr/vexa/bin/smartctl", jobs) == 0;
        for (const std::string &job : jobs) {
            ok = VEXAScheduleRemoveNoHup(job.c_str()) == 0 && ok;
        }
    }
    in.reset();
    unlink(kSmartTasks);
    if (!ok) {
        MIGRATION_LOG("Failed to move smarttasks.info to task scheduler");
        return -1;
    }
    return 0;
}
