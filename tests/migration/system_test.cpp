// The logging, time, DDNS and database steps on the files of an older
// release, each run twice: the second run finds its work done.
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/migration.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;

// Runs the migration steps against configuration files laid out as an older release left them,
// then compares the files, the log and the recorded commands with what is expected. Files are
// written and read at absolute paths through Appliance, while app holds the log and the calls made
// to fake programs. Both collect over a whole test, so cases in a loop rewrite their input and,
// where a message could come from an earlier case, clear the log. The syslog and database fixtures
// build on the plain one and add the programs those steps start.
constexpr const char *kDdns = "/etc/ddns.conf";
constexpr const char *kNtp = "/etc/ntp.conf";

// Base of the fixtures below: a derived SetUp calls this one first and then adds its own files and
// fakes.
class SystemStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { Appliance::MakeDirs("/usr/vexa/etc"); }
};

// Only a section that holds at least one pair counts as an account. The bare heading in the third
// case must therefore leave the file as it was, just like a file without the heading.
TEST_F(SystemStepTest, TheMakersDdnsAccountGetsTheHeartbeat)
{
    struct Case {
        const char *name;
        const char *conf;
        // Text the converted file must contain; nullptr means the file must come out byte for byte
        // as it went in.
        const char *after;
    } cases[] = {
        {.name = "account set up",
         .conf = "[Vexamark]\n\thostname=nas.example\n[other]\n\tuser=x\n",
         .after = "enable_heartbeat=yes"},
        {.name = "no account", .conf = "[other]\n\tuser=x\n", .after = nullptr},
        {.name = "an empty section is no account", .conf = "[Vexamark]\n[other]\n\tuser=x\n", .after = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kDdns, c.conf);
        ASSERT_EQ(0, UpdateDDNSConfHeartbeat());
        // The result of the first run is the yardstick for the second, which may neither add the
        // line again nor change anything else.
        const std::string once = Appliance::ReadFile(kDdns);
        if (c.after) {
            // A search, not a comparison of the whole file, so the place of the new line within
            // the file is left open.
            EXPECT_NE(std::string::npos, once.find(c.after));
            EXPECT_NE(std::string::npos, once.find("hostname=nas.example"));
            // Heading and pair are sought as one string: a heartbeat line slipped in between them,
            // under the wrong section, would make this fail.
            EXPECT_NE(std::string::npos, once.find("[other]\n\tuser=x\n"));
        } else {
            EXPECT_EQ(c.conf, once);
        }
        ASSERT_EQ(0, UpdateDDNSConfHeartbeat());
        EXPECT_EQ(once, Appliance::ReadFile(kDdns));
    }
    // A box that never had the file is no error: the step has nothing to do and reports success.
    unlink(kDdns);
    EXPECT_EQ(0, UpdateDDNSConfHeartbeat());
}

// The account moves only if the Chinese section is absent or empty. If that section already holds
// a pair, both sections stay as they are, so that the user's other account is not overwritten.
TEST_F(SystemStepTest, TheDnsPodAccountMovesToTheChineseDomain)
{
    // Ends with a newline so that the cases can put it before or after another section without
    // joining two lines.
    const std::string intl = "[dnspod.com]\n\tprovider=dnspod.com\n\tusername=me\n\tpassword=secret\n";
    struct Case {
        const char *name;
        std::string conf;
        // False means that the file must stay byte for byte the same, which also covers the
        // international section.
        bool moved;
    } cases[] = {
        {.name = "international account", .conf = "[Vexamark]\n\ta=1\n" + intl, .moved = true},
        {.name = "a Chinese account stays", .conf = intl + "[dnspod.cn]\n\tusername=other\n", .moved = false},
        // The account must not be lost with the international section.
        {.name = "an empty Chinese section takes the account", .conf = "[dnspod.cn]\n" + intl, .moved = true},
        {.name = "no international account", .conf = "[Vexamark]\n\ta=1\n", .moved = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kDdns, c.conf);
        ASSERT_EQ(0, UpdateDDNSConfDNSPod());
        const std::string once = Appliance::ReadFile(kDdns);
        if (c.moved) {
            EXPECT_EQ(std::string::npos, once.find("[dnspod.com]"));
            const size_t cn = once.find("[dnspod.cn]\n");
            ASSERT_NE(std::string::npos, cn);
            // Cut from the new heading to the end of the file, so pairs that stand before the
            // heading cannot satisfy the checks below. The provider must change from dnspod.com to
            // dnspod.cn, while user name and password go over unchanged.
            const std::string section = once.substr(cn);
            EXPECT_NE(std::string::npos, section.find("\tprovider=dnspod.cn\n"));
            EXPECT_NE(std::string::npos, section.find("\tusername=me\n"));
            EXPECT_NE(std::string::npos, section.find("\tpassword=secret\n"));
            EXPECT_TRUE(app.Logged("UpdateDDNSConfDNSPod for dnspod.cn Success"));
        } else {
            EXPECT_EQ(c.conf, once);
        }
        ASSERT_EQ(0, UpdateDDNSConfDNSPod());
        EXPECT_EQ(once, Appliance::ReadFile(kDdns));
        // Without this, the success line logged by the first case would also satisfy the third,
        // even if that run had logged nothing.
        app.ClearLog();
    }
}

// The account's pairs go over as they were read: a carriage return inside
// an old value ends no line for the readers of the file, so it moves with
// the account, into a new section or into an empty one that stands there.
TEST_F(SystemStepTest, TheDnsPodAccountMovesWithACarriageReturnInsideAnOldValue)
{
    const std::string intl = "[dnspod.com]\n\tprovider=dnspod.com\n\tusername=me\rtoo\n";
    // The first text has no Chinese section, so one must be created; the second has an empty one
    // that must be filled. Both have to give the same account.
    for (const std::string &conf : {intl, "[dnspod.cn]\n" + intl}) {
        SCOPED_TRACE(conf);
        Appliance::WriteFile(kDdns, conf);
        // Makes the second text earn its own success line instead of finding the one from the
        // first.
        app.ClearLog();
        ASSERT_EQ(0, UpdateDDNSConfDNSPod());
        const std::string once = Appliance::ReadFile(kDdns);
        EXPECT_EQ(std::string::npos, once.find("[dnspod.com]")) << once;
        const size_t cn = once.find("[dnspod.cn]\n");
        ASSERT_NE(std::string::npos, cn) << once;
        EXPECT_NE(std::string::npos, once.find("\tusername=me\rtoo\n", cn)) << once;
        EXPECT_NE(std::string::npos, once.find("\tprovider=dnspod.cn\n", cn)) << once;
        EXPECT_TRUE(app.Logged("UpdateDDNSConfDNSPod for dnspod.cn Success"));
        // The file is also read back through the section reader, because the raw text alone would
        // not show whether a reader stops at the carriage return. The value is six characters,
        // "me", the return and "too", and fits the buffer with room to spare.
        char user[32] = "";
        ASSERT_EQ(0, VLIBCFileGetSectionValue(kDdns, "dnspod.cn", "username", user, sizeof(user)));
        EXPECT_STREQ("me\rtoo", user);
        ASSERT_EQ(0, UpdateDDNSConfDNSPod());
        EXPECT_EQ(once, Appliance::ReadFile(kDdns));
    }
}

// Whatever servers the old file names, exactly one active server line may remain, marked prefer
// and standing last. The ntpdate jobs and the pool file go in the same step.
TEST_F(SystemStepTest, NtpKeepsOnlyThePreferredServer)
{
    struct Case {
        const char *name;
        const char *conf;
        const char *after;
    } cases[] = {
        {.name = "two servers and no prefer line",
         .conf =
             "driftfile /var/lib/ntp/drift\nserver 0.pool.example iburst\nlogfile /var/log/ntp\n"
             "server 1.pool.example\nfudge 127.127.1.0 stratum 10\nincludefile /etc/ntp.conf.pool\nrestrict default\n",
         .after = "restrict default\nserver 0.pool.example iburst prefer\n"},
        {.name = "no server at all",
         .conf = "restrict default\n",
         .after = "restrict default\nserver 127.127.1.0 prefer\n"},
        {.name = "the preferred server stays as it is, at the end",
         .conf = "server a.example\nserver b.example prefer iburst\nrestrict default\nserver c.example\n",
         .after = "restrict default\nserver b.example prefer iburst\n"},
        {.name = "comment lines are no servers",
         .conf = "# server x\nserver y\n",
         .after = "# server x\nserver y prefer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kNtp, c.conf);
        // Written anew for each case, since the step deletes the pool file and thins out the
        // crontab.
        Appliance::WriteFile("/etc/ntp.conf.pool", "server 2.pool.example\n");
        Appliance::WriteFile("/etc/crontab", "0 * * * * root /usr/sbin/ntpdate -b pool.example\n"
                                             "0 3 * * * root /usr/bin/other\n"
                                             "30 * * * * root /usr/sbin/ntpdate -u\n");
        // On the second run the only server line already says prefer, so it must be picked as it
        // stands and not get the word a second time.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateNtpConf());
            EXPECT_EQ(c.after, Appliance::ReadFile(kNtp));
            EXPECT_FALSE(Appliance::Exists("/etc/ntp.conf.pool"));
            // Both ntpdate jobs go, whatever their schedule or options; the unrelated job between
            // them must survive.
            EXPECT_EQ("0 3 * * * root /usr/bin/other\n", Appliance::ReadFile("/etc/crontab"));
        }
    }
}

TEST_F(SystemStepTest, NtpServersStayWhenThePreferredOneCannotBeRead)
{
    // A prefer line longer than its buffer cannot be read: rather than
    // leave the daemon without a server, the server lines stay.
    const std::string conf = "server a.example\nserver " + std::string(130, 'b') + " prefer\nlogfile /var/log/ntp\n";
    // The long line has 144 characters: 7 for "server ", 130 for the name and 7 for " prefer".
    Appliance::WriteFile(kNtp, conf);
    ASSERT_EQ(0, UpdateNtpConf());
    EXPECT_TRUE(app.Logged("Failed to get prefer line in /etc/ntp.conf."));
    // Only the server lines are spared. The logfile line is still removed, so the failure does not
    // end the clean-up.
    EXPECT_EQ("server a.example\nserver " + std::string(130, 'b') + " prefer\n", Appliance::ReadFile(kNtp));
    // No crontab: logged, and the step goes on.
    EXPECT_TRUE(app.Logged("Failed to remove ntpdate in /etc/crontab."));

    // A server line that fits its buffer but not with " prefer" added would
    // be cut into another server's name.
    const std::string server = "server " + std::string(118, 'c');
    // The first line has 125 characters, 7 and 118, and would grow to 132 with " prefer" added. It
    // can thus be read but not extended.
    Appliance::WriteFile(kNtp, server + "\nserver d.example\n");
    ASSERT_EQ(0, UpdateNtpConf());
    EXPECT_TRUE(app.Logged("Failed to get server line in /etc/ntp.conf."));
    // Nothing else in this file is up for removal, so it must come out unchanged, with the second
    // server still there.
    EXPECT_EQ(server + "\nserver d.example\n", Appliance::ReadFile(kNtp));
}

TEST_F(SystemStepTest, NtpWithoutItsConfigurationOnlyCleansTheCrontab)
{
    Appliance::WriteFile("/etc/crontab", "0 * * * * root /usr/sbin/ntpdate -b pool.example\n");
    // A folder at the configuration's path means that there is no file to convert, yet the step
    // must still report success and go on to the crontab.
    Appliance::MakeDirs(kNtp);
    ASSERT_EQ(0, UpdateNtpConf());
    // The single line was an ntpdate job, so the crontab ends up empty.
    EXPECT_EQ("", Appliance::ReadFile("/etc/crontab"));
}

// Exports that exist are replaced where they stand, so LANG stays before LC_ALL in the first case.
// Missing ones are appended with LC_ALL first, which is why the two expected texts differ in
// order.
TEST_F(SystemStepTest, LoginShellsSpeakUtf8)
{
    struct Case {
        const char *name;
        const char *profile;
        const char *after;
    } cases[] = {
        {.name = "another locale",
         .profile = "PATH=/bin\nexport LANG=C\nexport LC_ALL=C\n",
         .after = "PATH=/bin\nexport LANG=en_US.UTF-8\nexport LC_ALL=en_US.UTF-8\n"},
        {.name = "no locale",
         .profile = "PATH=/bin\n",
         .after = "PATH=/bin\nexport LC_ALL=en_US.UTF-8\nexport LANG=en_US.UTF-8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/profile", c.profile);
        // The second run must recognise its own lines and not append another pair.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateProfileLocale());
            EXPECT_EQ(c.after, Appliance::ReadFile("/etc/profile"));
        }
    }
}

// Adds a fake package tool that records its calls, and an obsolete system.conf that the step has
// to delete.
class SyslogStepTest : public SystemStepTest {
protected:
    void SetUp() override
    {
        SystemStepTest::SetUp();
        app.InstallFake("/usr/vexa/bin/vexapkg");
        Appliance::MakeDirs("/usr/vexa/etc/vexasyslog");
        Appliance::WriteFile("/usr/vexa/etc/vexasyslog/system.conf", "old\n");
    }
};

// The full conversion: one client file and three server files are gathered under /etc/vexasyslog,
// and the old places are emptied. setting.conf becomes server.conf, while the two notify files
// keep their names.
TEST_F(SyslogStepTest, ClientAndServerSettingsMoveIntoTheirFolder)
{
    Appliance::WriteFile("/etc/vexasyslog.conf", "server=10.0.0.1\n");
    Appliance::MakeDirs("/var/packages/DazezoZevede/etc");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/setting.conf", "port=514\n");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.conf", "mail=yes\n");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.filter", "level=err\n");
    Appliance::MakeDirs("/usr/vexa/etc/vexadazezozevede");
    Appliance::WriteFile("/usr/vexa/etc/vexadazezozevede/db", "x");
    // On the second run the sources are gone and the targets exist; the step must take that as
    // finished, not as a failed move.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateSyslogConf());
        EXPECT_EQ("server=10.0.0.1\n", Appliance::ReadFile("/etc/vexasyslog/client.conf"));
        EXPECT_EQ("port=514\n", Appliance::ReadFile("/etc/vexasyslog/server.conf"));
        EXPECT_EQ("mail=yes\n", Appliance::ReadFile("/etc/vexasyslog/notify.conf"));
        EXPECT_EQ("level=err\n", Appliance::ReadFile("/etc/vexasyslog/notify.filter"));
        EXPECT_FALSE(Appliance::Exists("/etc/vexasyslog.conf"));
        EXPECT_FALSE(Appliance::Exists("/var/packages/DazezoZevede/etc/setting.conf"));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/vexasyslog/system.conf"));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/vexadazezozevede"));
    }
    struct stat st;
    ASSERT_EQ(0, stat("/etc/vexasyslog", &st));
    // The mask keeps the set-id and sticky bits as well, so the folder must be open to its owner
    // alone and carry no extra bits.
    EXPECT_EQ(0700u, st.st_mode & 07777);
    // The removal and the uninstall run every time.
    const std::vector<vexasim::FakeCall> calls = app.Calls("/usr/vexa/bin/vexapkg");
    ASSERT_EQ(2u, calls.size());
    // One call for each run, so index 1 is the call of the second run.
    EXPECT_EQ((std::vector<std::string>{"uninstall", "DazezoZevede"}), calls[1].args);
    // The log was not cleared between the runs, so this covers both.
    EXPECT_FALSE(app.Logged("failed"));
}

TEST_F(SyslogStepTest, WithoutTheServerPackageTheCleanUpStillRuns)
{
    vexasim::FakeSpec refuses;
    refuses.responses = {vexasim::FakeResponse{.status = 1, .out = "", .err = "not installed\n"}};
    // Replaces the fake from SetUp by one that exits with status 1, as when the package is not
    // installed.
    app.InstallFake("/usr/vexa/bin/vexapkg", refuses);
    Appliance::WriteFile("/etc/vexasyslog.conf", "server=10.0.0.1\n");
    // A refused uninstall is logged but does not fail the step; only the settings decide the
    // result here.
    ASSERT_EQ(0, UpdateSyslogConf());
    EXPECT_EQ("server=10.0.0.1\n", Appliance::ReadFile("/etc/vexasyslog/client.conf"));
    // Without a package there are no server settings, and no empty file may be made up in their
    // place.
    EXPECT_FALSE(Appliance::Exists("/etc/vexasyslog/server.conf"));
    EXPECT_EQ(1u, app.Calls("/usr/vexa/bin/vexapkg").size());
    EXPECT_TRUE(app.Logged("failed to unistall package (Syslog Server)"));
    EXPECT_TRUE(app.Logged("failed to uninstall Syslog Server package"));
}

// Neither the old client file nor an already moved client.conf exists. That cannot be taken for
// finished work, so the step fails, unlike a second run after a good move.
TEST_F(SyslogStepTest, NoClientSettingsAtAllFailTheClientHalf)
{
    EXPECT_EQ(-1, UpdateSyslogConf());
    EXPECT_TRUE(app.Logged("failed to move /etc/vexasyslog.conf"));
    EXPECT_TRUE(app.Logged("failed to update Syslog Client"));
    // The obsolete files go all the same.
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/vexasyslog/system.conf"));
}

// The three server files move in a fixed order: setting.conf, notify.conf, notify.filter. With the
// middle one missing, the first has already arrived as server.conf and the last is still in the
// package, and the step reports -1.
TEST_F(SyslogStepTest, AServerMoveThatFailsFailsTheStep)
{
    Appliance::WriteFile("/etc/vexasyslog.conf", "server=10.0.0.1\n");
    Appliance::MakeDirs("/var/packages/DazezoZevede/etc");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/setting.conf", "port=514\n");
    // notify.conf is missing: the move stops there.
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.filter", "level=err\n");
    EXPECT_EQ(-1, UpdateSyslogConf());
    EXPECT_TRUE(app.Logged("failed to move /var/packages/DazezoZevede/etc/notify.conf"));
    EXPECT_TRUE(app.Logged("failed to update Syslog Server"));
    EXPECT_EQ("port=514\n", Appliance::ReadFile("/etc/vexasyslog/server.conf"));
    EXPECT_EQ("level=err\n", Appliance::ReadFile("/var/packages/DazezoZevede/etc/notify.filter"));
}

TEST_F(SyslogStepTest, NotificationSettingsAStopLeftInThePackageFollowTheServerSettings)
{
    // A stop right after the server settings moved: the notification
    // settings are still in the package, which the step uninstalls.
    Appliance::WriteFile("/etc/vexasyslog/client.conf", "server=10.0.0.1\n", 0600);
    // The server settings are already in place and setting.conf is gone from the package, which is
    // how the step can tell an interrupted move from one not yet begun.
    Appliance::WriteFile("/etc/vexasyslog/server.conf", "port=514\n");
    Appliance::MakeDirs("/var/packages/DazezoZevede/etc");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.conf", "mail=yes\n");
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.filter", "level=err\n");
    ASSERT_EQ(0, UpdateSyslogConf());
    EXPECT_EQ("port=514\n", Appliance::ReadFile("/etc/vexasyslog/server.conf"));
    EXPECT_EQ("mail=yes\n", Appliance::ReadFile("/etc/vexasyslog/notify.conf"));
    EXPECT_EQ("level=err\n", Appliance::ReadFile("/etc/vexasyslog/notify.filter"));
    EXPECT_FALSE(Appliance::Exists("/var/packages/DazezoZevede/etc/notify.conf"));
    EXPECT_FALSE(Appliance::Exists("/var/packages/DazezoZevede/etc/notify.filter"));
    // The stop came after the first of them: the other follows alone.
    Appliance::WriteFile("/var/packages/DazezoZevede/etc/notify.filter", "level=warn\n");
    // Here notify.conf is missing from the package too, but since server.conf has already moved,
    // that is no failure as it was in the test above.
    ASSERT_EQ(0, UpdateSyslogConf());
    EXPECT_EQ("mail=yes\n", Appliance::ReadFile("/etc/vexasyslog/notify.conf"));
    // The new text says warn where the first move brought err, so the check shows that the file
    // was really moved again over the older one.
    EXPECT_EQ("level=warn\n", Appliance::ReadFile("/etc/vexasyslog/notify.filter"));
    EXPECT_FALSE(app.Logged("failed"));
}

// Sets up a database folder with scripts in place of the server control, the dump tool and
// openssl, so that the order of calls and the text handling can be checked without a real server.
class PgsqlDumpTest : public SystemStepTest {
protected:
    static constexpr const char *kData = "/volume1/@database/pgsql";

    void SetUp() override
    {
        SystemStepTest::SetUp();
        Appliance::MakeDirs(kData);
        Appliance::MakeDirs("/var/services");
        // The service path leads to the data folder, so files that a step writes through the link
        // turn up under kData, where the tests look.
        ASSERT_EQ(0, symlink(kData, "/var/services/pgsql"));
        app.InstallFake("/usr/vexa/etc.defaults/rc.d/S20pgsql.sh");
        Appliance::MakeDirs("/usr/vexa/pgsql/bin");
        Appliance::MakeDirs("/usr/vexa/bin");
        InstallDump(0);
        // Prints a line in the form openssl uses, with the name in brackets and the digest after
        // "= ". The digest is fixed, so the test can demand that the .md5 file holds that part
        // alone.
        Appliance::InstallScript("/usr/vexa/bin/openssl", "echo \"MD5($2)= 0123456789abcdef\"\n");
    }

    // The dump tool writes its file as the server would, then ends with the
    // status.
    static void InstallDump(int status)
    {
        // The loop takes the word after -f as the output path. Seven SQL lines go into that file
        // and "dumped" goes to standard output, which the tests expect in the log file. The file
        // is written before the exit, so a failing tool still leaves a complete-looking dump
        // behind.
        Appliance::InstallScript(
            "/usr/vexa/pgsql/bin/pg_dumpall",
            "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && out=$2; shift; done\n"
            "printf 'CREATE ROLE admin;\\nALTER ROLE admin WITH SUPERUSER;\\n"
            "CREATE DATABASE photo WITH OWNER = admin;\\nALTER TABLE t OWNER TO admin;\\n"
            "REVOKE ALL ON t FROM admin;\\nGRANT ALL ON t TO admin;\\nCREATE ROLE admin2;\\n' > \"$out\"\n"
            "echo dumped\nexit " +
                std::to_string(status) + "\n");
    }

    // First argument of each call to the server script, in order and over all runs so far; a call
    // without arguments counts as an empty string.
    std::vector<std::string> ServerCalls() const
    {
        std::vector<std::string> args;
        for (const vexasim::FakeCall &call : app.Calls("/usr/vexa/etc.defaults/rc.d/S20pgsql.sh")) {
            args.push_back(call.args.empty() ? "" : call.args[0]);
        }
        return args;
    }
};

TEST_F(PgsqlDumpTest, TheOldClusterIsDumpedForTheNewServer)
{
    Appliance::WriteFile(std::string(kData) + "/PG_VERSION", "8.3\n");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdatePgsqlDump());
        // The two lines that create and alter the role admin become empty, hence the two leading
        // newlines. The owner and grant lines name postgres instead. The last line, for admin2,
        // must stay: only the whole name counts, not its beginning.
        EXPECT_EQ("\n\nCREATE DATABASE photo WITH OWNER = postgres;\nALTER TABLE t OWNER TO postgres;\n"
                  "REVOKE ALL ON t FROM postgres;\nGRANT ALL ON t TO postgres;\nCREATE ROLE admin2;\n",
                  Appliance::ReadFile(std::string(kData) + "/pgsql-8.3.sql"));
        EXPECT_EQ("0123456789abcdef\n", Appliance::ReadFile(std::string(kData) + "/pgsql-8.3.sql.md5"));
        EXPECT_EQ("dumped\n", Appliance::ReadFile(std::string(kData) + "/pg_upgrade_dump.log"));
    }
    // Both runs start the server, dump and stop it again, so a repeat makes the dump afresh with
    // the same content.
    EXPECT_EQ((std::vector<std::string>{"start", "stop", "start", "stop"}), ServerCalls());
    // Lists names with a leading dot too. No match gives empty output, which means that no
    // temporary file or folder of the dump was left behind.
    const vexasim::RunResult left = app.Run({"/bin/sh", "-c", "ls -a /tmp | grep DDPGDUMP"});
    EXPECT_EQ("", left.out);
}

TEST_F(PgsqlDumpTest, AnotherVersionIsNotTouched)
{
    // "8.31" begins with "8.3", so a comparison of the first characters alone would take it for
    // the old cluster.
    for (const char *version : std::initializer_list<const char *>{"9.3\n", "8.31\n", nullptr}) {
        SCOPED_TRACE(version ? version : "no version file");
        if (version) {
            Appliance::WriteFile(std::string(kData) + "/PG_VERSION", version);
        }
        ASSERT_EQ(0, UpdatePgsqlDump());
        EXPECT_TRUE(ServerCalls().empty());
        EXPECT_FALSE(Appliance::Exists(std::string(kData) + "/pgsql-8.3.sql"));
    }
}

TEST_F(PgsqlDumpTest, AFailedDumpFailsTheStep)
{
    Appliance::WriteFile(std::string(kData) + "/PG_VERSION", "8.3\n");
    // The tool now writes the same dump but ends with status 1, so the step has to go by the
    // status and not by the presence of the file.
    InstallDump(1);
    EXPECT_EQ(-1, UpdatePgsqlDump());
    EXPECT_TRUE(app.Logged("failed to dump database"));
    // The server is stopped again, and no digest vouches for the dump.
    EXPECT_EQ((std::vector<std::string>{"start", "stop"}), ServerCalls());
    EXPECT_FALSE(Appliance::Exists(std::string(kData) + "/pgsql-8.3.sql.md5"));
    // Temporary files must go on the failure path as well.
    const vexasim::RunResult left = app.Run({"/bin/sh", "-c", "ls -a /tmp | grep DDPGDUMP"});
    EXPECT_EQ("", left.out);
}

} // namespace
