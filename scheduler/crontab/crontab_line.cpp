// A schedule as its crontab line (the system crontab's format with a user
// column, fields separated by one tab) and back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crontab_int.h"

namespace scheduler::internal {

namespace {

// The hour and weekday fields are read into 20 bytes by the system's other
// readers of these lines; a longer field is refused, not cut.
constexpr size_t kFieldMax = 19;

constexpr std::string_view kBlanks = " \t";

// A field of decimal digits and nothing else, of at most kFieldMax digits.
// Nineteen digits can still be more than the largest number: such a field
// reads as the largest, as strtoll reads it, which every range refuses.
std::optional<int64_t> Number(std::string_view text)
{
    if (text.empty() || text.size() > kFieldMax) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return value;
}

// The first n blank-separated fields of the line.
std::vector<std::string_view> Fields(std::string_view line, size_t n)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (fields.size() < n) {
        pos = line.find_first_not_of(kBlanks, pos);
        if (pos == std::string_view::npos) {
            break;
        }
        const size_t end = std::min(line.find_first_of(kBlanks, pos), line.size());
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

// "*" is every day; otherwise day numbers joined by ",". 7 (another name of
// Sunday in some crontabs) is passed over, as is a number beyond it, which
// the caller logs. Anything else, a range "1-5" say, is refused rather than
// read as some other set of days.
bool ParseWeekdays(std::string_view field, int32_t *pMask, LineParse *pResult)
{
    if (field == "*") {
        *pMask = 127;
        return true;
    }
    int32_t mask = 0;
    std::string_view rest = field;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty()) {
            continue;
        }
        const std::optional<int64_t> day = Number(item);
        if (!day) {
            pResult->fault = LineFault::WdayFormat;
            pResult->field = field;
            return false;
        }
        if (*day <= 6) {
            mask |= 1 << *day;
        } else if (*day > 7) {
            pResult->wdayExceeded.push_back(static_cast<long long>(*day));
        }
    }
    *pMask = mask;
    return true;
}

// "start-end/step", or a single hour of one or two digits.
bool ParseHours(std::string_view field, VEXASCHEDULE *pSchedule, LineParse *pResult)
{
    const size_t dash = field.find('-');
    const size_t slash = field.find('/');
    std::optional<int64_t> start, end, step;
    if (dash != std::string_view::npos && slash != std::string_view::npos) {
        if (dash < slash) {
            start = Number(field.substr(0, dash));
            end = Number(field.substr(dash + 1, slash - dash - 1));
            step = Number(field.substr(slash + 1));
        }
    } else if (field.size() <= 2) {
        start = end = Number(field);
        step = 0;
    }
    pResult->field = field;
    // A range that runs backwards is no range crond takes either.
    if (!start || !end || !step || *start > *end) {
        pResult->fault = LineFault::HourFormat;
        return false;
    }
    if (*start > 23 || *end > 23 || *step > 23) {
        pResult->fault = LineFault::HourExceeded;
        return false;
    }
    pSchedule->startHour = static_cast<int32_t>(*start);
    pSchedule->endHour = static_cast<int32_t>(*end);
    pSchedule->hourStep = static_cast<int32_t>(*step);
    pResult->field.clear();
    return true;
}

} // namespace

std::string CrontabLineBuild(const VEXASCHEDULE &schedule)
{
    char hours[64];
    if (schedule.hourStep != 0 && schedule.startHour != schedule.endHour) {
        std::snprintf(hours, sizeof(hours), "%d-%d/%d", schedule.startHour, schedule.endHour, schedule.hourStep);
    } else {
        std::snprintf(hours, sizeof(hours), "%d", schedule.startHour);
    }
    std::string weekdays;
    if (schedule.weekdayMask == 127) {
        weekdays = "*";
    } else {
        for (int day = 0; day <= 6; ++day) {
            if (schedule.weekdayMask & (1 << day)) {
                if (!weekdays.empty()) {
                    weekdays += ',';
                }
                weekdays += static_cast<char>('0' + day);
            }
        }
    }
    std::string line = std::to_string(schedule.minute);
    line += '\t';
    line += hours;
    line += "\t*\t*\t";
    line += weekdays;
    line += "\troot\t";
    line.append(schedule.command, strnlen(schedule.command, sizeof(schedule.command)));
    return line;
}

bool CrontabScheduleIsValid(const VEXASCHEDULE &s)
{
    const size_t len = strnlen(s.command, sizeof(s.command));
    return (s.weekdayMask & 0x7F) != 0 && s.startHour >= 0 && s.startHour <= 23 && s.endHour >= 0 && s.endHour <= 23 &&
           s.hourStep >= 0 && s.hourStep <= 23 && s.startHour <= s.endHour && s.minute >= 0 && s.minute <= 59 &&
           len < sizeof(s.command) && CrontabCommandIsOneLine(std::string_view(s.command, len));
}

LineParse CrontabLineParse(std::string_view line, VEXASCHEDULE *pSchedule)
{
    LineParse result;
    // Minute, hours, "*", "*", weekdays and the user, before the command.
    const std::vector<std::string_view> fields = Fields(line, 6);
    const std::optional<int64_t> minute = fields.empty() ? std::nullopt : Number(fields[0]);
    if (fields.size() < 6 || !minute || fields[2] != "*" || fields[3] != "*") {
        result.fault = LineFault::Empty;
        return result;
    }
    if (*minute > 59) {
        result.fault = LineFault::MinuteExceeded;
        result.field = fields[0];
        return result;
    }
    if (fields[1].size() > kFieldMax) {
        result.fault = LineFault::HourFormat;
        result.field = fields[1];
        return result;
    }
    if (fields[4].size() > kFieldMax) {
        result.fault = LineFault::WdayFormat;
        result.field = fields[4];
        return result;
    }
    VEXASCHEDULE read = *pSchedule;
    if (!ParseWeekdays(fields[4], &read.weekdayMask, &result) || !ParseHours(fields[1], &read, &result)) {
        return result;
    }
    read.minute = static_cast<int32_t>(*minute);
    read.hourCount = read.hourStep != 0 ? (read.endHour - read.startHour) / read.hourStep + 1 : 1;
    *pSchedule = read;
    return result;
}

} // namespace scheduler::internal
