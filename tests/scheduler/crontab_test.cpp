// Crontab schedules: the line a schedule writes, the line of a command read
// back, replacing and removing it, and the signal that makes crond reread
// the file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "appliance_test.h"
#include "crond_fixture.h"
#include "vexa/crontab.h"
#include "vlibc/error_state.h"

namespace {

using schedtest::Crond;

using CrontabTest = vexasim::ApplianceTest;
using vexasim::Appliance;

// The tests reach this path through Appliance and also directly with stat, chmod and unlink, so
// both ways must lead to the same file.
constexpr const char *kCrontab = "/etc/crontab";
constexpr const char *kPidFile = "/var/run/crond.pid";
// The default command of Schedule(). Several cases use longer texts that begin with it, such as
// "/usr/vexa/bin/job2" or the job with " --all", to show that a line belongs to a command only
// when the whole command agrees.
constexpr const char *kJob = "/usr/vexa/bin/job";

// What other programs keep in the file: settings, comments, their lines.
const std::string kOthers = "SHELL=/bin/sh\n"
                            "# m\th\tdom\tmon\tdow\tuser\tcommand\n"
                            "17\t*\t*\t*\t*\troot\t/usr/bin/other --job\n";

// Builds a schedule from plain numbers without checking them, so the refusal cases can pass hour
// 24 or minute 60. Bit 0 of the mask is Sunday and bit 6 is Saturday; 127 sets all seven. For a
// single run a day, the cases give the same start and end hour and step 0.
VEXASCHEDULE Schedule(int mask, int start, int step, int end, int minute, const char *command = kJob)
{
    // Zeroes what has no parameter here, such as hourCount, so that a schedule holds no leftover
    // stack bytes.
    VEXASCHEDULE s{};
    s.weekdayMask = mask;
    s.startHour = start;
    s.hourStep = step;
    s.endHour = end;
    s.minute = minute;
    // Cuts a command that is longer than the field and still ends it with a NUL. A command without
    // its NUL therefore cannot come from this helper; SetRefusesWhatCrondCannotRun fills the field
    // by hand for that.
    std::snprintf(s.command, sizeof(s.command), "%s", command);
    return s;
}

// Returns the permission bits of a file. If stat fails, the failure is recorded and the result is
// 0, because the structure starts zeroed, so a comparison with 0644 fails as well.
mode_t ModeOf(const char *path)
{
    struct stat st {};
    EXPECT_EQ(0, stat(path, &st));
    // Drops the file type bits: a regular file with st_mode 0100644 gives 0644.
    return st.st_mode & 07777;
}

// Starts each case from a file that holds only the lines of others, so the new line has to appear
// at the end with everything before it unchanged, byte for byte.
TEST_F(CrontabTest, SetWritesTheLineOfTheSchedule)
{
    // Mask 127 is written as "*". Any other mask is written as a list: 0x2A is binary 0101010,
    // bits 1, 3 and 5, hence "1,3,5". 0xFF differs from 127, so it gives the list 0 to 6 and bit 7
    // adds nothing. The hour becomes "start-end/step" for 8, 4, 20, but stays a plain "5" when
    // start and end are equal, even with step 3.
    struct Case {
        const char *name;
        VEXASCHEDULE schedule;
        std::string line;
    } cases[] = {
        {.name = "every day at 2:30",
         .schedule = Schedule(127, 2, 0, 2, 30),
         .line = "30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
        {.name = "from 8 to 20 every 4 hours",
         .schedule = Schedule(127, 8, 4, 20, 0),
         .line = "0\t8-20/4\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
        {.name = "a step without a range",
         .schedule = Schedule(127, 5, 3, 5, 15),
         .line = "15\t5\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
        {.name = "Monday, Wednesday, Friday",
         .schedule = Schedule(0x2A, 23, 0, 23, 59),
         .line = "59\t23\t*\t*\t1,3,5\troot\t/usr/vexa/bin/job\n"},
        {.name = "Sunday", .schedule = Schedule(1, 0, 0, 0, 0), .line = "0\t0\t*\t*\t0\troot\t/usr/vexa/bin/job\n"},
        {.name = "a bit beyond Saturday names no day",
         .schedule = Schedule(0xFF, 1, 0, 1, 0),
         .line = "0\t1\t*\t*\t0,1,2,3,4,5,6\troot\t/usr/vexa/bin/job\n"},
        {.name = "a command with arguments",
         .schedule = Schedule(127, 3, 0, 3, 0, "/usr/vexa/bin/job --all now"),
         .line = "0\t3\t*\t*\t*\troot\t/usr/vexa/bin/job --all now\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file starts with mode 0600 so that the 0644 expected below can only come from the
        // call under test.
        Appliance::WriteFile(kCrontab, kOthers, 0600);
        // Append is 0, which asks for a replacement; as the file has no line of this command, the
        // line is added instead.
        ASSERT_EQ(0, VEXAScheduleSet(&c.schedule, 0));
        EXPECT_EQ(kOthers + c.line, Appliance::ReadFile(kCrontab));
        EXPECT_EQ(0644u, ModeOf(kCrontab)) << "crond ignores a crontab others may write";
    }
}

// Compares the whole file before and after, so a lost, moved or reformatted line of another
// program shows up as well as a wrong new line.
TEST_F(CrontabTest, ReplaceTouchesTheCommandsOwnLineOnly)
{
    // 17 characters of kJob, 3 of " --" and 300 of filler make a command of 320. It must fit the
    // command field of the schedule, since Schedule() would cut it and the expected line below
    // would no longer agree.
    const std::string longJob = std::string(kJob) + " --" + std::string(300, 'x');
    // A line counts as the command's own when the text after the user field equals the command; a
    // comment, extra arguments or a longer program name do not match. Blanks between the fields
    // match as well as tabs, and the replacement is written with tabs. With two matching lines,
    // the second stays as it was.
    struct Case {
        const char *name;
        std::string before;
        VEXASCHEDULE schedule;
        // 0 replaces the first line of the command, or adds one if there is none; 1 adds a line at
        // the end even though the command already has one.
        int append;
        std::string after;
    } cases[] = {
        {.name = "replaced in place",
         .before = "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n" + kOthers,
         .schedule = Schedule(127, 2, 0, 2, 30),
         .append = 0,
         .after = "30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n" + kOthers},
        {.name = "lines that merely contain the command stay",
         .before = "# 1 1 * * * root /usr/vexa/bin/job\n"
                   "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job --all\n"
                   "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job2\n"
                   "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n",
         .schedule = Schedule(127, 2, 0, 2, 30),
         .append = 0,
         .after = "# 1 1 * * * root /usr/vexa/bin/job\n"
                  "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job --all\n"
                  "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job2\n"
                  "30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
        {.name = "only the first of two",
         .before = "1 1 * * * root /usr/vexa/bin/job\n1 1 * * * root /usr/vexa/bin/job\n",
         .schedule = Schedule(127, 2, 0, 2, 30),
         .append = 0,
         .after = "30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n1 1 * * * root /usr/vexa/bin/job\n"},
        {.name = "added when there is none, after a last line without break",
         .before = "17\t*\t*\t*\t*\troot\t/usr/bin/other",
         .schedule = Schedule(127, 2, 0, 2, 30),
         .append = 0,
         .after = "17\t*\t*\t*\t*\troot\t/usr/bin/other\n30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
        {.name = "a long line is replaced like any other",
         .before = "1\t1\t*\t*\t*\troot\t" + longJob + "\n" + kOthers,
         .schedule = Schedule(127, 4, 0, 4, 0, longJob.c_str()),
         .append = 0,
         .after = "0\t4\t*\t*\t*\troot\t" + longJob + "\n" + kOthers},
        {.name = "append adds a second line",
         .before = kOthers + "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n",
         .schedule = Schedule(127, 2, 0, 2, 30),
         .append = 1,
         .after = kOthers + "1\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kCrontab, c.before);
        // The variant without the signal edits the file in the same way, so no crond is needed
        // here.
        ASSERT_EQ(0, VEXAScheduleSetNoHup(&c.schedule, c.append));
        EXPECT_EQ(c.after, Appliance::ReadFile(kCrontab));
    }
}

// A refused schedule must leave the crontab untouched, set the error code and write to the log,
// whether it was to replace or to append.
TEST_F(CrontabTest, SetRefusesWhatCrondCannotRun)
{
    // Each case breaks one limit: 24 is too large for the start hour, the end hour and the step,
    // 60 for the minute, and mask 0x80 has only bit 7 set, which is no weekday. A line feed in a
    // command would end its line and turn the rest into a crontab entry of its own, here one that
    // runs /bin/b as root every minute.
    struct Case {
        const char *name;
        VEXASCHEDULE schedule;
    } cases[] = {
        {.name = "no day", .schedule = Schedule(0x80, 2, 0, 2, 30)},
        {.name = "start hour 24", .schedule = Schedule(127, 24, 0, 24, 0)},
        {.name = "negative start hour", .schedule = Schedule(127, -1, 0, 2, 0)},
        {.name = "end hour 24", .schedule = Schedule(127, 2, 1, 24, 0)},
        {.name = "step 24", .schedule = Schedule(127, 2, 24, 3, 0)},
        {.name = "start after end", .schedule = Schedule(127, 9, 1, 8, 0)},
        {.name = "minute 60", .schedule = Schedule(127, 2, 0, 2, 60)},
        {.name = "negative minute", .schedule = Schedule(127, 2, 0, 2, -1)},
        {.name = "a line feed in the command", .schedule = Schedule(127, 2, 0, 2, 0, "/bin/a\n* * * * * root /bin/b")},
        {.name = "a carriage return in the command", .schedule = Schedule(127, 2, 0, 2, 0, "/bin/a\r")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes have to refuse, so the check may not sit in the replacing path alone.
        for (int append : {0, 1}) {
            Appliance::WriteFile(kCrontab, kOthers);
            // The log and the error code are reset in each round; otherwise the traces of the
            // round before would satisfy the expectations below.
            app.ClearLog();
            VLIBCErrorCodeSet(0);
            EXPECT_EQ(-1, VEXAScheduleSet(&c.schedule, append));
            EXPECT_EQ(VEXA_SCHEDULE_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
            EXPECT_TRUE(app.Logged("time or command error"));
            EXPECT_EQ(kOthers, Appliance::ReadFile(kCrontab));
        }
    }
    // A command without its NUL within the field.
    VEXASCHEDULE unterminated = Schedule(127, 2, 0, 2, 0);
    // Overwrites the last byte too, so the field holds no NUL at all. Code that treated it as a
    // string would read past its end.
    std::memset(unterminated.command, 'c', sizeof(unterminated.command));
    EXPECT_EQ(-1, VEXAScheduleSetNoHup(&unterminated, 0));
    EXPECT_EQ(kOthers, Appliance::ReadFile(kCrontab));

    app.ClearLog();
    // A null schedule is refused before anything is read from it, and the log has to name both the
    // function called and the missing argument.
    EXPECT_EQ(-1, VEXAScheduleSet(nullptr, 0));
    EXPECT_TRUE(app.Logged("VEXAScheduleSet("));
    EXPECT_TRUE(app.Logged("PVEXASCHEDULE is NULL"));
}

// Reads one line per case and compares the decoded fields. A line that cannot be expressed in a
// schedule gives -1 and leaves the caller's structure as it was.
TEST_F(CrontabTest, GetReadsTheCommandsLine)
{
    // The hour is either one number or "start-end/step"; lists, "*" and a range without a step are
    // errors. For "8-20/4" the count is (20 - 8) / 4 + 1 = 4, the runs at 8, 12, 16 and 20; with
    // step 0 it is 1. Weekdays are set as bits, so "1,1,,3" gives 2 + 8 = 0xA and a repeated day
    // changes nothing. A number outside 0 to 6 is skipped without failing the read, which can
    // leave mask 0, but a day that is no number is an error.
    struct Case {
        const char *name;
        std::string line; // of the command "/usr/vexa/bin/job --quiet"
        bool crlf = false;
        // 1 means that the line was found and decoded, -1 that it was found but could not be
        // decoded. The result 0 for no line at all is covered by GetFindsNoLineOfAnotherCommand.
        int ret;
        int mask = 0, start = 0, end = 0, step = 0, minute = 0, count = 0;
        // Null means that the log is not looked at, not that it has to be empty.
        const char *log = nullptr;
    } cases[] = {
        {.name = "every day",
         .line = "30\t2\t*\t*\t*\troot\t",
         .ret = 1,
         .mask = 127,
         .start = 2,
         .end = 2,
         .step = 0,
         .minute = 30,
         .count = 1},
        {.name = "stepped range",
         .line = "0\t8-20/4\t*\t*\t*\troot\t",
         .ret = 1,
         .mask = 127,
         .start = 8,
         .end = 20,
         .step = 4,
         .minute = 0,
         .count = 4},
        {.name = "a range with step 0",
         .line = "0\t8-20/0\t*\t*\t*\troot\t",
         .ret = 1,
         .mask = 127,
         .start = 8,
         .end = 20,
         .step = 0,
         .minute = 0,
         .count = 1},
        {.name = "weekday list",
         .line = "5\t3\t*\t*\t1,3,5\troot\t",
         .ret = 1,
         .mask = 0x2A,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1},
        {.name = "Sunday as 7 is passed over",
         .line = "5\t3\t*\t*\t1,7\troot\t",
         .ret = 1,
         .mask = 2,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1},
        {.name = "day 9 is passed over and logged",
         .line = "5\t3\t*\t*\t1,9\troot\t",
         .ret = 1,
         .mask = 2,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1,
         .log = "wday field exceeded. : 9"},
        {.name = "a day twice, an empty item",
         .line = "5\t3\t*\t*\t1,1,,3\troot\t",
         .ret = 1,
         .mask = 0xA,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1},
        {.name = "blanks for tabs, CR LF",
         .line = "5  03 * *\t0 root  ",
         .crlf = true,
         .ret = 1,
         .mask = 1,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1},
        {.name = "hour list",
         .line = "0\t1,5,9\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "hour field format error. : 1,5,9"},
        {.name = "every hour", .line = "0\t*\t*\t*\t*\troot\t", .ret = -1, .log = "hour field format error. : *"},
        {.name = "three-digit hour",
         .line = "0\t100\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "hour field format error. : 100"},
        {.name = "range without step",
         .line = "0\t8-20\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "hour field format error. : 8-20"},
        {.name = "backward range",
         .line = "0\t20-8/4\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "hour field format error. : 20-8/4"},
        {.name = "hour 24", .line = "0\t24\t*\t*\t*\troot\t", .ret = -1, .log = "hour field exceeded."},
        {.name = "step 24", .line = "0\t0-23/24\t*\t*\t*\troot\t", .ret = -1, .log = "hour field exceeded."},
        {.name = "minute 60", .line = "60\t1\t*\t*\t*\troot\t", .ret = -1, .log = "minute field exceeded. : 60"},
        {.name = "a minute of 19 digits above the largest number",
         .line = "9999999999999999999\t1\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "minute field exceeded. : 9999999999999999999"},
        {.name = "a day of 19 digits above the largest number is passed over and logged as the largest",
         .line = "5\t3\t*\t*\t9999999999999999999\troot\t",
         .ret = 1,
         .mask = 0,
         .start = 3,
         .end = 3,
         .step = 0,
         .minute = 5,
         .count = 1,
         .log = "wday field exceeded. : 9223372036854775807"},
        {.name = "weekday range",
         .line = "0\t1\t*\t*\t1-5\troot\t",
         .ret = -1,
         .log = "wday field format error. : 1-5"},
        {.name = "weekday name", .line = "0\t1\t*\t*\tMon\troot\t", .ret = -1, .log = "wday field format error. : Mon"},
        {.name = "a day of the month",
         .line = "0\t1\t15\t*\t*\troot\t",
         .ret = -1,
         .log = "wday or hours field from /etc/crontab is empty"},
        {.name = "a minute that is no number",
         .line = "*/5\t1\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "wday or hours field from /etc/crontab is empty"},
        {.name = "an hour field over 19 characters",
         .line = "0\t00000000000000008-9/1\t*\t*\t*\troot\t",
         .ret = -1,
         .log = "hour field format error. : 00000000000000008-9/1"},
        {.name = "weekday field of 20 characters",
         .line = "0\t1\t*\t*\t1,1,1,1,1,1,1,1,1,1,\troot\t",
         .ret = -1,
         .log = "wday field format error."},
    };
    // The key has an argument, so the comparison must cover everything after the user field.
    const char *command = "/usr/vexa/bin/job --quiet";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The line under test comes last, behind the lines of others, so the reader has to pass
        // over those first.
        Appliance::WriteFile(kCrontab, kOthers + c.line + command + (c.crlf ? "\r\n" : "\n"));
        // Recognisable values in the output: a failed read must leave "unchanged" and -7 in place,
        // and a successful one must overwrite them.
        VEXASCHEDULE s = Schedule(0, 0, 0, 0, 0, "unchanged");
        s.hourCount = -7;
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ret, VEXAScheduleGet(command, &s));
        if (c.ret == 1) {
            EXPECT_EQ(c.mask, s.weekdayMask);
            EXPECT_EQ(c.start, s.startHour);
            EXPECT_EQ(c.end, s.endHour);
            EXPECT_EQ(c.step, s.hourStep);
            EXPECT_EQ(c.minute, s.minute);
            EXPECT_EQ(c.count, s.hourCount);
            EXPECT_STREQ(command, s.command) << "the whole command, not its first word";
        } else {
            EXPECT_EQ(VEXA_SCHEDULE_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
            EXPECT_STREQ("unchanged", s.command);
            EXPECT_EQ(-7, s.hourCount);
        }
        if (c.log) {
            EXPECT_TRUE(app.Logged(c.log));
            // Set and remove look for a line too, so the entry has to carry the name of the
            // function that the caller used.
            EXPECT_TRUE(app.Logged("VEXAScheduleGet(")) << "logged in the reader's name";
        }
    }
}

// Keeps the two outcomes without a schedule apart: no line of the command gives 0 with its own
// error code, a command that could not stand in a crontab gives -1.
TEST_F(CrontabTest, GetFindsNoLineOfAnotherCommand)
{
    // Three near misses for kJob: a comment, the same program with an argument, and a longer
    // program name under another user.
    Appliance::WriteFile(kCrontab, kOthers + "# 0 1 * * * root /usr/vexa/bin/job\n"
                                             "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job --all\n"
                                             "0\t1\t*\t*\t*\tnobody\t/usr/vexa/bin/jobs\n");
    VEXASCHEDULE s{};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(0, VEXAScheduleGet(kJob, &s));
    EXPECT_EQ(VEXA_SCHEDULE_ERR_NOT_FOUND, VLIBCErrorCodeGet());

    // The schedule's own command as the key; it reads back unchanged.
    const VEXASCHEDULE written = Schedule(0x41, 8, 4, 20, 45);
    // Mask 0x41 is 64 + 1, Saturday and Sunday. No line matches yet, so this adds one, which the
    // read below has to find behind the near misses.
    ASSERT_EQ(0, VEXAScheduleSetNoHup(&written, 0));
    VEXASCHEDULE read = Schedule(0, 0, 0, 0, 0, kJob);
    // The key points into the structure that receives the result. The reader must not clear or
    // overwrite that structure while it still needs the key, or it would search for a different
    // command.
    EXPECT_EQ(1, VEXAScheduleGet(read.command, &read));
    EXPECT_EQ(0x41, read.weekdayMask);
    EXPECT_EQ(8, read.startHour);
    EXPECT_EQ(20, read.endHour);
    EXPECT_EQ(4, read.hourStep);
    EXPECT_EQ(45, read.minute);
    // The schedule was written with hourCount 0; the 4 is worked out on reading, from 8-20/4.
    EXPECT_EQ(4, read.hourCount);
    EXPECT_STREQ(kJob, read.command);

    app.ClearLog();
    // A line feed in the key is refused as an argument rather than reported as a command without a
    // line.
    EXPECT_EQ(-1, VEXAScheduleGet("/bin/a\n0 1 * * * root /bin/b", &s));
    EXPECT_EQ(VEXA_SCHEDULE_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// One call removes one line, the first that matches, so a command entered twice needs two calls.
TEST_F(CrontabTest, RemoveTakesTheFirstLineOfTheCommand)
{
    const std::string line = "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n";
    const std::string other = "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job --all\n";
    // The two matching lines stand apart, with other lines before and between them, so the
    // expected text shows which one went and that the rest kept its order.
    Appliance::WriteFile(kCrontab, other + line + kOthers + line, 0600);
    ASSERT_EQ(0, VEXAScheduleRemoveNoHup(kJob));
    EXPECT_EQ(other + kOthers + line, Appliance::ReadFile(kCrontab));
    EXPECT_EQ(0644u, ModeOf(kCrontab));
    ASSERT_EQ(0, VEXAScheduleRemove(kJob));
    EXPECT_EQ(other + kOthers, Appliance::ReadFile(kCrontab));

    // No line: no error, the file as it was, and still its mode.
    chmod(kCrontab, 0600);
    // A missing line is success, and the mode is corrected to 0644 even though the content does
    // not change.
    ASSERT_EQ(0, VEXAScheduleRemove(kJob));
    EXPECT_EQ(other + kOthers, Appliance::ReadFile(kCrontab));
    EXPECT_EQ(0644u, ModeOf(kCrontab));
}

// Replacing, reading and removing need an existing crontab and fail without one; appending does
// not and creates the file.
TEST_F(CrontabTest, WithoutACrontab)
{
    const VEXASCHEDULE s = Schedule(127, 2, 0, 2, 30);
    unlink(kCrontab);
    app.ClearLog();
    VLIBCErrorCodeSet(0);
    // Unlike a file without the command's line, a missing file is an error here, and the failed
    // call must not leave an empty crontab behind.
    EXPECT_EQ(-1, VEXAScheduleSet(&s, 0));
    EXPECT_EQ(VEXA_SCHEDULE_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Failed to get line in crontab (0x900)"));
    EXPECT_TRUE(app.Logged("fail to set the schedule to /etc/crontab"));
    EXPECT_FALSE(Appliance::Exists(kCrontab));

    VEXASCHEDULE read{};
    EXPECT_EQ(-1, VEXAScheduleGet(kJob, &read));
    EXPECT_EQ(VEXA_SCHEDULE_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("fail to get schedule line from /etc/crontab"));

    EXPECT_EQ(-1, VEXAScheduleRemove(kJob));
    EXPECT_TRUE(app.Logged("Failed to remove line in crontab (0x900)"));

    // The same schedule succeeds with append set, since there is no old line to look for. The new
    // file must get mode 0644 whatever the umask of the process.
    ASSERT_EQ(0, VEXAScheduleSet(&s, 1));
    EXPECT_EQ("30\t2\t*\t*\t*\troot\t/usr/vexa/bin/job\n", Appliance::ReadFile(kCrontab));
    EXPECT_EQ(0644u, ModeOf(kCrontab));
}

TEST_F(CrontabTest, CrondIsSignalledOncePerChange)
{
    Crond crond;
    // Without a running receiver the counts would mean nothing, so the test stops here.
    ASSERT_TRUE(crond.Ready());
    const VEXASCHEDULE s = Schedule(127, 2, 0, 2, 30);
    // Mask 0 names no day, so this schedule is refused before the file changes and no signal may
    // follow.
    const VEXASCHEDULE bad = Schedule(0, 2, 0, 2, 30);
    // The lambdas take the two schedules by reference, which is fine because both outlive the
    // loop. Removing a command that has no line still sends one signal: it follows the successful
    // call, not a difference in the content.
    struct Case {
        const char *name;
        std::function<int()> call;
        int ret = 0;
        int hups;
    } cases[] = {
        {.name = "set", .call = [&] { return VEXAScheduleSet(&s, 0); }, .hups = 1},
        {.name = "set, append", .call = [&] { return VEXAScheduleSet(&s, 1); }, .hups = 1},
        {.name = "set without signal", .call = [&] { return VEXAScheduleSetNoHup(&s, 0); }, .hups = 0},
        {.name = "append without signal", .call = [&] { return VEXAScheduleSetNoHup(&s, 1); }, .hups = 0},
        {.name = "remove", .call = [] { return VEXAScheduleRemove(kJob); }, .hups = 1},
        {.name = "remove of a command without line", .call = [] { return VEXAScheduleRemove("/bin/none"); }, .hups = 1},
        {.name = "remove without signal", .call = [] { return VEXAScheduleRemoveNoHup(kJob); }, .hups = 0},
        {.name = "a refused schedule", .call = [&] { return VEXAScheduleSet(&bad, 0); }, .ret = -1, .hups = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh so that each call meets exactly one line of kJob, whatever the case
        // before added or removed.
        Appliance::WriteFile(kCrontab, kOthers + "0\t1\t*\t*\t*\troot\t/usr/vexa/bin/job\n");
        EXPECT_EQ(c.ret, c.call());
        // The expected numbers belong to one case and are no running total, so Hups() has to
        // report only the signals since it was last asked.
        EXPECT_EQ(c.hups, crond.Hups());
    }
}

// By the time of the signal the file is already changed, so trouble with the signal must not turn
// the result into a failure.
TEST_F(CrontabTest, AFailedSignalIsOnlyLogged)
{
    const VEXASCHEDULE s = Schedule(127, 2, 0, 2, 30);
    Appliance::WriteFile(kCrontab, kOthers);
    // No pid file: nobody to tell, no error.
    app.ClearLog();
    // Without a pid file not even a log entry is expected, unlike with the unusable pid below.
    EXPECT_EQ(0, VEXAScheduleSet(&s, 0));
    EXPECT_EQ(0, VEXAScheduleRemove(kJob));
    EXPECT_FALSE(app.Logged("Failed to hup"));

    // A pid file without a usable pid.
    Appliance::WriteFile(kPidFile, "0\n");
    // kill() with pid 0 would signal the caller's whole process group, so a 0 from the file must
    // be rejected rather than passed on.
    EXPECT_EQ(0, VEXAScheduleSet(&s, 0));
    EXPECT_TRUE(app.Logged("Failed to hup crond"));
    EXPECT_EQ(0, VEXAScheduleRemove(kJob));
    // Set and remove log slightly different texts, and both are compared literally; a change to
    // either message needs the same change here.
    EXPECT_TRUE(app.Logged("Failed to hup cornd"));
    // The line added by the set just above was taken out again by the remove, so both changes took
    // effect despite the failed signals.
    EXPECT_EQ(kOthers, Appliance::ReadFile(kCrontab));
}

} // namespace
