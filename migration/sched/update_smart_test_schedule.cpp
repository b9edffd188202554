// The SMART tests that older releases listed in a file of their own and ran
// from the crontab become tasks of the task scheduler.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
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
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

constexpr const char *kSmartTasks = "/usr/vexa/etc/smarttasks.info";
constexpr const char *kSmartApp = "VEXA.KVT.TaskScheduler.SMART";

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
           VEXASchedTaskSetApp(task, kSmartApp) == 0 &&
           VEXASchedTaskSetAppName(task, "#smart:smart_toolbar_smart_test#") == 0 &&
           VEXASchedTaskSetAppArgs(task, args.c_str()) == 0 &&
           VEXASchedTaskSetAction(task, quick ? "\"#smart:smart_desc_quick_sel#\""
                                              : "\"#smart:smart_desc_extend_sel#\"") == 0 &&
           VEXASchedTaskSetCmd(task, cmd.c_str()) == 0;
}

// What a SMART task runs, and when: the test of one line of the list.
std::string TestOf(const VEXA_SCHED_TASK &task)
{
    return std::string(task.cmd) + '\n' + task.week + '\n' + std::to_string(task.type) + '\n' +
           std::to_string(task.runHour) + ':' + std::to_string(task.runMin);
}

// The stored SMART tasks by their test, each test's in the task file's
// order. The list goes only after its tests are saved, so a run stopped
// after it saved some finds them here on the next run, with the list; a
// task of the same test that came from elsewhere would run the same test at
// the same time, and is taken all the same rather than doubled.
std::multimap<std::string, int32_t> StoredSmartTasks()
{
    std::multimap<std::string, int32_t> byTest;
    ForEachStoredTask([&](int32_t id, const VEXA_SCHED_TASK &task) {
        if (std::strcmp(task.app, kSmartApp) == 0) {
            byTest.emplace(TestOf(task), id);
        }
    });
    return byTest;
}

// What the list held and what became of it.
struct Moved {
    int tests = 0; // lines that are not blank
    int saved = 0; // tests saved as tasks
};

// Every test of the list saved as a task: a new one, or over the stored task
// of the same test that a stopped run made (each taken for one line only,
// so that a test listed twice still has two), which may not have its line
// in the crontab yet. False after a failure.
bool MoveTests(FILE *in, Moved *pMoved)
{
    vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree> task(VEXASchedTaskAlloc());
    if (!task) {
        MIGRATION_LOG("Failed to new task. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    std::multimap<std::string, int32_t> stored = StoredSmartTasks();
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
        bool filled = FillTask(task.get(), t, topology);
        if (const auto it = stored.find(TestOf(*task.get())); filled && it != stored.end()) {
            filled = VEXASchedTaskSetID(task.get(), it->second) == 0;
            stored.erase(it);
        }
        if (!filled || VEXASchedTaskSave(task.get()) != 0) {
            MIGRATION_LOG("Save task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
        ++pMoved->saved;
    }
    return true;
}

// The list removed for good: its folder synced after the removal, so that
// a power cut cannot bring back a list whose tests are tasks. False when
// the removal may not last.
bool RemoveList()
{
    return unlink(kSmartTasks) != 0 || vlibc::SyncFolderOf(kSmartTasks) == 0;
}

} // namespace

int UpdateSmartTestSchedule(void)
{
    vlibc::UniqueFile in(std::fopen(kSmartTasks, "re"));
    if (!in) {
        RemoveList();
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
    ok = RemoveList() && ok;
    if (!ok) {
        MIGRATION_LOG("Failed to move smarttasks.info to task scheduler");
        return -1;
    }
    return 0;
}
