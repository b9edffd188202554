// The upstart status line and the names that may reach the init tool: what
// needs no appliance.
#include <string>

#include <gtest/gtest.h>

#include "services/servicecfg/servicecfg_int.h"
#include "services/servicectl/servicectl_int.h"

namespace {

using services::internal::ServicectlStatusParse;

// Feeds literal lines to the parser: the goal is the word before the slash, the state the word
// after it, and what follows a comma is ignored.
TEST(ServicectlStatusLineTest, GoalAndState)
{
    // Leading blanks, a tab after the name and an instance in parentheses, as in "web (tty1)
    // start/running", do not disturb the result. An empty state, a missing slash or a goal other
    // than start and stop makes the whole line fail.
    struct Case {
        const char *line = {};
        bool ok = {};
        int goal = {};
        int state = {};
    } cases[] = {
        {.line = "web start/running, process 1234",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_RUNNING},
        {.line = "web stop/waiting",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .state = VEXA_SERVICECTL_STATE_WAITING},
        {.line = "web start/starting",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_STARTING},
        {.line = "web start/pre-start, process 12",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_PRE_START},
        {.line = "web start/post-start, (post-start) process 9",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_POST_START},
        {.line = "web stop/pre-stop, process 9",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .state = VEXA_SERVICECTL_STATE_PRE_STOP},
        {.line = "web stop/post-stop",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .state = VEXA_SERVICECTL_STATE_POST_STOP},
        {.line = "web stop/killed, process 9",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .state = VEXA_SERVICECTL_STATE_KILLED},
        {.line = "web start/spawned",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_SPAWNED},
        {.line = "web stop/stopping",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_STOP,
         .state = VEXA_SERVICECTL_STATE_STOPPING},
        {.line = "  web\tstart/running",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_RUNNING},
        {.line = "web (tty1) start/running, process 7",
         .ok = true,
         .goal = VEXA_SERVICECTL_GOAL_START,
         .state = VEXA_SERVICECTL_STATE_RUNNING},
        {.line = "web start/foo", .ok = false},
        {.line = "web start/", .ok = false},
        {.line = "web running", .ok = false},
        {.line = "initctl: Unknown job: web", .ok = false},
        {.line = "", .ok = false},
        {.line = "web restart/running", .ok = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Marks outputs that were never written, which the failing lines rely on below.
        int goal = -7;
        int state = -7;
        EXPECT_EQ(c.ok ? 0 : -1, ServicectlStatusParse(c.line, &goal, &state));
        // A failed parse leaves both outputs alone, even when half of the line was good: "web
        // start/foo" has a valid goal, yet goal must still be -7. So neither may be stored before
        // both words are known.
        EXPECT_EQ(c.ok ? c.goal : -7, goal);
        EXPECT_EQ(c.ok ? c.state : -7, state);
    }
}

// This check stands between names read from elsewhere and both the paths built from them and the
// tool's command line.
TEST(ServicectlJobNameTest, NamesThatCouldLeaveTheirFolderOrBeOptions)
{
    // Refused are a slash, two dots in a row, a leading dash, and an empty or null name. The dots
    // count even inside a word, so "a..b" is refused although it could not leave a folder, while
    // "a.b" passes. A dash further in, as in "php-fpm", is fine.
    struct Case {
        const char *name = {};
        bool safe = {};
    } cases[] = {
        {.name = "web", .safe = true},       {.name = "php-fpm", .safe = true},
        {.name = "a.b", .safe = true},       {.name = "../etc/passwd", .safe = false},
        {.name = "..", .safe = false},       {.name = "a..b", .safe = false},
        {.name = "sub/job", .safe = false},  {.name = "/abs", .safe = false},
        {.name = "--system", .safe = false}, {.name = "", .safe = false},
        {.name = nullptr, .safe = false},
    };
    // The null name goes through the same call as the others, so the check has to test for it
    // before reading a character.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.safe, services::internal::ServiceNameIsSafe(c.name));
    }
}

} // namespace
