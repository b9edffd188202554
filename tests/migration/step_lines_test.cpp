// The line deletion that stands in for "sed -i /pattern/d": on the same
// file, sed itself and the program leave the same bytes, owner and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "migration/step/step_int.h"

namespace {

using migration::internal::DeleteMatchingLines;
using vexasim::Appliance;

class DeleteLinesTest : public vexasim::ApplianceTest {};

TEST_F(DeleteLinesTest, TheLinesSedDeletesGoAndNothingElseChanges)
{
    const struct {
        const char *what;
        std::string text;
        const char *pattern;
    } cases[] = {
        {.what = "a dot matches any character",
         .text = "extension = apc.so\nextension = apcXso\nextension = apc_so.old\nextension = bz2.so\n",
         .pattern = "apc.so"},
        {.what = "the last line without a break is deleted",
         .text = "keep\nregister_globals = Off",
         .pattern = "register_globals"},
        {.what = "the last line without a break stays",
         .text = "register_globals = On\nkeep",
         .pattern = "register_globals"},
        {.what = "an anchor holds at each line's start",
         .text = "mysql.so\n; mysql\nextension=mysqli.so\n",
         .pattern = "^mysql"},
        {.what = "a NUL byte before the match", .text = std::string("a\0mysql\nb\n", 10), .pattern = "mysql"},
        {.what = "nothing matches, empty lines stay", .text = "\n\nx\n", .pattern = "mbstring.so"},
        {.what = "an empty file", .text = "", .pattern = "x"},
    };
    for (const auto &c : cases) {
        std::string results[2];
        for (int way = 0; way < 2; ++way) {
            Appliance::WriteFile("/etc/php.ini", c.text, 0640);
            ASSERT_EQ(0, chown("/etc/php.ini", 3, 4));
            if (way == 0) {
                ASSERT_EQ(0, app.Run({"/bin/sed", "-i", std::string("/") + c.pattern + "/d", "/etc/php.ini"}).status)
                    << c.what;
            } else {
                ASSERT_EQ(0, DeleteMatchingLines("/etc/php.ini", c.pattern)) << c.what;
            }
            struct stat st;
            ASSERT_EQ(0, stat("/etc/php.ini", &st));
            results[way] = Appliance::ReadFile("/etc/php.ini") + "|" + std::to_string(st.st_mode) + "|" +
                           std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        }
        EXPECT_EQ(results[0], results[1]) << c.what;
    }
}

TEST_F(DeleteLinesTest, AFileThatCannotBeReadOrABadExpressionFails)
{
    EXPECT_EQ(-1, DeleteMatchingLines("/etc/missing.ini", "x"));
    EXPECT_FALSE(Appliance::Exists("/etc/missing.ini"));
    Appliance::WriteFile("/etc/php.ini", "a\\(b\n");
    EXPECT_EQ(-1, DeleteMatchingLines("/etc/php.ini", "a\\(b"));
    EXPECT_EQ("a\\(b\n", Appliance::ReadFile("/etc/php.ini"));
}

} // namespace
