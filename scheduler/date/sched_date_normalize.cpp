// The arithmetic is done on the calendar (UTC, which has no daylight
// saving), not on the local clock: a local conversion would move a date by
// the daylight-saving shift whenever the broken-down time's DST mark
// disagrees with the season, so that a check at 23:30 in summer would land
// on the day after the one asked for.
#include <climits>
#include <cstdint>
#include <ctime>

#include "date_int.h"
#include "vexa/sched_date.h"
#include "vlibc/log.h"

namespace {

bool FitsInt(int64_t v)
{
    return v >= INT_MIN && v <= INT_MAX;
}

} // namespace

using namespace scheduler::internal;

int VEXASchedDateNormalize(VEXA_SCHED_DATE *pDate)
{
    VLIBC_CHECK_ARG(((void *)0) != pDate, -1);

    const int64_t year = static_cast<int64_t>(pDate->year) - 1900;
    const int64_t month = static_cast<int64_t>(pDate->month) - 1;
    struct tm tm {};
    struct tm out {};
    bool ok = FitsInt(year) && FitsInt(month) && FitsInt(pDate->day) && FitsInt(pDate->hour) && FitsInt(pDate->minute);
    if (ok) {
        tm.tm_year = static_cast<int>(year);
        tm.tm_mon = static_cast<int>(month);
        tm.tm_mday = static_cast<int>(pDate->day);
        tm.tm_hour = static_cast<int>(pDate->hour);
        tm.tm_min = static_cast<int>(pDate->minute);
        // With seconds 0 no valid date converts to -1, so -1 is a failure.
        const time_t t = timegm(&tm);
        ok = t != static_cast<time_t>(-1) && gmtime_r(&t, &out) && out.tm_year >= -1900;
    }
    if (!ok) {
        VLIBC_ERR(VEXA_SCHED_DATE_ERR_TIME);
        VLIBC_LOG("localtime failed. %m");
        return -1;
    }
    DateFromTm(out, pDate);
    return 0;
}
