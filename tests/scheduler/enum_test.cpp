// Enumerations and the week strings of tasks as day names and back.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/sched_enum.h"
#include "vlibc/error_state.h"

namespace {

using EnumTest = vexasim::ApplianceTest;

// Value 1 stands under two names, so a lookup by value has to settle for one row, while both names
// lead back to 1. The row with the null name ends the table; its -1 is also what a failed lookup
// by name returns.
const VEXA_SCHED_ENUM kColours[] = {{0, "red"}, {1, "green"}, {7, "blue"}, {1, "again"}, {-1, nullptr}};
// The index of a name is the position of its day in a week string, Sunday first.
const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

TEST_F(EnumTest, NamesAndValues)
{
    EXPECT_STREQ("blue", VEXASchedEnumNameGet(kColours, 7));
    EXPECT_STREQ("green", VEXASchedEnumNameGet(kColours, 1)) << "the first row of the value";
    EXPECT_EQ(1, VEXASchedEnumValueGet(kColours, "green"));
    EXPECT_EQ(1, VEXASchedEnumValueGet(kColours, "again"));
    EXPECT_EQ(0, VEXASchedEnumValueGet(kColours, "red"));

    // The error code is reset before a failing lookup, so that the code read afterwards must come
    // from that call and not from an earlier one.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VEXASchedEnumNameGet(kColours, 3));
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VEXASchedEnumNameGet(kColours, -1)) << "the end row is no value";
    // The end row's name is itself null, so the returned pointer alone would not tell a match on
    // that row from a failed search; the error code does.
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXASchedEnumValueGet(kColours, "Red"));
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_NOT_FOUND, VLIBCErrorCodeGet());

    EXPECT_EQ(nullptr, VEXASchedEnumNameGet(nullptr, 0));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != enum_list)=[0]"));
    EXPECT_EQ(-1, VEXASchedEnumValueGet(kColours, nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szName)=[0]"));
    // The last code checked was "not found" and no reset follows it, so this value must come from
    // the calls with a null argument.
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(EnumTest, WeekToNames)
{
    struct Case {
        const char *name;
        const char *week;
        int count;
        const char *names; // nullptr: refused
    } cases[] = {
        {.name = "Monday, Wednesday, Friday", .week = "0101010", .count = 7, .names = "Mon,Wed,Fri"},
        {.name = "weekend", .week = "1000001", .count = 7, .names = "Sun,Sat"},
        {.name = "no day", .week = "0000000", .count = 7, .names = ""},
        {.name = "any character but 0 is a day", .week = "x0y0000", .count = 7, .names = "Sun,Tue"},
        {.name = "characters beyond count are not looked at", .week = "00000001", .count = 7, .names = ""},
        {.name = "fewer days asked", .week = "11", .count = 2, .names = "Sun,Mon"},
        {.name = "week string shorter than count", .week = "111", .count = 7, .names = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *got = VEXASchedWeekToNames(c.week, kDays, c.count);
        if (c.names) {
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ(c.names, got);
        } else {
            EXPECT_EQ(nullptr, got);
        }
    }

    // Names too long for the text buffer are refused, not cut.
    const std::string longName(700, 'd');
    // The seven pointers share the buffer of longName, which stays unchanged to the end of the
    // test. Seven names and six commas make 4906 characters.
    const char *const longNames[] = {longName.c_str(), longName.c_str(), longName.c_str(), longName.c_str(),
                                     longName.c_str(), longName.c_str(), longName.c_str()};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VEXASchedWeekToNames("1111111", longNames, 7));
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    const char *five = VEXASchedWeekToNames("1111100", longNames, 7);
    // Stops the test on null, since building a std::string from a null pointer below would be
    // undefined.
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(5 * 700 + 4u, std::string(five).size());
}

TEST_F(EnumTest, NamesToWeek)
{
    // An item must match a whole name, blanks included: in "Monday, Sun" neither "Monday" nor "
    // Sun" is a day. With count 3, "Tue,Mon" sets positions 2 and 1, giving "011".
    struct Case {
        const char *name;
        const char *text;
        int count;
        const char *week; // nullptr: refused
    } cases[] = {
        {.name = "case is ignored", .text = "Mon,wed,FRI", .count = 7, .week = "0101010"},
        {.name = "empty items are kept and match nothing", .text = "Mon,,Sat", .count = 7, .week = "0100001"},
        {.name = "empty text", .text = "", .count = 7, .week = "0000000"},
        {.name = "unknown names", .text = "Monday, Sun", .count = 7, .week = "0000000"},
        {.name = "fewer days", .text = "Tue,Mon", .count = 3, .week = "011"},
        {.name = "count 0", .text = "Mon", .count = 0, .week = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *got = VEXASchedNamesToWeek(kDays, c.text, c.count);
        if (c.week) {
            ASSERT_NE(nullptr, got);
            EXPECT_STREQ(c.week, got);
        } else {
            EXPECT_EQ(nullptr, got);
        }
    }

    // One character a day must fit the buffer with its NUL.
    std::vector<std::string> many(VEXA_SCHED_WEEK_TEXT_SIZE);
    // The pointers stay valid because many has its full size from the start and each string is
    // assigned before its pointer is taken.
    std::vector<const char *> names;
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = "d" + std::to_string(i);
        names.push_back(many[i].c_str());
    }
    // The last day asked has index VEXA_SCHED_WEEK_TEXT_SIZE - 2. The literal "d4094" names that
    // day for a size of 4096, so it must change along with the constant.
    const char *fits = VEXASchedNamesToWeek(names.data(), "d4094", VEXA_SCHED_WEEK_TEXT_SIZE - 1);
    ASSERT_NE(nullptr, fits);
    EXPECT_EQ(std::string(VEXA_SCHED_WEEK_TEXT_SIZE - 2, '0') + "1", fits);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VEXASchedNamesToWeek(names.data(), "d1", VEXA_SCHED_WEEK_TEXT_SIZE));
    EXPECT_EQ(VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
}

} // namespace
