#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXAScheduleSet(const VEXASCHEDULE *pSchedule, int fAppend)
{
    if (!pSchedule) {
        VLIBC_LOG_FN("PVEXASCHEDULE is NULL");
        VLIBC_ERR(VEXA_SCHEDULE_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VEXAScheduleSetNoHup(pSchedule, fAppend) != 0) {
        return -1;
    }
    // The line is in the file; crond that misses the signal reads it at its
    // next reload, so a failed signal does not fail the call.
    if (CrondHup() != 0) {
        VLIBC_LOG("Failed to hup crond");
    }
    return 0;
}
