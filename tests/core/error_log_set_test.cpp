// The last-error record and the update-log primitives.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "appliance_test.h"
#include "file_fixture.h"
#include "vlibc/error_state.h"

namespace {

using ErrorStateTest = vexasim::ApplianceTest;

TEST_F(ErrorStateTest, RecordSurvivesLaterSuccessfulCalls)
{
    // A made-up failure is planted first; the calls after it must succeed, hence ASSERT, and leave
    // code, file and line alone. A caller can therefore log along the way and still report the
    // original cause.
    VLIBCErrorSet(VLIBC_ERR_OPEN, "file_x.cpp", 7);
    ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/a.log", "one"));
    ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/a.log", "two"));
    ASSERT_EQ(0, VLIBCErrorLogReset("/var/log/b.log"));

    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_STREQ("file_x.cpp", VLIBCErrorFileGet());
    EXPECT_EQ(7, VLIBCErrorLineGet());
}

TEST_F(ErrorStateTest, AppendWritesTextAsItStandsWithANewline)
{
    ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/u.log", "first"));
    // The percent signs would be read as conversions if the message were used as a format: %s and
    // %n would then take arguments that were never passed.
    ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/u.log", "100% done %s %d %n"));
    EXPECT_EQ("first\n100% done %s %d %n\n", vexasim::Appliance::ReadFile("/var/log/u.log"));
}

TEST_F(ErrorStateTest, AppendFailures)
{
    struct Case {
        const char *name;
        const char *path;
        const char *message;
        int code;
    } cases[] = {
        {"missing folder", "/var/log/nosuchdir/u.log", "x", VLIBC_ERR_OPEN},
        {"no path", nullptr, "x", VLIBC_ERR_BAD_ARGUMENT},
        {"no message", "/var/log/u.log", nullptr, VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCErrorLogSet(c.path, c.message));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        ASSERT_NE(nullptr, VLIBCErrorFileGet());
        // The recorded place is the library source that noticed the failure, not the caller.
        EXPECT_STREQ("error_log_set.cpp", VLIBCErrorFileGet());
        EXPECT_GT(VLIBCErrorLineGet(), 0);
    }
    // Only the row without a message names this path, so its absence shows that the arguments are
    // checked before the log is opened or created.
    EXPECT_FALSE(vexasim::Appliance::Exists("/var/log/u.log"));
}

TEST_F(ErrorStateTest, AnAppendThatFindsNoRoomLeavesTheLogAsItWas)
{
    struct Case {
        const char *name;
        const char *before; // nullptr: no log yet
    } cases[] = {
        {.name = "no log yet", .before = nullptr},
        // The first bytes of the line still fit the log's last page.
        {.name = "a log whose last page is nearly full", .before = "x"},
    };
    // With 4096-byte pages, 4090 bytes leave 6 free in a page the log already owns. The start of
    // the new line can land there even on a full file system, so a failed append has to take those
    // bytes back.
    const std::string nearlyFull = std::string(4090, 'x');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        filetest::MountTmpfs("/var/log/small", 64 * 1024);
        const std::string log = "/var/log/small/u.log";
        if (c.before) {
            vexasim::Appliance::WriteFile(log, nearlyFull);
        }
        // Filling comes after the log is written; the other way round the log could not get its
        // page.
        filetest::FillUp("/var/log/small");
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCErrorLogSet(log.c_str(), "a line that needs more room than the page has left"));
        EXPECT_EQ(VLIBC_ERR_WRITE, VLIBCErrorCodeGet());
        if (c.before) {
            const std::string now = vexasim::Appliance::ReadFile(log);
            // Compared inside EXPECT_TRUE so that a failure prints the size and the tail, where
            // stray bytes would show, and not thousands of 'x'.
            EXPECT_TRUE(now == nearlyFull) << now.size() << " bytes, ending in " << now.substr(4080);
        } else {
            EXPECT_FALSE(vexasim::Appliance::Exists(log));
        }
        // Both rows mount at the same path, so the first mount has to go before the next row
        // starts.
        umount("/var/log/small");
    }
}

TEST_F(ErrorStateTest, ResetEmptiesOrCreatesTheFile)
{
    vexasim::Appliance::WriteFile("/var/log/full.log", std::string(20000, 'x'), 0640);
    EXPECT_EQ(0, VLIBCErrorLogReset("/var/log/full.log"));
    EXPECT_EQ("", vexasim::Appliance::ReadFile("/var/log/full.log"));
    struct stat st;
    ASSERT_EQ(0, stat("/var/log/full.log", &st));
    // The existing file is emptied in place of being given a default mode, so whoever could read
    // the log before still can.
    EXPECT_EQ(0640u, st.st_mode & 07777) << "emptying keeps the file's mode";

    EXPECT_EQ(0, VLIBCErrorLogReset("/var/log/new.log"));
    ASSERT_TRUE(vexasim::Appliance::Exists("/var/log/new.log"));
    EXPECT_EQ("", vexasim::Appliance::ReadFile("/var/log/new.log"));
}

TEST_F(ErrorStateTest, ResetWithoutPathOrFolderRecordsNothing)
{
    VLIBCErrorSet(VLIBC_ERR_NO_SOURCE, "before.cpp", 3);
    // Unlike an append, a reset reports success and records nothing when there is no path or no
    // folder. Its return value therefore does not prove that the file exists.
    EXPECT_EQ(0, VLIBCErrorLogReset(nullptr));
    EXPECT_EQ(0, VLIBCErrorLogReset("/var/log/nosuchdir/x.log"));
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    EXPECT_STREQ("before.cpp", VLIBCErrorFileGet());
    EXPECT_EQ(3, VLIBCErrorLineGet());
}

} // namespace
