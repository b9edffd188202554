// Time settings: the NTP configuration lines, the zone name of the system
// settings, the clock file's daylight-saving flag and the switch to a new
// zone with real compiled zone files.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "appliance_test.h"
#include "sync_calls.h"
#include "sync_calls_wrappers.h"
#include "tests/core/helper_processes.h"
#include "vexa/time_settings.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;

// Ends in a slash because zone names are appended to it directly.
constexpr const char *kZoneDir = "/usr/share/zoneinfo/Timezone/";
constexpr const char *kZoneList = "/usr/share/zoneinfo/Timezone/tzlist";
// The values are POSIX TZ strings, whose sign runs against the usual one: "CST-8" is eight hours
// ahead of UTC. Amsterdam's also has its summer rule, from the last Sunday in March to the last
// Sunday in October at 3:00.
constexpr const char *kTzList = "Taipei=CST-8\n"
                                "Dubai=<+04>-4\n"
                                "Amsterdam=CET-1CEST,M3.5.0,M10.5.0/3\n"
                                "Fiji=<+12>-12\n"
                                "Africa_Abidjan=GMT0\n";

// The process's own time zone follows the appliance's "/etc/localtime"
// during a test; afterwards it takes this machine's again.
class ProcessZone {
public:
    // The C library looks at "/etc/localtime" only while TZ is unset, so a TZ from the caller's
    // environment would hide each switch of the zone from these tests.
    ProcessZone()
    {
        const char *tz = getenv("TZ");
        hadTz_ = tz != nullptr;
        // Copied before the unsetenv below, because the pointer from getenv need not survive a
        // change of the environment.
        savedTz_ = tz ? tz : "";
        unsetenv("TZ");
    }
    ~ProcessZone()
    {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        }
        // Needed in both cases: the C library keeps the zone it last loaded until it is told to
        // look again.
        tzset();
    }

private:
    // Tells an unset TZ from an empty one, which the C library reads as UTC; savedTz_ alone could
    // not.
    bool hadTz_ = false;
    std::string savedTz_;
};

// Gives each test an appliance with four real zones, a zone list, the folders the switch writes to
// and a settings file with one foreign key.
class TimeTest : public ::testing::Test {
protected:
    TimeTest()
    {
        // "/usr/share" becomes a folder of the appliance's own, with the
        // machine's data linked in and a zone folder of real compiled zones.
        unlink("/usr/share");
        Appliance::MakeDirs("/usr/share");
        for (const auto &entry : std::filesystem::directory_iterator("/.vexasim/host/usr/share")) {
            const std::string name = entry.path().filename();
            // Were this one linked too, the zone folder made below would land in the machine's own
            // data.
            if (name != "zoneinfo") {
                symlink(entry.path().c_str(), ("/usr/share/" + name).c_str());
            }
        }
        Appliance::MakeDirs(kZoneDir);
        // The appliance names its zones by city alone, while the machine's database files them by
        // region. Kwajalein and Atlantis are left out on purpose, as tests depend on their
        // absence.
        for (const auto &[name, source] : {std::pair<const char *, const char *>{"Taipei", "Asia/Taipei"},
                                           {"Amsterdam", "Europe/Amsterdam"},
                                           {"Dubai", "Asia/Dubai"},
                                           {"Fiji", "Pacific/Fiji"}}) {
            Appliance::WriteFile(std::string(kZoneDir) + name,
                                 Appliance::ReadFile(std::string("/.vexasim/host/usr/share/zoneinfo/") + source));
        }
        Appliance::WriteFile(kZoneList, kTzList);
        // The clock file and the kernel's zone record go into these two folders. A missing
        // "/etc/sysconfig" makes the switch fail, which one test brings about by removing it.
        Appliance::MakeDirs("/etc/sysconfig");
        Appliance::MakeDirs("/sys/kernel");
        // A line that has nothing to do with the zone, so the tests can see that it outlives the
        // update.
        Appliance::WriteFile("/etc/vexainfo.conf", "hostname=\"nas\"\n");
    }

    // The raw bytes of a compiled zone, to compare with "/etc/localtime", which is expected to be
    // an exact copy.
    static std::string Zone(const std::string &name) { return Appliance::ReadFile(std::string(kZoneDir) + name); }
    // The expected clock file. Despite its name, the UTC key carries the daylight-saving flag: it
    // is true for a zone that knows summer time.
    static std::string Clock(const std::string &zone, bool dst)
    {
        return "ZONE=Timezone/" + zone + "\nUTC=" + (dst ? "true" : "false") + "\nARC=false\n";
    }

    // Declared before app and therefore destroyed after it, so the last tzset runs once the
    // appliance object has been torn down.
    ProcessZone processZone_;
    Appliance app;
};

// Follows one successful switch through its effects: the zone copy, the TZ string, the settings,
// the clock file, the kernel and the running process.
TEST_F(TimeTest, SwitchingTheZoneSetsEveryFileAndTheProcess)
{
    ASSERT_EQ(1, VEXAZoneSet("Dubai"));
    EXPECT_EQ(Zone("Dubai"), Appliance::ReadFile("/etc/localtime"));
    EXPECT_EQ("<+04>-4\n", Appliance::ReadFile("/etc/TZ"));
    // The key was not there before, so it is appended and the hostname line stays as it was.
    EXPECT_EQ("hostname=\"nas\"\ntimezone=\"Dubai\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
    EXPECT_EQ(Clock("Dubai", false), Appliance::ReadFile("/etc/sysconfig/clock"));
    // The C library counts this in seconds west of UTC, so a zone four hours to the east gives
    // -14400.
    EXPECT_EQ(-4 * 3600, timezone);
    // The same offset in minutes, again counted westward: 4 * 60 = 240 with a minus sign.
    EXPECT_EQ("minuteswest=-240 dsttime=0\n", Appliance::ReadFile("/sys/kernel/tz_model"));

    // The process tells local time by the new zone.
    const time_t noon = 1700049600; // 2023-11-15 12:00:00 UTC
    struct tm local;
    // POSIX does not oblige localtime_r to reload the zone, so the right hour, 12 + 4 = 16, rests
    // on the switch having done it.
    ASSERT_NE(nullptr, localtime_r(&noon, &local));
    EXPECT_EQ(16, local.tm_hour);
}

// Each file the switch writes is on the disk before it takes its name, and
// synced once: a second sync of the same bytes is a wait for the disk for
// nothing.
TEST_F(TimeTest, EachFileOfTheSwitchIsSyncedOnceBeforeItsRename)
{
    // Created after the fixture's own writes, so that the calls it lists are those of the switch.
    vexasim::SyncCalls calls;
    ASSERT_EQ(1, VEXAZoneSet("Dubai"));
    for (const char *path : {"/etc/localtime", "/etc/vexainfo.conf", "/etc/TZ", "/etc/sysconfig/clock"}) {
        SCOPED_TRACE(path);
        const int renamed = calls.FindRenameTo(path);
        ASSERT_GE(renamed, 0) << calls.Text();
        // The entry of a rename holds the old name, which is the temporary file whose sync has to
        // be found.
        const std::string temp = calls.Calls()[static_cast<size_t>(renamed)].path;
        EXPECT_EQ(1, calls.Count('F', temp)) << calls.Text();
        // The order is what counts: with the bytes on the disk before the rename, a power cut
        // leaves either the old file or the complete new one under the final name.
        EXPECT_LT(calls.Find('F', temp), renamed) << calls.Text();
    }
}

// The flag is the C library's: whether the zone knows daylight-saving time
// at all (Dubai never had it; Amsterdam has it each summer).
TEST_F(TimeTest, ClockFlagIsTheNewZones)
{
    // Starts from a zone without summer time, so a flag worked out before the new zone was loaded
    // would come out false for Amsterdam and be caught.
    ASSERT_EQ(1, VEXAZoneSet("Dubai"));
    ASSERT_EQ(1, VEXAZoneSet("Amsterdam"));
    EXPECT_EQ(Clock("Amsterdam", true), Appliance::ReadFile("/etc/sysconfig/clock"));
    // The standard offset of one hour. It leaves summer time out, so the test gives the same
    // result in every season.
    EXPECT_EQ(-3600, timezone);
    int dst = -1;
    // Reads the flag back from the clock file just written, so writer and reader have to agree on
    // the key and its spelling.
    EXPECT_EQ(0, VEXAZoneIsDayLightSaving(&dst));
    EXPECT_EQ(1, dst);

    ASSERT_EQ(1, VEXAZoneSet("Dubai"));
    EXPECT_EQ(Clock("Dubai", false), Appliance::ReadFile("/etc/sysconfig/clock"));
    EXPECT_EQ(0, VEXAZoneIsDayLightSaving(&dst));
    EXPECT_EQ(0, dst);
    // The record gains one line per switch. dsttime stays 0 for Amsterdam as well: the
    // daylight-saving flag goes into the clock file and not to the kernel.
    EXPECT_EQ("minuteswest=-240 dsttime=0\nminuteswest=-60 dsttime=0\nminuteswest=-240 dsttime=0\n",
              Appliance::ReadFile("/sys/kernel/tz_model"));
}

// Kwajalein has neither a zone file nor a list entry here, so the switch succeeds only if the name
// is exchanged before the first lookup. The settings then hold the new name too, not the one asked
// for.
TEST_F(TimeTest, KwajaleinBecomesFijiEverywhere)
{
    ASSERT_EQ(1, VEXAZoneSet("Kwajalein"));
    EXPECT_EQ(Zone("Fiji"), Appliance::ReadFile("/etc/localtime"));
    EXPECT_EQ("<+12>-12\n", Appliance::ReadFile("/etc/TZ"));
    EXPECT_EQ("hostname=\"nas\"\ntimezone=\"Fiji\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
    // True although the list's "<+12>-12" has no summer rule: the flag comes from the compiled
    // zone, and Fiji has had daylight-saving time in the past.
    EXPECT_EQ(Clock("Fiji", true), Appliance::ReadFile("/etc/sysconfig/clock"));
    EXPECT_EQ(-12 * 3600, timezone);
}

TEST_F(TimeTest, RefusedZonesChangeNothing)
{
    // Every name that is no file of the zone folder itself: a missing zone,
    // and names that would reach a file through a separator or "..".
    struct Case {
        const char *name = {};
        // "../Timezone/Taipei" and "./Taipei" do lead to a real zone file, so a check that the
        // file exists would let them pass; the name itself has to be refused. The empty name leads
        // to the zone folder.
        const char *zone = {};
        // Part of the expected message. A null zone has one of its own, since there is no path to
        // report.
        const char *logged = {};
    } cases[] = {
        {.name = "no zone file", .zone = "Atlantis", .logged = "stat [/usr/share/zoneinfo/Timezone/Atlantis] failed"},
        {.name = "up and back", .zone = "../Timezone/Taipei", .logged = "failed"},
        {.name = "through the folder", .zone = "./Taipei", .logged = "failed"},
        {.name = "a path", .zone = "/etc/passwd", .logged = "failed"},
        {.name = "the folder", .zone = "", .logged = "failed"},
        {.name = "dot", .zone = ".", .logged = "failed"},
        {.name = "dot dot", .zone = "..", .logged = "failed"},
        {.name = "none", .zone = nullptr, .logged = "szZone input null"},
    };
    // Contents that no switch would write, so that a write to one of the four files shows up even
    // if the call goes on to fail.
    Appliance::WriteFile("/etc/localtime", "old zone");
    Appliance::WriteFile("/etc/TZ", "OLD\n");
    Appliance::WriteFile("/etc/vexainfo.conf", "timezone=\"Amsterdam\"\n");
    Appliance::WriteFile("/etc/sysconfig/clock", Clock("Amsterdam", true));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has to log its own refusal; "failed" from the case before would otherwise be
        // enough.
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAZoneSet(c.zone));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(std::string("VEXAZoneSet(")));
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_EQ("old zone", Appliance::ReadFile("/etc/localtime"));
        EXPECT_EQ("OLD\n", Appliance::ReadFile("/etc/TZ"));
        EXPECT_EQ("timezone=\"Amsterdam\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
        EXPECT_EQ(Clock("Amsterdam", true), Appliance::ReadFile("/etc/sysconfig/clock"));
    }
    // The fixture makes only the folder, so a missing file means the kernel was not told of a zone
    // in any of the cases.
    EXPECT_FALSE(Appliance::Exists("/sys/kernel/tz_model"));
}

// A zone with a file but no list entry costs only the TZ string: the call logs it, still answers
// 1, and "/etc/TZ" keeps the value it had.
TEST_F(TimeTest, ZoneMissingFromTheListStillSwitches)
{
    Appliance::WriteFile(kZoneList, "Taipei=CST-8\n");
    Appliance::WriteFile("/etc/TZ", "CST-8\n");
    ASSERT_EQ(1, VEXAZoneSet("Amsterdam"));
    EXPECT_EQ("CST-8\n", Appliance::ReadFile("/etc/TZ"));
    EXPECT_EQ(Zone("Amsterdam"), Appliance::ReadFile("/etc/localtime"));
    EXPECT_EQ(Clock("Amsterdam", true), Appliance::ReadFile("/etc/sysconfig/clock"));
    EXPECT_TRUE(app.Logged("Failed to get the short zone [Amsterdam] from [/usr/share/zoneinfo/Timezone/tzlist]"));
}

// A rename onto a link replaces the link, whereas opening it for writing would have changed the
// file behind it.
TEST_F(TimeTest, LinkedLocaltimeIsReplacedNotWrittenThrough)
{
    Appliance::WriteFile("/etc/zone.keep", "kept");
    ASSERT_EQ(0, symlink("/etc/zone.keep", "/etc/localtime"));
    ASSERT_EQ(1, VEXAZoneSet("Taipei"));
    struct stat st;
    // lstat looks at the name itself; stat would follow a leftover link and report a regular file
    // either way.
    ASSERT_EQ(0, lstat("/etc/localtime", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Zone("Taipei"), Appliance::ReadFile("/etc/localtime"));
    EXPECT_EQ("kept", Appliance::ReadFile("/etc/zone.keep"));
}

TEST_F(TimeTest, ClockFileThatCannotBeWrittenFailsAfterTheZoneChanged)
{
    // Works only because the folder is still empty: the fixture makes no clock file.
    ASSERT_EQ(0, rmdir("/etc/sysconfig"));
    EXPECT_EQ(-1, VEXAZoneSet("Taipei"));
    EXPECT_TRUE(app.Logged("VEXAZoneSet("));
    EXPECT_TRUE(app.Logged("fopen SZF_CLOCK_TMP failed"));
    // What came before the clock file stays changed.
    EXPECT_EQ(Zone("Taipei"), Appliance::ReadFile("/etc/localtime"));
    EXPECT_EQ("hostname=\"nas\"\ntimezone=\"Taipei\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
    // The kernel comes after the clock file in the order of steps, so the failure returns before
    // it is told.
    EXPECT_FALSE(Appliance::Exists("/sys/kernel/tz_model"));
}

// The switch takes the settings lock before it touches a file, so a lock it cannot get leaves the
// zone entirely as it was.
TEST_F(TimeTest, SettingsLockHeldElsewhereStopsTheSwitch)
{
    // The lock folder has to be there before the holder can open a file in it.
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    // A shared lock is enough to stop the switch, since it only gets in the way of an exclusive
    // one.
    vlibctest::LockHolder holder("/tmp/lock/lock_vexainfo", LOCK_SH);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, VEXAZoneSet("Taipei"));
    // The lock is waited for before the call gives up, so this test really takes several seconds.
    // The steady clock is used because it does not jump when the system time is set.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(app.Logged("): lock file failed"));
    EXPECT_FALSE(Appliance::Exists("/etc/localtime"));
}

// Covers reading into a buffer, measuring without one, and the failures, each with the length it
// reports.
TEST_F(TimeTest, ZoneNameOfTheSettings)
{
    struct Case {
        const char *name = {};
        const char *settings = {};
        // False passes a null buffer. With size 0 that is a request for the length; with another
        // size it is a bad argument.
        bool buffer = {};
        int size = {};
        int ret = {};
        // Counts the terminating zero: "Taipei" gives 6 + 1 = 7, so 7 bytes are an exact fit. A
        // buffer that is too small still learns the full need, 11 + 1 = 12 for "Africa/Abid". A
        // missing key gives 0, and a bad argument leaves the -7 in place.
        int len = {};
        int code = {};
        // Null where the buffer is not compared, which is so for the measuring call and the
        // failures.
        const char *zone = {};
    } cases[] = {
        {.name = "read",
         .settings = "timezone=\"Taipei\"\n",
         .buffer = true,
         .size = 64,
         .ret = 0,
         .len = 7,
         .zone = "Taipei"},
        {.name = "exact fit",
         .settings = "timezone=\"Taipei\"\n",
         .buffer = true,
         .size = 7,
         .ret = 0,
         .len = 7,
         .zone = "Taipei"},
        {.name = "measured", .settings = "timezone=\"Taipei\"\n", .buffer = false, .size = 0, .ret = 0, .len = 7},
        {.name = "too small",
         .settings = "timezone=Africa/Abid\n",
         .buffer = true,
         .size = 4,
         .ret = -1,
         .len = 12,
         .code = VLIBC_ERR_BUFFER_TOO_SMALL},
        {.name = "absent",
         .settings = "hostname=nas\n",
         .buffer = true,
         .size = 64,
         .ret = -1,
         .len = 0,
         .code = VLIBC_ERR_NOT_FOUND},
        {.name = "size without buffer",
         .settings = "timezone=Taipei\n",
         .buffer = false,
         .size = 8,
         .ret = -1,
         .len = -7,
         .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        char zone[64] = "";
        int len = -7;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ret, VEXAZoneGet(c.buffer ? zone : nullptr, c.size, &len));
        EXPECT_EQ(c.len, len);
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        if (c.zone) {
            EXPECT_STREQ(c.zone, zone);
        }
    }
    VLIBCErrorCodeSet(0);
    char zone[8];
    // The length output is required even when the buffer would be large enough.
    EXPECT_EQ(-1, VEXAZoneGet(zone, sizeof(zone), nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // Stands after the calls above, so it covers their failing ways out as well: a lock kept by
    // one of them would refuse this exclusive one.
    EXPECT_EQ(0, VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, 0)) << "the settings lock was let go";
    VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
}

// The flag is read from the UTC key alone. "true" counts in any mix of case and with or without
// quotes; another word, such as "yes", is a plain 0 and not an error.
TEST_F(TimeTest, DaylightSavingFlagOfTheClockFile)
{
    struct Case {
        const char *clock = {}; // nullptr: no clock file
        int ret = {};
        int flag = {};
    } cases[] = {
        {.clock = "ZONE=Timezone/Amsterdam\nUTC=true\nARC=false\n", .ret = 0, .flag = 1},
        {.clock = "UTC=TRUE\n", .ret = 0, .flag = 1},
        {.clock = "UTC=\"True\"\n", .ret = 0, .flag = 1},
        {.clock = "UTC=false\n", .ret = 0, .flag = 0},
        {.clock = "UTC=yes\n", .ret = 0, .flag = 0},
        {.clock = "ZONE=Timezone/Taipei\n", .ret = -1, .flag = -7},
        {.clock = nullptr, .ret = -1, .flag = -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clock ? c.clock : "no file");
        // Otherwise the last case would read the file of the one before it and not meet a missing
        // one.
        unlink("/etc/sysconfig/clock");
        if (c.clock) {
            Appliance::WriteFile("/etc/sysconfig/clock", c.clock);
        }
        app.ClearLog();
        int flag = -7;
        EXPECT_EQ(c.ret, VEXAZoneIsDayLightSaving(&flag));
        // Where the key or the whole file is missing, the caller's variable keeps its -7.
        EXPECT_EQ(c.flag, flag);
        // Checked both ways: the message has to appear on failure and stay away on success, which
        // is why the log is cleared for each case.
        EXPECT_EQ(c.ret != 0, app.Logged("VEXAZoneIsDayLightSaving: fail to get UTC"));
    }
    EXPECT_EQ(-1, VEXAZoneIsDayLightSaving(nullptr));
    EXPECT_TRUE(app.Logged("VEXAZoneIsDayLightSaving: parameter error"));
}

// The update works on the first line that holds the key and is no comment: it replaces the line,
// removes it if no new one is given, and appends the new one if nothing matched.
TEST_F(TimeTest, NtpConfigurationLines)
{
    // Has "server" in a comment and in two live lines, so a test can see both that the comment is
    // passed over and that the second live line is left alone.
    constexpr const char *kConf = "# server pool.ntp.org\n"
                                  "driftfile /var/lib/ntp/drift\n"
                                  "server time.example.com iburst\n"
                                  "restrict default nomodify\n"
                                  "server second.example.com\n";
    struct Case {
        const char *name = {};
        // Searched for in the whole line, not just at its start: "nomodify" finds the "restrict"
        // line. "pool.ntp.org" occurs only in the comment, so there is nothing to delete, and that
        // counts as success.
        const char *key = {};
        // Null asks for a deletion. A given line takes the place of the whole old one, so "iburst"
        // survives a replacement only because the new line repeats it.
        const char *line = {};
        int ret = {};
        const char *after = {};
    } cases[] = {
        {.name = "replaced",
         .key = "server",
         .line = "server pool.ntp.org iburst",
         .ret = 0,
         .after = "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver pool.ntp.org iburst\n"
                  "restrict default nomodify\nserver second.example.com\n"},
        {.name = "appended",
         .key = "tinker",
         .line = "tinker panic 0",
         .ret = 0,
         .after = "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver time.example.com iburst\n"
                  "restrict default nomodify\nserver second.example.com\ntinker panic 0\n"},
        {.name = "key found anywhere in a line",
         .key = "nomodify",
         .line = "restrict default ignore",
         .ret = 0,
         .after = "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver time.example.com iburst\n"
                  "restrict default ignore\nserver second.example.com\n"},
        {.name = "deleted",
         .key = "server",
         .line = nullptr,
         .ret = 0,
         .after = "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nrestrict default nomodify\n"
                  "server second.example.com\n"},
        {.name = "nothing to delete", .key = "pool.ntp.org", .line = nullptr, .ret = 0, .after = kConf},
        {.name = "no key", .key = nullptr, .line = "server x", .ret = -1, .after = kConf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew each time, so no case builds on the result of another.
        Appliance::WriteFile("/etc/ntp.conf", kConf);
        EXPECT_EQ(c.ret, VLIBTimeUpdateConf(c.key, c.line));
        EXPECT_EQ(c.after, Appliance::ReadFile("/etc/ntp.conf"));
    }

    app.ClearLog();
    unlink("/etc/ntp.conf");
    // A missing file is a failure even with a line to add; the append seen above needs a file to
    // read first.
    EXPECT_EQ(-1, VLIBTimeUpdateConf("server", "server x"));
    EXPECT_TRUE(app.Logged("time_update_conf.cpp ("));
    EXPECT_TRUE(app.Logged(") Failed to get line in ntp.conf (0x900)"));
}

} // namespace
