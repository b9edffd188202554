// What the crontab family shares: the line format of a schedule, the rule
// by which a line belongs to a command, the one-pass edit of the file, and
// the signal that makes crond reread it. The power schedule's writer uses
// the common writer and the signal as well.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/crontab.h"
#include "vlibc/rewrite.h"

namespace scheduler::internal {

inline constexpr const char *kCrontabPath = "/etc/crontab";
inline constexpr const char *kCrondPidPath = "/var/run/crond.pid";

// The command field of a crontab line: what follows the five time fields
// and the user column, without blanks at either end and without the line
// break. Empty for a comment (';' or '#' first), a setting such as
// "PATH=..." and any line with fewer fields.
std::string_view CrontabLineCommand(std::string_view line);

// Whether the line is the command's: its command field equals the command
// (blanks at either end aside). Containing the command is not enough, or
// the line of "/bin/job --all" would be taken for the one of "/bin/job".
bool CrontabLineIsFor(std::string_view line, std::string_view command);

// Whether the text can be a crontab command: no line break, which would
// start a line of its own.
bool CrontabCommandIsOneLine(std::string_view command);

// The line of a schedule, without its line break.
std::string CrontabLineBuild(const VEXASCHEDULE &schedule);

// Whether crond can run the schedule: a day, hours and minute in range, and
// a command of one line within its field.
bool CrontabScheduleIsValid(const VEXASCHEDULE &schedule);

// What reading a line found wrong; the caller logs it in its own name.
enum class LineFault {
    None,
    Empty,          // too few fields, a minute that is no number, or a day or month that is not "*"
    MinuteExceeded, // a minute beyond 59
    HourFormat,     // neither "start-end/step" nor one hour of one or two digits
    HourExceeded,   // an hour or step beyond 23
    WdayFormat,     // a weekday item that is no number, or a field that is too long
};

struct LineParse {
    LineFault fault = LineFault::None;
    std::string field;                   // the field at fault
    std::vector<long long> wdayExceeded; // weekday numbers passed over
};

// Reads the time fields of a line into the schedule (the command is not
// touched; nothing is written when the line is refused).
LineParse CrontabLineParse(std::string_view line, VEXASCHEDULE *pSchedule);

// Where CrontabCopyEdit puts the line.
enum class LinePlace {
    InPlace, // in place of the command's first line (appended when there is none)
    AtEnd,   // after the last line, the command's first line dropped
};

// Copies the crontab from `in` (NULL: an empty file) to `out`; the first
// line of the command, when `command` is given, is replaced by `line` or
// dropped when `line` is NULL (or placed AtEnd); a line that replaced
// nothing is appended. 1 when a line of the command was found, 0 when not,
// -1 when reading or writing failed (the error recorded at `where`).
int CrontabCopyEdit(FILE *in, FILE *out, const std::string_view *command, const char *line, vlibc::Where where,
                    LinePlace place = LinePlace::InPlace);

// SIGHUP to the process of crond's pid file when the file is a regular
// file: 0, also without a pid file; -1 when the signal was not sent.
int CrondHup();

// The common writer: the first line of the pattern's command is replaced
// by szLine (one line, without its break), or it is appended. Then the
// file gets mode 0644 and, when hup is 1, crond is signalled. 0 or -1.
int crontab_update_crontab(const char *szPattern, const char *szLine, int hup);

// scheduler::SchedulesRemove, with crond signalled only when hup is true.
int ScheduleLinesRemove(std::span<const char *const> commands, std::span<int> results, bool hup);

} // namespace scheduler::internal

namespace scheduler::internal {

// Removes every line of the command from "/etc/crontab" in one rewrite
// (none is no error; the file is then left alone): 0, or -1 (VEXA_SCHEDULE_ERR_OPEN when
// the file cannot be opened).
int CrontabRemoveAll(const char *szCommand);

// The schedule of a command's line, as VEXAScheduleGet reads it, its
// faults logged under that name: 1, or -1.
int CrontabScheduleRead(const std::string &line, PVEXASCHEDULE pSchedule);

} // namespace scheduler::internal
