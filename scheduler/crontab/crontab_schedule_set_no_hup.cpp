#include <cstdio>
#include <cstring>
#include <string>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace scheduler::internal;

namespace {

// A schedule that crond can run: a day, hours and minute in range, and a
// command of one line within its field.
bool ScheduleIsValid(const VEXASCHEDULE &s)
{
    const size_t len = strnlen(s.command, sizeof(s.command));
    return (s.weekdayMask & 0x7F) != 0 && s.startHour >= 0 && s.startHour <= 23 && s.endHour >= 0 && s.endHour <= 23 &&
           s.hourStep >= 0 && s.hourStep <= 23 && s.startHour <= s.endHour && s.minute >= 0 && s.minute <= 59 &&
           len < sizeof(s.command) && CrontabCommandIsOneLine(std::string_view(s.command, len));
}

// The line added after the last line of the file; a missing file is made.
int AppendLine(const std::string &line)
{
    vlibc::UniqueFile in;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenOrCreate(kCrontabPath, "re", 0644, in, VLIBC_HERE) != 0 ||
        CrontabCopyEdit(in.get(), rewrite.Out(), nullptr, line.c_str(), VLIBC_HERE) < 0 ||
        rewrite.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    return 0;
}

} // namespace

int VEXAScheduleSetNoHup(const VEXASCHEDULE *pSchedule, int fAppend)
{
    if (!pSchedule) {
        VLIBC_LOG_FN("PVEXASCHEDULE is NULL");
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!ScheduleIsValid(*pSchedule)) {
        VLIBC_LOG_FN("time or command error %d,%d,%d,%d,%.*s", pSchedule->startHour, pSchedule->minute,
                     pSchedule->hourStep, pSchedule->endHour,
                     static_cast<int>(strnlen(pSchedule->command, sizeof(pSchedule->command))), pSchedule->command);
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::string line = CrontabLineBuild(*pSchedule);
    if (fAppend) {
        if (AppendLine(line) != 0) {
            VLIBC_LOG_FN_SP("Failed to add line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
            return -1;
        }
        return 0;
    }
    if (crontab_update_crontab(pSchedule->command, line.c_str(), 0) != 0) {
        VLIBC_LOG_FN("fail to set the schedule to /etc/crontab");
        return -1;
    }
    return 0;
}
