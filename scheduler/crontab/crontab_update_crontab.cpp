/*
 * Replaces the crontab with an edited copy of itself: the old file is streamed through
 * CrontabCopyEdit into the output of a Rewrite, which is then committed in its place. A failed
 * open, copy or commit returns -1, and the commit is reached only once the copy has reported a
 * result of zero or more.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "crontab_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace scheduler::internal {

int crontab_update_crontab(const char *szPattern, const char *szLine, int hup)
{
    VLIBC_CHECK_ARG(((void *)0) != szPattern, -1);
    // A line break in either would put a line of its own into the file.
    VLIBC_CHECK_ARG(CrontabCommandIsOneLine(szPattern), -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine && CrontabCommandIsOneLine(szLine), -1);

    vlibc::UniqueFile in(std::fopen(kCrontabPath, "re"));
    if (!in) {
        VLIBC_ERR(VEXA_SCHEDULE_ERR_OPEN);
        VLIBC_LOG_FN_SP("Failed to get line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    vlibc::Rewrite rewrite;
    const std::string_view pattern(szPattern);
    // Starts negative so that a failed Begin, which skips the copy, leaves by the same error path
    // as a failed copy.
    int found = -1;
    if (rewrite.Begin(kCrontabPath, in.get(), VLIBC_HERE) == 0) {
        found = CrontabCopyEdit(in.get(), rewrite.Out(), &pattern, szLine, VLIBC_HERE);
    }
    if (found < 0) {
        VLIBC_LOG_FN_SP("Failed to get line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        if (found) {
            VLIBC_LOG_FN_SP("Failed to set line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        } else {
            VLIBC_LOG_FN_SP("Failed to add line in crontab (0x%x)", static_cast<unsigned>(VLIBCErrorCodeGet()));
        }
        return -1;
    }
    // crond ignores a crontab that others may write to.
    chmod(kCrontabPath, 0644);
    // The new table is already committed by now, so a failure here is logged and the call still
    // returns 0.
    if (hup == 1 && CrondHup() != 0) {
        VLIBC_LOG("Failed to hup cornd");
    }
    return 0;
}

} // namespace scheduler::internal
