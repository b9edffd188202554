// The automatic update check of the older release ran a PHP script from
// the crontab; the new release fetches its updates with the upgrade tool,
// at the same times.
#include <cstdio>
#include <string>
#include <vector>

#include "sched_int.h"
#include "step/step_int.h"
#include "vexa/crontab.h"
#include "vexa/migration.h"

using namespace migration::internal;

int UpdateAutoUpdateSchedule(void)
{
    std::vector<std::string> jobs;
    if (CrontabCommandsHolding("/usr/vexa/bin/autoupdate.php", jobs) != 0) {
        MIGRATION_LOG("Fail to remove autoupdate schedule. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (jobs.empty()) {
        return 0;
    }
    const std::string &job = jobs.front();
    VEXASCHEDULE schedule = {};
    if (VEXAScheduleGet(job.c_str(), &schedule) != 1) {
        MIGRATION_LOG("Fail to remove autoupdate schedule. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    std::snprintf(schedule.command, sizeof(schedule.command), "%s", "/usr/vexa/sbin/vexaupgrade --fetch-all");
    // The new job is in place before the old one goes: a failure in
    // between leaves both, never neither.
    if (VEXAScheduleSet(&schedule, 0) != 0) {
        MIGRATION_LOG("Fail to set autoupdate schedule. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (VEXAScheduleRemove(job.c_str()) != 0) {
        MIGRATION_LOG("Fail to remove autoupdate schedule. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
