/*
 * Reads a clock text into hour and minute and leaves the date fields alone. The values are not
 * range-checked here: 25:70 is accepted.
 */
#include <cstddef>
#include <string_view>

#include "date_int.h"
#include "vexa/sched_date.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTimeParse(const char *szTimeOrg, VEXA_SCHED_DATE *pDate)
{
    VLIBC_CHECK_ARG(((void *)0) != szTimeOrg, -1);
    VLIBC_CHECK_ARG(NULL != pDate, -1);

    // "h:m" to "hh:mm".
    const std::string_view text(szTimeOrg);
    // 7:05 has its colon at 1, giving hour 7 and minute 5. Without a colon the result is npos,
    // which fails the test below.
    const size_t colon = text.find(':');
    if (text.size() >= 3 && text.size() <= 5 && (colon == 1 || colon == 2)) {
        const auto hour = DigitsValue(text.substr(0, colon));
        const auto minute = DigitsValue(text.substr(colon + 1));
        if (hour && minute) {
            pDate->hour = *hour;
            pDate->minute = *minute;
            return 0;
        }
    }
    VLIBC_LOG("Bad time format: [%s]", szTimeOrg);
    VLIBC_ERR(VEXA_SCHED_DATE_ERR_BAD_FORMAT);
    return -1;
}
