// A date text of the old configuration files ("2014/03/01 10:30", local
// time) as the seconds text the new ones keep.
#include <cstdio>
#include <ctime>

#include "vexa/migration_step.h"

int DateToSeconds(const char *szDate, char *szSeconds)
{
    if (!szDate || !szSeconds) {
        return -1;
    }
    struct tm tm = {};
    if (!strptime(szDate, "%Y/%m/%d %R", &tm)) {
        return -1;
    }
    tm.tm_isdst = 0;
    const time_t seconds = mktime(&tm);
    std::snprintf(szSeconds, MIGRATION_SECONDS_TEXT_SIZE, "%llu",
                  static_cast<unsigned long long>(static_cast<long long>(seconds)));
    return 0;
}
