// The line deletion that stands in for "sed -i /pattern/d": on the same
// file, sed itself and the program leave the same bytes, owner and mode.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "migration/step/step_int.h"

namespace {

using migration::internal::DeleteMatchingLines;
using vexasim::Appliance;

// Each case of the first test runs sed and then DeleteMatchingLines on a freshly written
// /etc/php.ini and compares what the two leave, so sed sets the expectation and the table holds no
// expected text. The second test covers calls that must return -1 and leave the disk as it was.
class DeleteLinesTest : public vexasim::ApplianceTest {};

TEST_F(DeleteLinesTest, TheLinesSedDeletesGoAndNothingElseChanges)
{
    const struct {
        const char *what;
        // A std::string, because one case holds a NUL byte: its length is given as 10 (a, NUL,
        // mysql, break, b, break), where a plain C string would end after the a.
        std::string text;
        const char *pattern;
        // Stays null in the cases with a single expression.
        const char *second = nullptr;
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
        {.what = "a line of either expression goes, once for both",
         .text = "extension = apc.so\nextension = gd.so\n; mysql and apc.so\nextension = mysql.so\nextension = zip.so",
         .pattern = "apc.so",
         .second = "^extension = mysql"},
        {.what = "the second expression alone matches the last line",
         .text = "a\nb\nmbstring.so",
         .pattern = "intl.so",
         .second = "mbstring.so"},
    };
    for (const auto &c : cases) {
        std::string results[2];
        // Way 0 is sed and way 1 the function; the file is written anew for both, or the second
        // would find the lines already gone.
        for (int way = 0; way < 2; ++way) {
            Appliance::WriteFile("/etc/php.ini", c.text, 0640);
            // Ids other than root's, so a rewrite into a new file that forgets to hand them over
            // shows up in the result.
            ASSERT_EQ(0, chown("/etc/php.ini", 3, 4));
            if (way == 0) {
                std::vector<std::string> sed = {"/bin/sed", "-i", "-e", std::string("/") + c.pattern + "/d"};
                if (c.second) {
                    sed.insert(sed.end(), {"-e", std::string("/") + c.second + "/d"});
                }
                sed.push_back("/etc/php.ini");
                ASSERT_EQ(0, app.Run(sed).status) << c.what;
            } else {
                const int deleted = c.second ? DeleteMatchingLines("/etc/php.ini", {c.pattern, c.second})
                                             : DeleteMatchingLines("/etc/php.ini", {c.pattern});
                ASSERT_EQ(0, deleted) << c.what;
            }
            struct stat st;
            ASSERT_EQ(0, stat("/etc/php.ini", &st));
            // One string carries all that must agree: after the text, a regular file of mode 0640
            // owned by 3:4 adds "|33184|3:4".
            results[way] = Appliance::ReadFile("/etc/php.ini") + "|" + std::to_string(st.st_mode) + "|" +
                           std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
        }
        EXPECT_EQ(results[0], results[1]) << c.what;
    }
}

TEST_F(DeleteLinesTest, AFileThatCannotBeReadOrABadExpressionFails)
{
    EXPECT_EQ(-1, DeleteMatchingLines("/etc/missing.ini", {"x"}));
    EXPECT_FALSE(Appliance::Exists("/etc/missing.ini"));
    Appliance::WriteFile("/etc/php.ini", "a\\(b\nx\n");
    // The expression is a\(b, a group that is opened and never closed. The file holds the same
    // characters, so a fallback to plain text search would delete the first line and be noticed.
    EXPECT_EQ(-1, DeleteMatchingLines("/etc/php.ini", {"a\\(b"}));
    // A bad second expression leaves the lines of the first in place too.
    EXPECT_EQ(-1, DeleteMatchingLines("/etc/php.ini", {"x", "a\\(b"}));
    EXPECT_EQ("a\\(b\nx\n", Appliance::ReadFile("/etc/php.ini"));
}

} // namespace
