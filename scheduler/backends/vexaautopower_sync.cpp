// The hardware and crond made to follow the power schedule file.
#include <cstdio>
#include <cstring>

#include "backends_int.h"
#include "crontab/crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"

namespace scheduler::internal {

// The order keeps the old crontab lines for as long as possible: the hardware power-on is set
// first and the power-off list is read next, so a failure in either returns before a line is
// removed. After the removal, one schedule is set for each enabled entry, and the first failure
// ends the loop with -1, leaving the entries after it without a line.
int vexaautopower_sync()
{
    if (VEXAAutoPowerOnSet() != 0) {
        VLIBC_LOG("set auto poweron failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
    const int count = VEXAAutoPowerConfGet(VEXA_POWER_OFF_LIST, VEXA_POWER_SCHED_MAX, entries);
    if (count < 0) {
        VLIBC_LOG("get auto power off failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The old power-off lines go, all in one rewrite; the removal then sets
    // the mode and signals crond.
    if (CrontabRemoveAll(kPowerOffCheck) != 0) {
        VLIBC_LOG("Failed to remove line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_LOG("Set Power Off Schedule ERROR! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (VEXAScheduleRemove(kPowerOffCheck) != 0) {
        VLIBC_LOG("Failed to kill crontab task (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        VLIBC_LOG("Set Power Off Schedule ERROR! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        // A disabled entry stays in the power schedule file but gets no crontab line.
        if (entries[i].enabled == 0) {
            continue;
        }
        VEXASCHEDULE schedule{};
        schedule.weekdayMask = entries[i].weekdays;
        // Start and end hour are equal and the step is 0, so the entry names a single time: one
        // for 23:30 gives hours 23 to 23, minute 30.
        schedule.startHour = entries[i].hour;
        schedule.endHour = entries[i].hour;
        schedule.hourStep = 0;
        schedule.minute = entries[i].minute;
        std::snprintf(schedule.command, sizeof(schedule.command), "%s", kPowerOffCheck);
        if (VEXAScheduleSet(&schedule, 1) != 0) {
            VLIBC_LOG("VEXAScheduleSet Error %d", VLIBCErrorCodeGet());
            VLIBC_LOG("Set Power Off Schedule ERROR! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}

// Only "poweroff" starts a command. Any other argument, "poweron" included, reports
// VEXA_SCHED_RUN_OK with an empty comment and runs nothing.
int vexaautopower_run(VEXA_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    if (TaskRunArgsCheck(pTask, pStatusCode, szComment, cbComment) != 0) {
        return -1;
    }
    szComment[0] = '\0';
    if (std::strcmp(pTask->appArgs, "poweroff") != 0) {
        *pStatusCode = VEXA_SCHED_RUN_OK;
        return 0;
    }
    return TaskCommandRun(kPowerOffCheck, 0, pStatusCode, szComment, cbComment);
}

} // namespace scheduler::internal
