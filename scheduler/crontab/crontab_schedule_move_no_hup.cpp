// A job's line moved to another command in one rewrite of the crontab, for
// steps that give an old job a new command at the same times.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace scheduler::internal;

namespace scheduler {

int ScheduleMoveNoHup(const char *szCommand, const VEXASCHEDULE &schedule)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, -1);
    VLIBC_CHECK_ARG(CrontabCommandIsOneLine(szCommand), -1);
    // The lines the two calls it stands for log.
    if (!CrontabScheduleIsValid(schedule)) {
        VLIBC_LOG_FN_AS("VEXAScheduleSetNoHup", "time or command error %d,%d,%d,%d,%.*s", schedule.startHour,
                        schedule.minute, schedule.hourStep, schedule.endHour,
                        static_cast<int>(strnlen(schedule.command, sizeof(schedule.command))), schedule.command);
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::string line = CrontabLineBuild(schedule);
    const std::string_view command(szCommand);
    vlibc::UniqueFile in;
    vlibc::Rewrite rewrite;
    if (rewrite.OpenExisting(kCrontabPath, in, VLIBC_HERE) != 0 ||
        CrontabCopyEdit(in.get(), rewrite.Out(), &command, line.c_str(), VLIBC_HERE, LinePlace::AtEnd) < 0 ||
        rewrite.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG_TEXT("%s (%d) Failed to add line in crontab (0x%x)", "VEXAScheduleSetNoHup", __LINE__,
                       static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    // crond ignores a crontab that others may write to.
    chmod(kCrontabPath, 0644);
    return 0;
}

} // namespace scheduler
