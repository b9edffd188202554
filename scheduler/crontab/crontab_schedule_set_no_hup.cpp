/*
 * Checks a schedule, turns it into its crontab line and writes that line in one of two ways.
 * Appending goes through AppendLine; otherwise the common writer replaces the line of the same
 * command. Crond is not signalled in either case: VEXAScheduleSet does that once this call has
 * succeeded.
 */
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

// The line added after the last line of the file; a missing file is made.
int AppendLine(const std::string &line)
{
    vlibc::UniqueFile in;
    vlibc::Rewrite rewrite;
    // With no command given no line can match, so CrontabCopyEdit keeps them all and appends the
    // new one.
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
    if (!CrontabScheduleIsValid(*pSchedule)) {
        // A command without a '\0' within its field is refused as well, so the length printed is
        // bounded.
        VLIBC_LOG_FN("time or command error %d,%d,%d,%d,%.*s", pSchedule->startHour, pSchedule->minute,
                     pSchedule->hourStep, pSchedule->endHour,
                     static_cast<int>(strnlen(pSchedule->command, sizeof(pSchedule->command))), pSchedule->command);
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::string line = CrontabLineBuild(*pSchedule);
    // No earlier line is looked for, so a command that has one gets a second.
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
