/*
 * Reads a date text into year, month and day, leaving the other fields alone. Only the shape is
 * checked, not the calendar, so 2024/13/45 is accepted. All three numbers are converted before one
 * is stored, so a rejected text changes nothing.
 */
#include <cstddef>
#include <string_view>

#include "date_int.h"
#include "vexa/sched_date.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedDateParse(const char *szDateOrg, VEXA_SCHED_DATE *pDate)
{
    VLIBC_CHECK_ARG(((void *)0) != szDateOrg, -1);
    VLIBC_CHECK_ARG(NULL != pDate, -1);

    // "yyyy/m/d" to "yyyy/mm/dd": the year has four digits, the month one or
    // two, the day is what follows the second '/'.
    const std::string_view text(szDateOrg);
    // Searching from 5 skips the slash at index 4: in 2024/3/15 the second is at 6, giving month 3
    // and day 15.
    const size_t second = text.size() > 5 ? text.find('/', 5) : std::string_view::npos;
    if (text.size() >= 8 && text.size() <= 10 && text[4] == '/' && (second == 6 || second == 7)) {
        const auto year = DigitsValue(text.substr(0, 4));
        const auto month = DigitsValue(text.substr(5, second - 5));
        const auto day = DigitsValue(text.substr(second + 1));
        if (year && month && day) {
            pDate->year = *year;
            pDate->month = *month;
            pDate->day = *day;
            return 0;
        }
    }
    VLIBC_LOG("Bad date format: [%s]", szDateOrg);
    VLIBC_ERR(VEXA_SCHED_DATE_ERR_BAD_FORMAT);
    return -1;
}
