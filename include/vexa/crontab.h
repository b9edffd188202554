// Crontab schedules: one line of "/etc/crontab" per system job, found by the
// job's command, written from a schedule and read back into one. After a
// change crond is told to reread the file (SIGHUP to the pid of
// "/var/run/crond.pid"), except by the NoHup forms.
#pragma once

#include <stdint.h>

// Size of a schedule's command, its NUL included.
enum : int { VEXA_SCHEDULE_COMMAND_SIZE = 1024 };

// Error codes of the crontab family.
enum : int {
    VEXA_SCHEDULE_ERR_BUFFER_TOO_SMALL = 0x0100,
    VEXA_SCHEDULE_ERR_OPEN = 0x0900, // "/etc/crontab" cannot be opened
    VEXA_SCHEDULE_ERR_READ = 0x0A00,
    VEXA_SCHEDULE_ERR_WRITE = 0x0B00,
    VEXA_SCHEDULE_ERR_BAD_ARGUMENT = 0x0D00, // also a schedule out of range or a bad command
    VEXA_SCHEDULE_ERR_NOT_FOUND = 0x2000,    // no line of the command
    VEXA_SCHEDULE_ERR_BAD_FORMAT = 0x4000,   // the command's line does not parse
};

extern "C" {

typedef struct _tag_VEXASCHEDULE {
    int32_t weekdayMask; // bit 0 Sunday .. bit 6 Saturday; 127 every day
    int32_t startHour;   // 0-23
    int32_t hourStep;    // 0-23; 0 runs at the start hour only
    int32_t endHour;     // 0-23, not below the start hour
    int32_t minute;      // 0-59
    int32_t hourCount;   // hours of the range, filled by VEXAScheduleGet
    // The job's command line: the key of its crontab line.
    char command[VEXA_SCHEDULE_COMMAND_SIZE];
} VEXASCHEDULE, *PVEXASCHEDULE;

// Writes the schedule's line, then signals crond. With fAppend the line is
// added at the end (the file is created when missing); without it the line
// of the command is replaced, or added when there is none. 0 or -1.
int VEXAScheduleSet(const VEXASCHEDULE *pSchedule, int fAppend);
int VEXAScheduleSetNoHup(const VEXASCHEDULE *pSchedule, int fAppend);
// 1 with the schedule read from the command's line, 0 when there is none
// (VEXA_SCHEDULE_ERR_NOT_FOUND), -1 on error.
int VEXAScheduleGet(const char *szCommand, PVEXASCHEDULE pSchedule);
// Removes the command's line (none is no error), then signals crond. 0 or -1.
int VEXAScheduleRemove(const char *szCommand);
int VEXAScheduleRemoveNoHup(const char *szCommand);
}

#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace scheduler {

// What the command field of a command's line equals: the command without
// blanks at either end (empty: no line is the command's).
std::string_view ScheduleCommandKey(std::string_view command);

// The first line of each command in a crontab stream, read once: found[i]
// 1 with lines[i] the line of commands[i] (without its break), or 0. -1 on
// a read error.
int FindScheduleLines(FILE *in, std::span<const std::string_view> commands, std::span<std::string> lines,
                      std::span<int> found);

// The schedules of many commands with one read of "/etc/crontab" (the
// reader under VEXAScheduleGet, its batch of one): results[i] is 1 with the
// schedule of the command's first line read into a zero-filled record and
// handed to `take` with the command's index (a caller of hundreds of
// commands keeps what it needs of each), 0 when the command has no line
// (VEXA_SCHEDULE_ERR_NOT_FOUND), -1 for a refused command or line, or when
// the file cannot be read. 0 when no result is -1, else -1.
int SchedulesGet(std::span<const char *const> commands, const std::function<void(size_t, const VEXASCHEDULE &)> &take,
                 std::span<int> results);

// The first line of each command removed (a command named twice takes two
// lines; the removal under VEXAScheduleRemove, its batch of one), with one
// rewrite of "/etc/crontab" and one signal to crond. results[i] is 0 or -1;
// a failed rewrite fails every command and leaves the file as it was. 0
// when every command's line is gone, else -1.
int SchedulesRemove(std::span<const char *const> commands, std::span<int> results);
// VEXAScheduleSetNoHup(pSchedule, 1) and then VEXAScheduleRemoveNoHup
// (szCommand) as one change of "/etc/crontab": the schedule's line added
// after the last line and the command's first line taken out, in one
// rewrite, without a signal to crond. A stop leaves the old line or the new
// one, never both: a job moved to a new command is not doubled by the run
// after a stop that moves it again. 0, or -1 with the file as it was (a
// refused schedule, or a crontab that cannot be read or written).
int ScheduleMoveNoHup(const char *szCommand, const VEXASCHEDULE &schedule);

} // namespace scheduler
