// What the date family shares with the rest of the scheduler: the clock it
// reads, which tests replace by a fixed instant so that "now" is theirs and
// not the machine's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "vexa/sched_date.h"

namespace scheduler::internal {

using Clock = time_t (*)();

// Puts the clock in place (nullptr: the system clock again) and gives the
// one it replaced.
Clock ClockSet(Clock clock);
// The current time from the clock in place; (time_t)-1 when it fails.
time_t ClockNow();

// The date and time of a broken-down time.
inline void DateFromTm(const struct tm &tm, VEXA_SCHED_DATE *pDate)
{
    pDate->year = static_cast<uint32_t>(tm.tm_year + 1900);
    pDate->month = static_cast<uint32_t>(tm.tm_mon + 1);
    pDate->day = static_cast<uint32_t>(tm.tm_mday);
    pDate->weekday = static_cast<uint32_t>(tm.tm_wday);
    pDate->hour = static_cast<uint32_t>(tm.tm_hour);
    pDate->minute = static_cast<uint32_t>(tm.tm_min);
}

// The number of a field of the date and time texts: one or more decimal
// digits and nothing else (the texts are short, so it cannot overflow).
inline std::optional<uint32_t> DigitsValue(std::string_view field)
{
    if (field.empty() || field.size() > 9) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

} // namespace scheduler::internal
