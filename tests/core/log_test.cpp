// The shared log-line helpers, as every library uses them.
#include <cstdio>
#include <regex>
#include <string>

#include "appliance_test.h"
#include "vlibc/log.h"

namespace {

// Checks the text and error state the log macros leave: TakesAPath gives the argument check a
// function to return from, and the lines the fixture recorded are matched against whole-line
// patterns. Logging line numbers are matched as digits only, so moving a call breaks nothing.
int TakesAPath(const char *szFilePath)
{
    VLIBC_CHECK_ARG(((void *)0) != szFilePath, -1);
    return 0;
}

using LogHelpersTest = vexasim::ApplianceTest;

TEST_F(LogHelpersTest, ArgumentCheckLogsTheConditionAndRecordsBadArgument)
{
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(0, TakesAPath("/x"));
    EXPECT_EQ(0, VLIBCErrorCodeGet());
    // Has to come before the failing call, which logs these words.
    EXPECT_FALSE(app.Logged("Invaild Argument"));

    EXPECT_EQ(-1, TakesAPath(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_STREQ("log_test.cpp", VLIBCErrorFileGet());

    // The message repeats the condition's source text and its value, 0 for false.
    const std::regex expected(R"(^log_test\.cpp:[0-9]+ Invaild Argument \(\(\(void \*\)0\) != szFilePath\)=\[0\]$)");
    bool found = false;
    for (const vexasim::LogLine &line : app.LogLines()) {
        found = found || std::regex_match(line.message, expected);
    }
    EXPECT_TRUE(found);
}

TEST_F(LogHelpersTest, LinePrefixesAndErrorSuffix)
{
    VLIBCErrorSet(VLIBC_ERR_WRITE, "file_set_key_value.cpp", 88);
    VLIBC_LOG("fail to write %s " VLIBC_ERR_SUFFIX, "/etc/x.conf", VLIBC_ERR_ARGS);
    VLIBC_LOG_FN("fail to erase %d", 5);
    // Setting only a code must drop the place recorded before, so the third line ends in (null):0
    // and not in file_set_key_value.cpp:88.
    VLIBCErrorCodeSet(VLIBC_ERR_NOT_FOUND);
    VLIBC_LOG("not found " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);

    const std::vector<vexasim::LogLine> lines = app.LogLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_TRUE(std::regex_match(
        lines[0].message,
        std::regex(R"(^log_test\.cpp:[0-9]+ fail to write /etc/x\.conf \[0x0B00 file_set_key_value\.cpp:88\]$)")))
        << lines[0].message;
    EXPECT_TRUE(std::regex_match(lines[1].message, std::regex(R"(^TestBody\([0-9]+\): fail to erase 5$)")))
        << lines[1].message;
    EXPECT_TRUE(
        std::regex_match(lines[2].message, std::regex(R"(^log_test\.cpp:[0-9]+ not found \[0x2000 \(null\):0\]$)")))
        << lines[2].message;
    EXPECT_EQ(LOG_ERR | LOG_USER, lines[0].priority);
}

} // namespace
