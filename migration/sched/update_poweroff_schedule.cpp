// Power-off jobs of the older release ran "/sbin/poweroff" from the
// crontab; the new release first asks whether the appliance may go off now.
#include <cstdio>
#include <string>
#include <vector>

#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/crontab.h"
#include "vexa/migration.h"

using namespace migration::internal;

int UpdatePoweroffSchedule(void)
{
    std::vector<std::string> jobs;
    if (CrontabCommandsHolding("/sbin/poweroff", jobs) != 0) {
        MIGRATION_LOG("Failed to get poweroff task");
        return -1;
    }
    // One turn per line found at the start: a line that will not go away
    // cannot keep the step going.
    for (const std::string &job : jobs) {
        VEXASCHEDULE schedule = {};
        const int found = VEXAScheduleGet(job.c_str(), &schedule);
        if (found < 0) {
            MIGRATION_LOG("Failed to get poweroff task");
            return -1;
        }
        if (found == 0) {
            continue;
        }
        std::snprintf(schedule.command, sizeof(schedule.command), "%s", "/usr/vexa/bin/vexa_poweroff_feasible_check");
        // The new line comes and the old one goes in one rewrite: a stop
        // leaves the power-off time in the crontab once, under the old
        // command or the new one, and a line already moved is not moved
        // again by the next run.
        if (scheduler::ScheduleMoveNoHup(job.c_str(), schedule) != 0) {
            MIGRATION_LOG("Failed to get poweroff task");
            return -1;
        }
    }
    return 0;
}
