// The crontab lines of many commands read and removed at once: the results,
// the schedules read and the bytes left, with one read, one rewrite and one
// signal to crond.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "crond_fixture.h"
#include "tests/core/file_fixture.h"
#include "vexa/crontab.h"
#include "vlibc/error_state.h"

namespace {

using schedtest::Crond;
using vexasim::Appliance;
using CrontabBatchTest = vexasim::ApplianceTest;

// Each test writes or unlinks this file itself before the call under test, and some do so again
// between cases, so no test depends on the bytes or the mode another left.
constexpr const char *kCrontab = "/etc/crontab";

// The near misses matter as much as the matches: a commented-out line, a longer command that
// begins with /bin/job, a line split by spaces that ends in blanks and CRLF, and a last line
// without a break. /bin/job has two real lines, 02:30 and 04:45, so a test can tell the first from
// the second. The tests below expect results by position, so a line added here changes their
// expectations.
const std::string kFile = "SHELL=/bin/sh\n"
                          "# 0\t1\t*\t*\t*\troot\t/bin/job\n"
                          "0\t1\t*\t*\t*\troot\t/bin/job --all\n"
                          "30\t2\t*\t*\t1,5\troot\t/bin/job\n"
                          "15 8-20/4 * * * root   /usr/vexa/bin/vexalocalbkp -a \"Daily 1\"  \r\n"
                          "0\t1,5,9\t*\t*\t*\troot\t/bin/bad-hours\n"
                          "0\t3\t*\t*\t1,9\troot\t/bin/nine\n"
                          "45\t4\t*\t*\t*\troot\t/bin/job\n"
                          "5\t6\t*\t*\t0\troot\t/bin/last";

// What each command's schedule reads as, 1/0/-1 and the fields.
struct Read {
    int result;
    VEXASCHEDULE schedule;
    bool operator==(const Read &o) const
    {
        // memcmp compares the whole record, including the bytes after the command's terminator and
        // any padding. Two schedules with the same fields are therefore equal only if both were
        // read into zero-filled records.
        return result == o.result && std::memcmp(&schedule, &o.schedule, sizeof(schedule)) == 0;
    }
};

// GoogleTest finds this overload through the type's namespace and prints the fields when a
// comparison of two Read values fails, where it would otherwise dump raw bytes.
void PrintTo(const Read &r, std::ostream *os)
{
    *os << r.result << " " << r.schedule.weekdayMask << " " << r.schedule.startHour << "-" << r.schedule.endHour << "/"
        << r.schedule.hourStep << " :" << r.schedule.minute << " n" << r.schedule.hourCount << " ["
        << r.schedule.command << "]";
}

// The position in this list is the index of the result and the index passed to the callback, so
// the order here is tied to the numbers expected below. /bin/job is at 0 and again at 6; the empty
// string at 7 is merely not found (0), while the command with a line break at 8 and the null at 9
// are refused (-1).
const std::vector<const char *> kCommands = {
    "/bin/job",        "/usr/vexa/bin/vexalocalbkp -a \"Daily 1\"",
    "  /bin/last\t",   "/bin/none",
    "/bin/bad-hours",  "/bin/nine",
    "/bin/job",        "",
    "/bin/two\nlines", nullptr,
};

// The batch reader hands over, for each command, the schedule of its first
// line, read into a zero-filled record, only for the lines it reads, once
// each and in their order; refused commands and lines fail alone.
TEST_F(CrontabBatchTest, GetReadsTheFirstLineOfEachCommand)
{
    Appliance::WriteFile(kCrontab, kFile);
    std::vector<Read> all(kCommands.size(), Read{0, {}});
    std::vector<size_t> order;
    // Records only the index and a copy of the schedule; the return codes arrive separately in
    // results, so the result member keeps its initial 0.
    const auto take = [&](size_t i, const VEXASCHEDULE &s) {
        order.push_back(i);
        all[i].schedule = s;
    };
    // 7 is none of the codes expected here, so an entry the call leaves unwritten shows up as a
    // mismatch.
    std::vector<int> results(kCommands.size(), 7);
    app.ClearLog();
    // One failed entry makes the whole call return -1, although five of the ten commands are read.
    EXPECT_EQ(-1, scheduler::SchedulesGet(kCommands, take, results));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0, -1, 1, 1, 0, -1, -1}), results);
    // The order is that of the commands, not of the file: /bin/last (2) comes before /bin/nine
    // (5), though its line is further down. The indexes missing here are those whose result is 0
    // or -1.
    EXPECT_EQ((std::vector<size_t>{0, 1, 2, 5, 6}), order);
    // Bit n of the mask stands for weekday n: the field 1,5 sets bits 1 and 5, 0x02 + 0x20 = 0x22.
    EXPECT_EQ(0x22, all[0].schedule.weekdayMask) << "the first line of the command";
    EXPECT_EQ(2, all[0].schedule.startHour);
    EXPECT_EQ(30, all[0].schedule.minute);
    EXPECT_STREQ("/bin/job", all[0].schedule.command);
    EXPECT_EQ(8, all[1].schedule.startHour);
    EXPECT_EQ(20, all[1].schedule.endHour);
    EXPECT_EQ(4, all[1].schedule.hourStep);
    // 8-20/4 gives the hours 8, 12, 16 and 20, hence a count of 4 with the end hour included.
    EXPECT_EQ(4, all[1].schedule.hourCount);
    EXPECT_EQ(0x01, all[2].schedule.weekdayMask) << "a command with blanks around it";
    EXPECT_EQ(all[0], all[6]) << "a command named twice reads its line twice";
    EXPECT_TRUE(app.Logged("hour field format error. : 1,5,9"));
    // The day 9 is logged, yet /bin/nine still has result 1 above, whereas the hour list of
    // /bin/bad-hours makes its whole line fail.
    EXPECT_TRUE(app.Logged("wday field exceeded. : 9"));
    EXPECT_TRUE(app.Logged("Invaild Argument (CrontabCommandIsOneLine(szCommand))"));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szCommand)"));

    // Every command found: 0.
    const std::vector<const char *> found = {"/bin/job", "/bin/last"};
    results.assign(2, 7);
    EXPECT_EQ(0, scheduler::SchedulesGet(found, take, results));
    EXPECT_EQ((std::vector<int>{1, 1}), results);
}

TEST_F(CrontabBatchTest, GetWithoutACrontab)
{
    unlink(kCrontab);
    const std::vector<const char *> commands = {"/bin/job", "/bin/last"};
    int handed = 0;
    std::vector<int> results(2, 7);
    app.ClearLog();
    // Clears the error code first, so that the one checked below must come from this call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, scheduler::SchedulesGet(
                      commands, [&](size_t, const VEXASCHEDULE &) { ++handed; }, results));
    EXPECT_EQ((std::vector<int>{-1, -1}), results);
    EXPECT_EQ(0, handed);
    EXPECT_EQ(VEXA_SCHEDULE_ERR_OPEN, VLIBCErrorCodeGet());
    // Two lines for the whole batch: the failed open is reported once, while both commands still
    // get their own -1.
    EXPECT_EQ(2u, app.LogLines().size());
    EXPECT_TRUE(app.Logged("VEXAScheduleGet("));
    EXPECT_TRUE(app.Logged("fail to get schedule line from /etc/crontab"));
}

// Each command takes the first line of its own for each time it is named,
// in one rewrite and one signal to crond; the other lines stay in their
// order.
TEST_F(CrontabBatchTest, RemoveTakesTheFirstLinesOfEachCommand)
{
    // The same bytes as the shared file, cut at the line breaks, so that each case can state what
    // is left as a sum of kept lines. The assertion after it stops the test if the two copies
    // drift apart.
    const std::string line[] = {"SHELL=/bin/sh\n",
                                "# 0\t1\t*\t*\t*\troot\t/bin/job\n",
                                "0\t1\t*\t*\t*\troot\t/bin/job --all\n",
                                "30\t2\t*\t*\t1,5\troot\t/bin/job\n",
                                "15 8-20/4 * * * root   /usr/vexa/bin/vexalocalbkp -a \"Daily 1\"  \r\n",
                                "0\t1,5,9\t*\t*\t*\troot\t/bin/bad-hours\n",
                                "0\t3\t*\t*\t1,9\troot\t/bin/nine\n",
                                "45\t4\t*\t*\t*\troot\t/bin/job\n",
                                "5\t6\t*\t*\t0\troot\t/bin/last"};
    ASSERT_EQ(kFile, line[0] + line[1] + line[2] + line[3] + line[4] + line[5] + line[6] + line[7] + line[8]);
    struct Case {
        const char *name;
        std::vector<const char *> commands;
        int ret;
        std::vector<int> results;
        std::string left;
    } cases[] = {
        {.name = "several commands, one named twice, one without line",
         .commands = {"/bin/job", "/bin/none", "/usr/vexa/bin/vexalocalbkp -a \"Daily 1\"", "/bin/job", " /bin/last"},
         .ret = 0,
         .results = {0, 0, 0, 0, 0},
         .left = line[0] + line[1] + line[2] + line[5] + line[6]},
        {.name = "a command named more often than it has lines",
         .commands = {"/bin/last", "/bin/last", "/bin/nine"},
         .ret = 0,
         .results = {0, 0, 0},
         .left = line[0] + line[1] + line[2] + line[3] + line[4] + line[5] + line[7]},
        {.name = "refused commands remove nothing",
         .commands = {"/bin/two\nlines", nullptr, "", "/bin/nine"},
         .ret = -1,
         .results = {-1, -1, 0, 0},
         .left = line[0] + line[1] + line[2] + line[3] + line[4] + line[5] + line[7] + line[8]},
        {.name = "nothing to remove", .commands = {"/bin/none"}, .ret = 0, .results = {0}, .left = kFile},
    };
    // Must exist before the first removal, since its constructor writes the pid file. Ready means
    // the child has already blocked SIGHUP, so a signal sent from then on waits to be counted and
    // does not kill it.
    Crond crond;
    ASSERT_TRUE(crond.Ready());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from mode 0600 so that the 0644 checked below proves a rewrite, even in the last
        // case, where the bytes do not change.
        Appliance::WriteFile(kCrontab, kFile, 0600);
        std::vector<int> all(c.commands.size(), 7);
        EXPECT_EQ(c.ret, scheduler::SchedulesRemove(c.commands, all));
        EXPECT_EQ(c.results, all);
        EXPECT_EQ(c.left, Appliance::ReadFile(kCrontab));
        EXPECT_EQ(0644u, filetest::StatOf(kCrontab).st_mode & 07777);
        // Counting also empties the pipe, so a signal from one case is not counted in the next.
        EXPECT_EQ(1, crond.Hups()) << "one signal for the batch";
    }
}

TEST_F(CrontabBatchTest, ARemovalThatCannotRewriteLeavesTheFile)
{
    const std::vector<const char *> commands = {"/bin/job", "/bin/last"};
    std::vector<int> results(2, 7);
    unlink(kCrontab);
    app.ClearLog();
    EXPECT_EQ(-1, scheduler::SchedulesRemove(commands, results));
    EXPECT_EQ((std::vector<int>{-1, -1}), results);
    EXPECT_TRUE(app.Logged("crontab_update_crontab ("));
    EXPECT_TRUE(app.Logged("Failed to remove line in crontab (0x900)"));

    // A crontab on a file system with no room for its rewrite.
    filetest::MountTmpfs("/etc", 64 * 1024);
    // The order counts: the new mount starts empty, so the crontab has to be written into it, and
    // before the space is used up.
    Appliance::WriteFile(kCrontab, kFile, 0600);
    filetest::FillUp("/etc");
    Crond crond;
    ASSERT_TRUE(crond.Ready());
    results.assign(2, 7);
    EXPECT_EQ(-1, scheduler::SchedulesRemove(commands, results));
    EXPECT_EQ((std::vector<int>{-1, -1}), results);
    EXPECT_EQ(kFile, Appliance::ReadFile(kCrontab));
    EXPECT_EQ(0600u, filetest::StatOf(kCrontab).st_mode & 07777);
    // With no signal to read, this waits out the full 1.5 seconds before it returns 0.
    EXPECT_EQ(0, crond.Hups());
    EXPECT_TRUE(filetest::TempFilesIn("/etc").empty());
}

// A line moved to a new command leaves what adding the new line and then
// removing the old one leaves, in one rewrite and without a signal: there
// is no state with both lines. A schedule crond cannot run, and a missing
// crontab, change nothing.
TEST_F(CrontabBatchTest, AMoveLeavesWhatTheAppendAndTheRemovalLeave)
{
    // Builds a schedule for a single hour at half past, with start and end hour equal and the step
    // and hour count left at 0.
    const auto schedule = [](int mask, int hour, const char *command) {
        VEXASCHEDULE s = {};
        s.weekdayMask = mask;
        s.startHour = hour;
        s.endHour = hour;
        s.minute = 30;
        std::snprintf(s.command, sizeof(s.command), "%s", command);
        return s;
    };
    const struct {
        const char *name;
        const char *command;
        VEXASCHEDULE schedule;
        int ret;
    } cases[] = {
        {.name = "the first of a command's lines",
         .command = "/bin/job",
         .schedule = schedule(34, 2, "/bin/check"),
         .ret = 0},
        {.name = "the last line, without its break",
         .command = " /bin/last\t",
         .schedule = schedule(1, 6, "/bin/check"),
         .ret = 0},
        {.name = "a command without a line",
         .command = "/bin/none",
         .schedule = schedule(127, 1, "/bin/check"),
         .ret = 0},
        {.name = "to the same command", .command = "/bin/job", .schedule = schedule(127, 3, "/bin/job"), .ret = 0},
        {.name = "a schedule of no day", .command = "/bin/job", .schedule = schedule(0, 2, "/bin/check"), .ret = -1},
    };
    Crond crond;
    ASSERT_TRUE(crond.Ready());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kCrontab, kFile, 0600);
        // For a refused schedule the two calls are skipped, so the expected text is the untouched
        // file and the same comparison below covers both outcomes.
        if (c.ret == 0) {
            ASSERT_EQ(0, VEXAScheduleSetNoHup(&c.schedule, 1));
            ASSERT_EQ(0, VEXAScheduleRemoveNoHup(c.command));
        }
        const std::string twoCalls = Appliance::ReadFile(kCrontab);

        // Restores the bytes and the mode the two calls changed, and clears their log, so that the
        // checks below see the move alone.
        Appliance::WriteFile(kCrontab, kFile, 0600);
        app.ClearLog();
        EXPECT_EQ(c.ret, scheduler::ScheduleMoveNoHup(c.command, c.schedule));
        EXPECT_EQ(twoCalls, Appliance::ReadFile(kCrontab));
        // The mode tells whether the file was replaced: 0644 after a rewrite, still 0600 after a
        // refusal.
        EXPECT_EQ(c.ret == 0 ? 0644u : 0600u, filetest::StatOf(kCrontab).st_mode & 07777);
        EXPECT_EQ(c.ret != 0, app.Logged("VEXAScheduleSetNoHup(")) << "the line the append logs";
        EXPECT_TRUE(filetest::TempFilesIn("/etc").empty());
    }
    // One count after the loop covers the moves and the separate append and removal calls of all
    // cases, at the cost of a single wait.
    EXPECT_EQ(0, crond.Hups());
    // The first case, spelt out: the job's line of Monday and Friday leaves
    // its place, its times come last under the new command.
    Appliance::WriteFile(kCrontab, kFile, 0600);
    ASSERT_EQ(0, scheduler::ScheduleMoveNoHup("/bin/job", cases[0].schedule));
    const std::string moved = Appliance::ReadFile(kCrontab);
    EXPECT_EQ(std::string::npos, moved.find("30\t2\t*\t*\t1,5\troot\t/bin/job\n"));
    EXPECT_NE(std::string::npos, moved.find("45\t4\t*\t*\t*\troot\t/bin/job\n"));
    // The mask 34 is 2 + 32, days 1 and 5, so it is written as 1,5. /bin/last had no line break in
    // the file and must gain one, or the new line would run on from it.
    EXPECT_TRUE(moved.ends_with("5\t6\t*\t*\t0\troot\t/bin/last\n30\t2\t*\t*\t1,5\troot\t/bin/check\n")) << moved;

    unlink(kCrontab);
    // A schedule that is valid in itself, so the -1 comes from the missing crontab, which the move
    // must not create.
    const VEXASCHEDULE s = schedule(127, 1, "/bin/check");
    EXPECT_EQ(-1, scheduler::ScheduleMoveNoHup("/bin/job", s));
    EXPECT_FALSE(Appliance::Exists(kCrontab));
}

} // namespace
