#include <cstdio>
#include <string>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

int VEXAScheduleGet(const char *szCommand, PVEXASCHEDULE pSchedule)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, -1);
    VLIBC_CHECK_ARG(((void *)0) != pSchedule, -1);
    VLIBC_CHECK_ARG(CrontabCommandIsOneLine(szCommand), -1);

    // The command may be the schedule's own field, which is written below.
    const std::string command(szCommand);
    std::string line;
    vlibc::UniqueFile in(std::fopen(kCrontabPath, "re"));
    const int found = in ? CrontabFindLine(in.get(), command, &line) : -1;
    if (found < 0) {
        VLIBC_ERR(in ? VEXA_SCHEDULE_ERR_READ : VEXA_SCHEDULE_ERR_OPEN);
        VLIBC_LOG_FN("fail to get schedule line from /etc/crontab");
        return -1;
    }
    if (found == 0) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_NOT_FOUND);
        return 0;
    }

    return CrontabScheduleRead(line, pSchedule);
}
