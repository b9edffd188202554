#include <cstddef>

#include "vexa/crontab.h"
#include "vlibc/log.h"

int VEXAScheduleGet(const char *szCommand, PVEXASCHEDULE pSchedule)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSchedule, -1);

    // The command may be the schedule's own field: the schedule is written
    // only once its line is read.
    const char *const commands[] = {szCommand};
    int result = -1;
    scheduler::SchedulesGet(commands, [pSchedule](size_t, const VEXASCHEDULE &schedule) { *pSchedule = schedule; },
                            {&result, 1});
    return result;
}
