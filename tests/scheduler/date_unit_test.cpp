// Date arithmetic of the scheduler: normalising, comparing, the current
// date, and the next trigger time of a task. The time zone is set inside
// the test and "now" is a fixed instant put in place of the scheduler's
// clock, so nothing depends on this machine's zone or time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "scheduler/date/date_int.h"
#include "vexa/sched_date.h"
#include "vexa/sched_task.h"

namespace {

// The zones are written as POSIX rules, which carry their own offsets and changeover dates and
// need no zone database on the machine.
constexpr const char *kUtc = "UTC0";
// Central Europe: daylight saving from the last Sunday of March to the last
// Sunday of October.
constexpr const char *kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Daylight saving from the second Sunday of March to the first Sunday of November.
constexpr const char *kUsEastern = "EST5EDT,M3.2.0,M11.1.0";

// The instant that FixedClock reports. It is a global because the clock is handed over as a plain
// function, which cannot carry a value of its own.
time_t gNow;

time_t FixedClock()
{
    return gNow;
}

// Changes two things that belong to the whole process, the TZ variable and the scheduler's clock,
// and undoes both after each test.
class SchedDateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (const char *tz = std::getenv("TZ")) {
            savedTz_ = tz;
            hadTz_ = true;
        }
    }
    void TearDown() override
    {
        // Takes FixedClock out again, so that a later test cannot run on the instant left in gNow.
        scheduler::internal::ClockSet(nullptr);
        // An unset TZ and an empty one differ: unset means the system's default zone, empty means
        // UTC. The flag keeps them apart, which the saved string alone could not.
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Changing the variable is not enough; tzset makes the C library take over the restored
        // zone.
        tzset();
    }

    // Sets the zone for the C library at once. localtime_r, unlike localtime, is not required to
    // look at TZ again by itself, hence the explicit tzset.
    static void Zone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

    // The zone, and the clock at the local time "YYYY-MM-DD HH:MM" there.
    static void At(const char *tz, const char *local)
    {
        // Must come before mktime, which reads the broken-down time in the zone that is current at
        // that moment.
        Zone(tz);
        struct tm tm {};
        // A failed assertion here leaves only this helper, not the test that called it; the clock
        // would then keep its previous instant.
        ASSERT_EQ(5,
                  std::sscanf(local, "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min));
        // struct tm counts years from 1900 and months from 0, so 2013-04 becomes 113 and 3.
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        // Lets mktime find out whether daylight saving applies. With 0, 23:30 on a July evening in
        // Central Europe would be taken as standard time and become 00:30 of the next day.
        tm.tm_isdst = -1;
        gNow = mktime(&tm);
        scheduler::internal::ClockSet(FixedClock);
    }

private:
    std::string savedTz_;
    bool hadTz_ = false;
};

// Each row places the clock at a local time and expects the next run as text. The runs lie
// strictly in the future: a task due at 10:00 that is asked at 10:00 gets its following date.
TEST_F(SchedDateTest, NextTriggerTime)
{
    // The defaults describe a daily task at 10:00 in UTC whose start date has passed, so a row
    // names only what differs. Designated initialisers must follow the order of the members, which
    // matters when a member is added.
    struct Row {
        const char *name;
        const char *tz = kUtc;
        const char *now;
        // "N/A" is the expected text for a once task whose time has passed.
        const char *next;
        int32_t type = VEXA_SCHED_TYPE_DAILY;
        uint32_t startYear = 2012;
        uint32_t startMonth = 1;
        // A day the month lacks runs over into the next one: day 31 asked on April 30 gives May 1,
        // and after May 31 it gives July 1 by way of June 31. Day 0 goes the other way: from April
        // the next month is May, and May 0 is April 30.
        uint32_t startDay = 1;
        uint32_t runHour = 10;
        uint32_t runMin = 0;
        // 0 means one run a day. With runHour 8, repeatHour 4 and lastWorkHour 20 the runs are at
        // 8, 12, 16 and 20, so 13:05 leads to 16:00 and 20:01 to 08:00 of the next day. A last
        // work hour below the run hour leaves just the first run.
        uint32_t repeatHour = 0;
        uint32_t lastWorkHour = 0;
        // One character per weekday from Sunday on, "1" for a day that runs. On Wednesday,
        // 2013-04-10, "1000001" gives Saturday the 13th. The string "1" has only Sunday, hence the
        // 14th, and a string without any day ends up eight days on.
        const char *week = "1111111";
    } rows[] = {
        // 2013-04-10 is a Wednesday.
        {.name = "daily, a minute before", .now = "2013-04-10 09:59", .next = "2013-04-10 10:00"},
        {.name = "daily, at the time: tomorrow", .now = "2013-04-10 10:00", .next = "2013-04-11 10:00"},
        {.name = "daily, the minute counts", .now = "2013-04-10 10:29", .next = "2013-04-10 10:30", .runMin = 30},
        {.name = "repeated every 4 hours",
         .now = "2013-04-10 13:05",
         .next = "2013-04-10 16:00",
         .runHour = 8,
         .repeatHour = 4,
         .lastWorkHour = 20},
        {.name = "repeated, after the last run",
         .now = "2013-04-10 20:01",
         .next = "2013-04-11 08:00",
         .runHour = 8,
         .repeatHour = 4,
         .lastWorkHour = 20},
        {.name = "repeated, last work hour below the run hour",
         .now = "2013-04-10 10:30",
         .next = "2013-04-11 10:00",
         .runHour = 10,
         .repeatHour = 3,
         .lastWorkHour = 7},
        {.name = "end of month and year", .now = "2013-12-31 23:00", .next = "2014-01-01 10:00"},
        {.name = "once, today, passed",
         .now = "2013-04-10 11:00",
         .next = "N/A",
         .type = VEXA_SCHED_TYPE_ONCE,
         .startYear = 2013,
         .startMonth = 4,
         .startDay = 10},
        {.name = "once, today, later",
         .now = "2013-04-10 09:00",
         .next = "2013-04-10 10:00",
         .type = VEXA_SCHED_TYPE_ONCE,
         .startYear = 2013,
         .startMonth = 4,
         .startDay = 10},
        {.name = "once, tomorrow",
         .now = "2013-04-10 11:00",
         .next = "2013-04-11 10:00",
         .type = VEXA_SCHED_TYPE_ONCE,
         .startYear = 2013,
         .startMonth = 4,
         .startDay = 11},
        {.name = "once, in the past",
         .now = "2013-04-10 09:00",
         .next = "N/A",
         .type = VEXA_SCHED_TYPE_ONCE,
         .startYear = 2013,
         .startMonth = 4,
         .startDay = 9},
        {.name = "weekly, weekend, on a Wednesday",
         .now = "2013-04-10 09:00",
         .next = "2013-04-13 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "1000001"},
        {.name = "weekly, today is a day",
         .now = "2013-04-10 09:00",
         .next = "2013-04-10 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "0001000"},
        {.name = "weekly, today only, passed: a week on",
         .now = "2013-04-10 11:00",
         .next = "2013-04-17 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "0001000"},
        {.name = "weekly, no day: eight days on",
         .now = "2013-04-10 11:00",
         .next = "2013-04-18 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "0000000"},
        {.name = "weekly, a short week string has no later days",
         .now = "2013-04-10 11:00",
         .next = "2013-04-14 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "1"},
        {.name = "monthly, day 31 on April 30",
         .now = "2013-04-30 12:00",
         .next = "2013-05-01 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 2013,
         .startMonth = 1,
         .startDay = 31},
        {.name = "monthly, day 31 on May 31 after its time",
         .now = "2013-05-31 12:00",
         .next = "2013-07-01 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 2013,
         .startMonth = 1,
         .startDay = 31},
        {.name = "monthly, its day, later",
         .now = "2013-05-31 09:00",
         .next = "2013-05-31 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 2013,
         .startMonth = 1,
         .startDay = 31},
        {.name = "monthly, starts in the future",
         .now = "2013-04-10 09:00",
         .next = "2013-06-15 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 2013,
         .startMonth = 6,
         .startDay = 15},
        {.name = "monthly, December to January",
         .now = "2013-12-20 09:00",
         .next = "2014-01-15 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 2013,
         .startMonth = 1,
         .startDay = 15},
        {.name = "monthly, start date 0-0-0 of a default task",
         .now = "2013-04-10 09:00",
         .next = "2013-04-30 10:00",
         .type = VEXA_SCHED_TYPE_MONTHLY,
         .startYear = 0,
         .startMonth = 0,
         .startDay = 0},
        {.name = "yearly, February 29 a year on",
         .now = "2013-03-01 09:00",
         .next = "2014-03-01 10:00",
         .type = VEXA_SCHED_TYPE_YEARLY,
         .startYear = 2012,
         .startMonth = 2,
         .startDay = 29},
        {.name = "yearly, later this year",
         .now = "2013-03-01 09:00",
         .next = "2013-07-04 10:00",
         .type = VEXA_SCHED_TYPE_YEARLY,
         .startYear = 2012,
         .startMonth = 7,
         .startDay = 4},
        {.name = "yearly, later this month",
         .now = "2013-07-01 09:00",
         .next = "2013-07-04 10:00",
         .type = VEXA_SCHED_TYPE_YEARLY,
         .startYear = 2012,
         .startMonth = 7,
         .startDay = 4},
        {.name = "yearly, its day, later",
         .now = "2013-07-04 09:00",
         .next = "2013-07-04 10:00",
         .type = VEXA_SCHED_TYPE_YEARLY,
         .startYear = 2012,
         .startMonth = 7,
         .startDay = 4},
        {.name = "yearly, its day, passed",
         .now = "2013-07-04 11:00",
         .next = "2014-07-04 10:00",
         .type = VEXA_SCHED_TYPE_YEARLY,
         .startYear = 2012,
         .startMonth = 7,
         .startDay = 4},
        // A check late in the evening in summer: the next day is one day on,
        // not two, whatever the daylight saving.
        {.name = "summer time, 23:30", .tz = kCentralEurope, .now = "2024-07-15 23:30", .next = "2024-07-16 10:00"},
        {.name = "summer time, 23:30, weekly",
         .tz = kCentralEurope,
         .now = "2024-07-15 23:30",
         .next = "2024-07-16 10:00",
         .type = VEXA_SCHED_TYPE_WEEKLY,
         .week = "0011000"},
        {.name = "summer time, eastern",
         .tz = kUsEastern,
         .now = "2024-07-15 23:45",
         .next = "2024-07-16 23:00",
         .runHour = 23},
        {.name = "winter time, 23:30", .tz = kCentralEurope, .now = "2024-01-15 23:30", .next = "2024-01-16 10:00"},
        // Fields wider than their width are written whole, the others padded.
        {.name = "a once task of a year past 9999",
         .now = "2013-04-10 09:59",
         .next = "12345-03-07 07:05",
         .type = VEXA_SCHED_TYPE_ONCE,
         .startYear = 12345,
         .startMonth = 3,
         .startDay = 7,
         .runHour = 7,
         .runMin = 5},
        {.name = "the night daylight saving starts",
         .tz = kCentralEurope,
         .now = "2024-03-30 23:30",
         .next = "2024-03-31 02:30",
         .runHour = 2,
         .runMin = 30},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Has to run before the query, since the result depends on both the zone and the clock.
        At(r.tz, r.now);
        // Zeroed, so that after a short week string the rest of the field is NUL and not stray
        // characters that could look like days.
        VEXA_SCHED_TASK task{};
        task.id = 3;
        task.type = r.type;
        task.startYear = r.startYear;
        task.startMonth = r.startMonth;
        task.startDay = r.startDay;
        task.runHour = r.runHour;
        task.runMin = r.runMin;
        task.repeatHour = r.repeatHour;
        task.lastWorkHour = r.lastWorkHour;
        std::snprintf(task.week, sizeof(task.week), "%s", r.week);
        // The function returns only success or failure; the date goes into the task itself. "N/A"
        // counts as success too.
        ASSERT_EQ(0, VEXASchedTaskNextTriggerTimeGet(&task));
        EXPECT_STREQ(r.next, task.nextTriggerTime);
    }
}

TEST_F(SchedDateTest, NowIsTheLocalTimeOfTheZone)
{
    // 2024-07-15 21:30 UTC, a Monday.
    gNow = 1721079000;
    // The instant stays the same for all the zones below, so the different results come from the
    // zone alone.
    scheduler::internal::ClockSet(FixedClock);
    // The fields are year, month, day, weekday with Sunday as 0, hour and minute. 21:30 UTC is
    // 23:30 at two hours ahead in Central Europe and 17:30 at four behind in the eastern zone.
    // Twelve hours ahead it is already 09:30 on Tuesday the 16th, so day and weekday have to move
    // along with the hour.
    struct Case {
        const char *tz;
        VEXA_SCHED_DATE now;
    } cases[] = {
        {kUtc, {2024, 7, 15, 1, 21, 30}},
        {kCentralEurope, {2024, 7, 15, 1, 23, 30}},
        {kUsEastern, {2024, 7, 15, 1, 17, 30}},
        {"NZST-12NZDT,M9.5.0,M4.1.0/3", {2024, 7, 16, 2, 9, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tz);
        Zone(c.tz);
        VEXA_SCHED_DATE now{};
        ASSERT_EQ(0, VEXASchedDateNow(&now));
        // Compares the whole structure at once, weekday included; the text after it is there
        // because a failed memcmp does not say which field differs.
        EXPECT_EQ(0, std::memcmp(&c.now, &now, sizeof(now))) << now.year << "-" << now.month << "-" << now.day << " wd "
                                                             << now.weekday << " " << now.hour << ":" << now.minute;
    }
}

// Normalising carries days and months that run over or under and works out the weekday, while the
// hour and minute come back as given.
TEST_F(SchedDateTest, NormaliseOnTheCalendar)
{
    // The weekday of the input is ignored: February 29, 2024 goes in as 6 and comes out as 4, a
    // Thursday. On 2024-03-31 the Central European clock jumps from 2:00 to 3:00, yet 2:30 must
    // stay 2:30. A round trip through mktime in the local zone would move it, so the calculation
    // may not depend on daylight saving.
    struct Case {
        const char *name;
        const char *tz;
        VEXA_SCHED_DATE in;
        VEXA_SCHED_DATE out;
    } cases[] = {
        {"January 32", kUtc, {2013, 1, 32, 0, 8, 0}, {2013, 2, 1, 5, 8, 0}},
        {"April 31", kUtc, {2013, 4, 31, 0, 0, 0}, {2013, 5, 1, 3, 0, 0}},
        {"February 29 of a common year", kUtc, {2014, 2, 29, 0, 0, 0}, {2014, 3, 1, 6, 0, 0}},
        {"February 29 of a leap year", kUtc, {2024, 2, 29, 6, 0, 0}, {2024, 2, 29, 4, 0, 0}},
        {"month 13", kUtc, {2013, 13, 1, 0, 0, 0}, {2014, 1, 1, 3, 0, 0}},
        {"day 0", kUtc, {2013, 5, 0, 0, 0, 0}, {2013, 4, 30, 2, 0, 0}},
        {"summer evening stays on its day", kCentralEurope, {2024, 7, 16, 0, 23, 30}, {2024, 7, 16, 2, 23, 30}},
        {"hour missing on the local clock", kCentralEurope, {2024, 3, 31, 0, 2, 30}, {2024, 3, 31, 0, 2, 30}},
        {"autumn hour twice on the local clock", kCentralEurope, {2024, 10, 27, 0, 2, 30}, {2024, 10, 27, 0, 2, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Zone(c.tz);
        // A copy, because the function changes the date in place and the case is const.
        VEXA_SCHED_DATE date = c.in;
        ASSERT_EQ(0, VEXASchedDateNormalize(&date));
        EXPECT_EQ(0, std::memcmp(&c.out, &date, sizeof(date)))
            << date.year << "-" << date.month << "-" << date.day << " wd " << date.weekday << " " << date.hour << ":"
            << date.minute;
    }
}

// Year, month and day decide, in that order: May 1 is later than April 30 although its day is
// smaller. Hour and minute do not count, so 23:59 and 0:00 of one day are equal.
TEST_F(SchedDateTest, CompareByDateAlone)
{
    struct Case {
        VEXA_SCHED_DATE a;
        VEXA_SCHED_DATE b;
        int order;
    } cases[] = {
        {{2013, 4, 10, 3, 23, 59}, {2013, 4, 10, 3, 0, 0}, 0},
        {{2013, 4, 10, 0, 0, 0}, {2013, 4, 11, 0, 0, 0}, -1},
        {{2013, 5, 1, 0, 0, 0}, {2013, 4, 30, 0, 0, 0}, 1},
        {{2012, 12, 31, 0, 0, 0}, {2013, 1, 1, 0, 0, 0}, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.order, VEXASchedDateCompare(&c.a, &c.b));
        // Swapping the arguments must turn the sign, which catches a comparison that is right in
        // one direction only.
        EXPECT_EQ(-c.order, VEXASchedDateCompare(&c.b, &c.a));
    }
}

// Repeated seeding would restart the sequence, and callers that seed at short intervals could draw
// the same numbers again.
TEST_F(SchedDateTest, TheRandomGeneratorIsSeededOnce)
{
    // Uses up the one real seeding, if no earlier call in this process has done so, so that the
    // call below is certain to be a later one.
    VEXASchedRandomSeed();
    // A later call leaves the sequence alone: drawing after it goes on from
    // the seed set here.
    std::srand(42);
    // The first number after seed 42. srand with the same seed repeats the sequence, so this is
    // the number expected again at the end.
    const int first = std::rand();
    std::srand(42);
    // If this call seeded again, the next number would come from its own seed and not from 42.
    VEXASchedRandomSeed();
    EXPECT_EQ(first, std::rand());
}

} // namespace
