// Date and time texts of the scheduler, and the dates it cannot work with.
#include <string>

#include "appliance_test.h"
#include "vexa/sched_date.h"
#include "vlibc/error_state.h"

namespace {

using SchedDateTextTest = vexasim::ApplianceTest;

// The parser checks the form, not the calendar: four digits of year, one or two of month, then the
// day, with slashes between and nothing after. Day 123 therefore passes.
TEST_F(SchedDateTextTest, DateTexts)
{
    struct Case {
        const char *text;
        bool ok;
        uint32_t year = 0, month = 0, day = 0;
    } cases[] = {
        {"2013/1/5", true, 2013, 1, 5},
        {"2013/12/31", true, 2013, 12, 31},
        {"2013/01/05", true, 2013, 1, 5},
        {"2013/1/123", true, 2013, 1, 123},
        {"13/1/5", false},
        {"2013-1-5", false},
        {"2013/1/", false},
        {"2013//15", false},
        {"2013/123/1", false},
        {"2013/1/1/", false},
        {"2013/1/5 ", false},
        {"20130/1/5", false},
        {"2013/1/5x", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The nines show what the parser wrote: the time after a success, and the year after a
        // failure, must still be 9.
        VEXA_SCHED_DATE date{9, 9, 9, 9, 9, 9};
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        const int ret = VEXASchedDateParse(c.text, &date);
        if (c.ok) {
            ASSERT_EQ(0, ret);
            EXPECT_EQ(c.year, date.year);
            EXPECT_EQ(c.month, date.month);
            EXPECT_EQ(c.day, date.day);
            EXPECT_EQ(9u, date.hour) << "the time is not touched";
        } else {
            EXPECT_EQ(-1, ret);
            EXPECT_EQ(VEXA_SCHED_DATE_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
            // The refused text appears between brackets, so an empty text or a trailing blank can
            // be seen in the log.
            EXPECT_TRUE(app.Logged(std::string("Bad date format: [") + c.text + "]"));
            EXPECT_EQ(9u, date.year);
        }
    }
}

// Values are not limited here either: "7:555" gives minute 555. Three digits of minute pass after
// a one-digit hour but not after a two-digit one, as "12:345" shows.
TEST_F(SchedDateTextTest, TimeTexts)
{
    struct Case {
        const char *text;
        bool ok;
        uint32_t hour = 0, minute = 0;
    } cases[] = {
        {"7:5", true, 7, 5}, {"23:59", true, 23, 59}, {"07:05", true, 7, 5}, {"7:555", true, 7, 555},
        {"123:4", false},    {"7:", false},           {":55", false},        {"7::5", false},
        {"12:345", false},   {"1a:00", false},        {"7-05", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VEXA_SCHED_DATE date{9, 9, 9, 9, 9, 9};
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        const int ret = VEXASchedTimeParse(c.text, &date);
        if (c.ok) {
            ASSERT_EQ(0, ret);
            EXPECT_EQ(c.hour, date.hour);
            EXPECT_EQ(c.minute, date.minute);
            EXPECT_EQ(9u, date.day) << "the date is not touched";
        } else {
            EXPECT_EQ(-1, ret);
            EXPECT_EQ(VEXA_SCHED_DATE_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
            EXPECT_TRUE(app.Logged(std::string("Bad time format: [") + c.text + "]"));
        }
    }
}

TEST_F(SchedDateTextTest, DatesBeyondTheCalendarAreRefused)
{
    // The largest 32-bit value. Less 1900 it is 4294965395, more than the int tm_year of a struct
    // tm can hold.
    VEXA_SCHED_DATE date{4294967295u, 1, 1, 0, 0, 0};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXASchedDateNormalize(&date));
    EXPECT_EQ(VEXA_SCHED_DATE_ERR_TIME, VLIBCErrorCodeGet());
    EXPECT_EQ(4294967295u, date.year) << "left as it was";

    // The log quotes the failed condition as the preprocessor left it, so the null pointer reads
    // differently in the two messages below.
    EXPECT_EQ(-1, VEXASchedDateParse(nullptr, &date));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szDateOrg)=[0]"));
    EXPECT_EQ(-1, VEXASchedTimeParse("1:00", nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != pDate)=[0]"));
    // -1 is also the regular answer for an earlier date, so only the error code tells a null
    // argument from a comparison.
    EXPECT_EQ(-1, VEXASchedDateCompare(nullptr, &date));
    EXPECT_EQ(VEXA_SCHED_DATE_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

} // namespace
