// Dotted version texts compared, as the analysis orders releases.
#include <gtest/gtest.h>

#include <string>

#include "updt/analysis.h"

namespace {

// Checks the comparison of dotted version texts, part by part, giving 1, 0 or -1. Numbers compare
// by value, so 1.10 is above 1.9. A further part makes a text newer, as 4.3.0 over 4.3, except for
// "rc", which puts 4.3.rc below 4.3.
TEST(VersionStrCompareTest, Order)
{
    struct Case {
        const char *a;
        const char *b;
        int result;
    } cases[] = {
        {"4.3", "4.3.rc", 1},
        {"4.3.rc", "4.3", -1},
        {"1.10", "1.9", 1},
        {"2.beta", "2.alpha", 1},
        {"2.alpha", "2.beta", -1},
        {"2.RC", "2.beta", 1},
        {"4.3", "4.3.1", -1},
        {"4.3.0", "4.3", 1},
        {"4.3.x", "4.3", 1},
        {"4.3.2", "4.3.2", 0},
        {"4.3.2", "4.3.10", -1},
        {"5", "4.9.9", 1},
        {"", "1", -1},
        {"1", "", 1},
        {"", "", 0},
        // Texts are compared whole, however long.
        {"6.2.4.25556.1.1.1.1.1.1.1.1.1.1.2", "6.2.4.25556.1.1.1.1.1.1.1.1.1.1.1", 1},
        {"4.99999999999", "4.1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(c.result, UPDTVersionStrCompare(c.a, c.b));
    }
    // A null text on either side gives 0, the same as equal texts.
    EXPECT_EQ(0, UPDTVersionStrCompare(nullptr, "1"));
    EXPECT_EQ(0, UPDTVersionStrCompare("1", nullptr));
}

} // namespace
