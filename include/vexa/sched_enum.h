// Enumerations of the scheduler (a value and its name) and the week strings
// of tasks turned into day names and back.
#pragma once

#include <stdint.h>

// Size of the buffer the week functions return, its NUL included.
enum : int { VEXA_SCHED_WEEK_TEXT_SIZE = 4096 };

// Error codes of the enumeration family.
enum : int {
    VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL = 0x0100, // the result does not fit its buffer
    VEXA_SCHED_ENUM_ERR_BAD_ARGUMENT = 0x0D00,
    VEXA_SCHED_ENUM_ERR_NOT_FOUND = 0x2000, // no row of that value or name
};

extern "C" {

// One row of an enumeration list; a list ends with {-1, NULL}.
typedef struct _tag_VEXA_SCHED_ENUM {
    int32_t value;
    const char *name;
} VEXA_SCHED_ENUM;

// The name of the value, or NULL (VEXA_SCHED_ENUM_ERR_NOT_FOUND when the list has no such value).
const char *VEXASchedEnumNameGet(const VEXA_SCHED_ENUM *enum_list, int value);
// The value of the first row whose name equals szName exactly, or -1
// (VEXA_SCHED_ENUM_ERR_NOT_FOUND when no row has it).
int VEXASchedEnumValueGet(const VEXA_SCHED_ENUM *enum_list, const char *szName);

// The names of the days set among the first count characters of the week
// string (a character other than '0' sets its day), joined by ",". The
// text lives in a buffer of the process, overwritten by the next call;
// NULL for a week string shorter than count or a text that would not fit
// (VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL).
const char *VEXASchedWeekToNames(const char *szWeek, const char *const *names, int count);
// The week string of count characters of a comma-separated list of day
// names: '1' for each names[i] that the list holds (ignoring case), else
// '0'. A buffer of the process as above; NULL for a count of 0 or one that
// does not fit.
const char *VEXASchedNamesToWeek(const char *const *names, const char *szText, int count);
}
