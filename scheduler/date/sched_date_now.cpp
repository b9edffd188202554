/*
 * Fills a date with the current local time, taken through ClockNow so that a replaced clock
 * governs it too; the output is written only after the conversion succeeded.
 */
#include <ctime>

#include "date_int.h"
#include "vexa/sched_date.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedDateNow(VEXA_SCHED_DATE *pDate)
{
    VLIBC_CHECK_ARG(((void *)0) != pDate, -1);

    const time_t now = ClockNow();
    struct tm tm {};
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &tm)) {
        VLIBC_ERR(VEXA_SCHED_DATE_ERR_TIME);
        VLIBC_LOG("localtime failed. %m");
        return -1;
    }
    DateFromTm(tm, pDate);
    return 0;
}
