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

    VEXASCHEDULE read = *pSchedule;
    const LineParse parse = CrontabLineParse(line, &read);
    for (long long day : parse.wdayExceeded) {
        VLIBC_LOG_FN("wday field exceeded. : %lld", day);
    }
    switch (parse.fault) {
    case LineFault::None:
        break;
    case LineFault::Empty:
        VLIBC_LOG_FN("wday or hours field from /etc/crontab is empty ");
        break;
    case LineFault::MinuteExceeded:
        VLIBC_LOG_FN("minute field exceeded. : %s", parse.field.c_str());
        break;
    case LineFault::HourFormat:
        VLIBC_LOG_FN("hour field format error. : %s", parse.field.c_str());
        break;
    case LineFault::HourExceeded:
        VLIBC_LOG_FN("hour field exceeded. : %s", parse.field.c_str());
        break;
    case LineFault::WdayFormat:
        VLIBC_LOG_FN("wday field format error. : %s", parse.field.c_str());
        break;
    }
    if (parse.fault != LineFault::None) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_FORMAT);
        return -1;
    }
    // The line's command field is the command itself (that is how the line
    // was found), kept whole: its first word alone would be another key.
    const std::string_view field = CrontabLineCommand(line);
    if (field.size() >= sizeof(read.command)) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    field.copy(read.command, field.size());
    read.command[field.size()] = '\0';
    *pSchedule = read;
    return 1;
}
