// Dates of the scheduler: the current local date, calendar normalisation,
// comparing dates, reading date and time texts; and the seeding of the
// random generator from the clock.
#pragma once

#include <stdint.h>

// Error codes of the date family.
enum : int {
    VEXA_SCHED_DATE_ERR_BAD_ARGUMENT = 0x0D00,
    VEXA_SCHED_DATE_ERR_TIME = 0x2A00,       // the clock or a conversion of it failed
    VEXA_SCHED_DATE_ERR_BAD_FORMAT = 0x4000, // a date or time text that does not parse
};

extern "C" {

typedef struct _tag_VEXA_SCHED_DATE {
    uint32_t year;    // four digits
    uint32_t month;   // 1-12
    uint32_t day;     // 1-31
    uint32_t weekday; // 0 Sunday .. 6 Saturday
    uint32_t hour;    // 0-23
    uint32_t minute;  // 0-59
} VEXA_SCHED_DATE;

// The current local date and time: 0 or -1.
int VEXASchedDateNow(VEXA_SCHED_DATE *pDate);
// Brings day, month and year into range on the calendar ("January 32" is
// February 1) and recomputes the weekday; hour and minute stay. 0 or -1.
int VEXASchedDateNormalize(VEXA_SCHED_DATE *pDate);
// -1, 0 or 1 by year, month and day; -1 also for a NULL date.
int VEXASchedDateCompare(const VEXA_SCHED_DATE *pDate1, const VEXA_SCHED_DATE *pDate2);
// "year/month/day" with a four-digit year into year, month and day: 0 or -1.
int VEXASchedDateParse(const char *szDateOrg, VEXA_SCHED_DATE *pDate);
// "hour:minute" into hour and minute: 0 or -1.
int VEXASchedTimeParse(const char *szTimeOrg, VEXA_SCHED_DATE *pDate);

// Seeds the random generator with the time and the process id, once per
// process.
void VEXASchedRandomSeed(void);
}
