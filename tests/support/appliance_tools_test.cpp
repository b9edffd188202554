// The standard tools of the simulated appliance answer as the appliance's
// own do.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "appliance_test.h"
#include "vexasim.h"

namespace {

using vexasim::Appliance;
using ApplianceToolsTest = vexasim::ApplianceTest;

// The printed field is the exact standard output, final newline included; an empty string means
// that nothing at all is printed. The name only labels a failure.
struct KeyCase {
    const char *name;
    const char *file;
    const char *key;
    const char *printed;
};

TEST_F(ApplianceToolsTest, GetKeyValuePrintsTheValueWithoutQuotes)
{
    // Lines are split at the first equals sign, so k="a=b" gives a=b, and the whole key must
    // match, so supportraid does not find supportraid_x.
    const KeyCase cases[] = {
        {"quoted", "supportraid=\"yes\"\n", "supportraid", "yes\n"},
        {"bare", "maxdisks=4\n", "maxdisks", "4\n"},
        {"blanks around", "  maxdisks = \"12\"  \n", "maxdisks", "12\n"},
        {"first of two", "k=\"a\"\nk=\"b\"\n", "k", "a\n"},
        {"value with equals", "k=\"a=b\"\n", "k", "a=b\n"},
        {"no final newline", "a=1\nk=\"v\"", "k", "v\n"},
        {"absent", "supportraidgroup=\"yes\"\n", "supportraid", ""},
        {"commented out", "#supportraid=\"yes\"\n;supportraid=\"yes\"\n", "supportraid", ""},
        {"key is a prefix", "supportraid_x=\"yes\"\n", "supportraid", ""},
    };
    for (const KeyCase &c : cases) {
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.file);
        const vexasim::RunResult r = app.Run({"/bin/get_key_value", "/etc.defaults/vexainfo.conf", c.key});
        EXPECT_EQ(c.printed, r.out) << c.name;
    }
    // The script leaves before it starts awk when the file is not readable, so the output is
    // empty.
    EXPECT_EQ("", app.Run({"/bin/get_key_value", "/etc/missing.conf", "k"}).out);
}

TEST_F(ApplianceToolsTest, ProcessListerTakesTheAppliancesOptionsAndListsPidsFirst)
{
    Appliance::InstallProcessLister();
    // The process table is the whole machine's: an argument no other
    // process has.
    const std::string seconds = "31." + std::to_string(getpid());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // With pid 4242 the argument is "31.4242", a sleep of just over 31 seconds. If exec fails,
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process.
    if (child == 0) {
        execl("/bin/sleep", "sleep", seconds.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The child is listed once it has become "sleep".
    std::string listing;
    bool found = false;
    // Up to 50 tries with 20 ms pauses wait about a second plus the lister's own run time, well
    // within the child's sleep.
    for (int i = 0; i < 50 && !found; ++i) {
        listing = app.Run({"/bin/ps", "-Iwww"}).out;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            int pid = 0;
            char rest[64] = "";
            // The skipped column is not counted, so a full match returns 2, and a line that does
            // not start with a number fails. The width 63 leaves room for the terminator in rest.
            if (std::sscanf(line.c_str(), "%d %*s %63[^\n]", &pid, rest) == 2 && pid == child) {
                found = std::string(rest) == "sleep " + seconds;
            }
        }
        if (!found) {
            usleep(20000);
        }
    }
    // Killing and reaping come before the check, so the child is gone whatever the result.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(found) << listing;
    EXPECT_EQ(0, app.Run({"/bin/ps", "-I"}).status);
}

} // namespace
