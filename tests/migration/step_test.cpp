// The shared functions of the migration steps that work on the appliance's
// files, interfaces and account files.
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "migration_fixture.h"
#include "vexa/migration_step.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

// These tests call the functions directly and check the file, the returned text or the log line
// that results. The account tests further down go one step further: they have a shell script
// written, run it and read the account files it leaves.
class StepTest : public vexasim::ApplianceTest {};

TEST_F(StepTest, FileSetOrAddLineReplacesTheFirstMatchOrAppends)
{
    struct Case {
        const char *name;
        const char *file; // nullptr: no file
        // Each new line must itself match its pattern: the second call finds "port 8080" through
        // "port" and replaces it with the same text. A line that did not match would be appended
        // once more.
        const char *pattern;
        const char *line;
        const char *after;
    } cases[] = {
        {.name = "first match replaced",
         .file = "a=1\nport 80\nport 81\n",
         .pattern = "port",
         .line = "port 8080",
         .after = "a=1\nport 8080\nport 81\n"},
        {.name = "comment lines never match",
         .file = "#port 1\nport 2\n",
         .pattern = "port",
         .line = "port 3",
         .after = "#port 1\nport 3\n"},
        {.name = "appended when nothing matches",
         .file = "a=1\n",
         .pattern = "port",
         .line = "port 8080",
         .after = "a=1\nport 8080\n"},
        {.name = "appended after a last line without a break",
         .file = "a=1",
         .pattern = "port",
         .line = "port 8080",
         .after = "a=1\nport 8080\n"},
        {.name = "made when missing", .file = nullptr, .pattern = "port", .line = "port 8080", .after = "port 8080\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, and the case without a file needs it gone. The result is
        // ignored, since there may be nothing to remove.
        unlink("/etc/test.conf");
        if (c.file) {
            Appliance::WriteFile("/etc/test.conf", c.file);
        }
        ASSERT_EQ(0, FileSetOrAddLine("/etc/test.conf", c.pattern, c.line));
        EXPECT_EQ(c.after, Appliance::ReadFile("/etc/test.conf"));
        // The line is in place: a second call changes nothing.
        ASSERT_EQ(0, FileSetOrAddLine("/etc/test.conf", c.pattern, c.line));
        EXPECT_EQ(c.after, Appliance::ReadFile("/etc/test.conf"));
    }
}

TEST_F(StepTest, FileSetOrAddLineLogsAFileItCannotRewrite)
{
    // A folder at the path makes the rewrite fail for root too, whom permission bits would not
    // stop.
    Appliance::MakeDirs("/etc/test.d");
    EXPECT_EQ(-1, FileSetOrAddLine("/etc/test.d", "port", "port 1"));
    EXPECT_TRUE(app.Logged("updater_lib.cpp:"));
    // The expected text stops at "[0x" because the error code after it is not part of the test.
    EXPECT_TRUE(app.Logged("Failed to replace port to port 1 in /etc/test.d.[0x"));
}

TEST_F(StepTest, HostMacIdNamesTheHostAndTheFirstInterface)
{
    // sethostname takes a length and no NUL; 15 counts the characters of the name.
    ASSERT_EQ(0, sethostname("nas.example.com", 15));
    char id[MIGRATION_HOST_MAC_ID_SIZE] = "";
    // Only the loopback interface: there is no first card.
    EXPECT_EQ(-1, GetHostMacId(id));
    EXPECT_TRUE(app.Logged("VEXANetGetCard1() failed!! vexaerr=[0x"));

    // Made only after the failing call above, which needs a system without a card.
    migration_test::OnlyInterface eth0(app, "eth0", "00:11:32:ab:0c:de");
    ASSERT_TRUE(eth0.Made());
    Appliance::MakeDirs("/etc/sysconfig/network-scripts");
    Appliance::WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0",
                         "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=10.0.0.5\nNETMASK=255.255.255.0\n");
    ASSERT_EQ(0, GetHostMacId(id));
    // The host name is cut at its first dot, and the address follows in upper case without colons:
    // nas.example.com and 00:11:32:ab:0c:de give nas_001132AB0CDE.
    EXPECT_STREQ("nas_001132AB0CDE", id);

    // The card is still there, so this failure can only come from the empty host name. The log is
    // cleared so that the message found belongs to this call.
    ASSERT_EQ(0, sethostname("", 0));
    app.ClearLog();
    EXPECT_EQ(-1, GetHostMacId(id));
    EXPECT_TRUE(app.Logged("VEXALnxGetHostname() failed!! vexaerr=[0x"));
}

// ---- the system-account script ----

class AccountScriptTest : public vexasim::ApplianceTest {
protected:
    // The fakes stand in for the two account tools and record their arguments. They rename
    // nothing, which the test of ordinary accounts counts on.
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/sbin");
        app.InstallFake("/usr/vexa/sbin/vexauser");
        app.InstallFake("/usr/vexa/sbin/vexagroup");
    }

    // Returns void because ASSERT_EQ needs it; a failed assertion leaves this helper, not the
    // calling test. Group 42 on the shadow file lets a test see whether the script hands the group
    // on.
    void WriteAccounts(const std::string &passwd, const std::string &shadow, const std::string &group)
    {
        Appliance::WriteFile("/etc/passwd", passwd, 0644);
        Appliance::WriteFile("/etc/shadow", shadow, 0640);
        ASSERT_EQ(0, chown("/etc/shadow", 0, 42));
        Appliance::WriteFile("/etc/group", group, 0644);
    }

    // Writes the script for the database account and runs it as the
    // callers do: its exit status.
    int RunScript(const char *home = "/var/services/pgsql")
    {
        // Owns the folder and the script in it, so it has to live until the shell has finished.
        USER_GROUP_SCRIPT script;
        if (WriteUserGroupScript("postgres", 55, 55, home, "/bin/sh", &script) != 0) {
            // Outside the range 0 to 255 of an exit status, so a script that was not written is
            // told apart from one that failed.
            return -100;
        }
        struct stat st = {};
        EXPECT_EQ(0, stat(script.dir.c_str(), &st));
        // The mask keeps the file type along with the permission bits: 040700 is a folder that
        // only its owner can enter, with no special bits set.
        EXPECT_EQ(040700u, st.st_mode & 0177777);
        EXPECT_EQ(0u, st.st_uid);
        return app.Run({"/bin/sh", script.file.Path()}).status;
    }

    static std::string Accounts()
    {
        return Appliance::ReadFile("/etc/passwd") + "--\n" + Appliance::ReadFile("/etc/shadow") + "--\n" +
               Appliance::ReadFile("/etc/group");
    }
};

TEST_F(AccountScriptTest, MissingLinesAreAddedFirstAndTheFilesKeepOwnerAndMode)
{
    WriteAccounts("root:x:0:0::/root:/bin/sh\n", "root:*:10933:0:99999:7:::\n", "root:x:0:\n");
    ASSERT_EQ(0, RunScript());
    EXPECT_EQ("postgres:x:55:55::/var/services/pgsql:/bin/sh\nroot:x:0:0::/root:/bin/sh\n",
              Appliance::ReadFile("/etc/passwd"));
    // The star in the password field matches no password, so the new account cannot log in with
    // one.
    EXPECT_EQ("postgres:*:10933:0:99999:7:::\nroot:*:10933:0:99999:7:::\n", Appliance::ReadFile("/etc/shadow"));
    EXPECT_EQ("postgres:x:55:\nroot:x:0:\n", Appliance::ReadFile("/etc/group"));
    // The backup holds the shadow file as it was before the new line.
    EXPECT_EQ("root:*:10933:0:99999:7:::\n", Appliance::ReadFile("/etc/shadow.bak"));

    // The backup is checked like the original because it holds the same password fields; a copy
    // made with default rights would fail here.
    for (const auto &[path, mode, gid] : {std::tuple<const char *, unsigned, unsigned>{"/etc/shadow", 0640, 42},
                                          {"/etc/shadow.bak", 0640, 42},
                                          {"/etc/passwd", 0644, 0}}) {
        struct stat st = {};
        ASSERT_EQ(0, stat(path, &st)) << path;
        EXPECT_EQ(mode, st.st_mode & 07777) << path;
        EXPECT_EQ(gid, st.st_gid) << path;
    }
    EXPECT_FALSE(Appliance::Exists("/etc/passwd.mod"));

    // Run again, it finds its three lines and touches nothing.
    const std::string converted = Accounts();
    // With the old backup gone, a second run that rewrote the shadow file would give itself away
    // by making a new one.
    unlink("/etc/shadow.bak");
    ASSERT_EQ(0, RunScript());
    EXPECT_EQ(converted, Accounts());
    EXPECT_FALSE(Appliance::Exists("/etc/shadow.bak"));
}

TEST_F(AccountScriptTest, AccountsInTheWayAreDroppedOrGetASpareName)
{
    // olddb holds id 55 under another name, so its passwd and group lines go. Postgres has another
    // id and a name that differs only in case, so it keeps its line under a spare name. Shadow
    // lines carry no id, and POSTGRES there is found by name alone.
    WriteAccounts("root:x:0:0::/root:/bin/sh\n"
                  "olddb:x:55:100::/x:/bin/false\n"
                  "Postgres:x:500:100:Old one:/home/p:/bin/sh\n",
                  "root:*:10933:0:99999:7:::\n"
                  "POSTGRES:$6$salt$hash:17000:0:99999:7:::\n",
                  "root:x:0:\n"
                  "olddb:x:55:alice\n"
                  "postgres:x:300:bob\n");
    ASSERT_EQ(0, RunScript());
    // The eight letters are not known beforehand, so the files are matched by expression.
    // regex_match covers the whole text, which means a leftover olddb line would fail the test.
    const std::string spare = "postgres[A-Za-z]{8}";
    EXPECT_TRUE(std::regex_match(Appliance::ReadFile("/etc/passwd"),
                                 std::regex("postgres:x:55:55::/var/services/pgsql:/bin/sh\n"
                                            "root:x:0:0::/root:/bin/sh\n" +
                                            spare + ":x:500:100:Old one:/home/p:/bin/sh\n")))
        << Appliance::ReadFile("/etc/passwd");
    EXPECT_TRUE(std::regex_match(Appliance::ReadFile("/etc/shadow"),
                                 std::regex("postgres:\\*:10933:0:99999:7:::\n"
                                            "root:\\*:10933:0:99999:7:::\n" +
                                            spare + ":\\$6\\$salt\\$hash:17000:0:99999:7:::\n")))
        << Appliance::ReadFile("/etc/shadow");
    EXPECT_TRUE(std::regex_match(Appliance::ReadFile("/etc/group"),
                                 std::regex("postgres:x:55:\nroot:x:0:\n" + spare + ":x:300:bob\n")))
        << Appliance::ReadFile("/etc/group");
    // Ids of the system range are renamed in place, not through the tools.
    EXPECT_TRUE(app.Calls("/usr/vexa/sbin/vexauser").empty());
    EXPECT_TRUE(app.Calls("/usr/vexa/sbin/vexagroup").empty());

    // The spare name is longer than postgres and no longer in the way, so the second run has
    // nothing left to rename.
    const std::string converted = Accounts();
    ASSERT_EQ(0, RunScript());
    EXPECT_EQ(converted, Accounts());
}

TEST_F(AccountScriptTest, OrdinaryAccountsInTheWayAreRenamedThroughTheTools)
{
    // Ids 2000 and 70000 go through the tools, unlike 500 and 300 in the test before.
    WriteAccounts("POSTGRES:x:2000:100::/home/p:/bin/sh\n", "", "Postgres:x:70000:\n");
    ASSERT_EQ(0, RunScript());
    const std::vector<vexasim::FakeCall> users = app.Calls("/usr/vexa/sbin/vexauser");
    ASSERT_EQ(1u, users.size());
    ASSERT_EQ(3u, users[0].args.size());
    EXPECT_EQ("--rename", users[0].args[0]);
    EXPECT_EQ("POSTGRES", users[0].args[1]);
    EXPECT_TRUE(std::regex_match(users[0].args[2], std::regex("postgres[A-Za-z]{8}"))) << users[0].args[2];
    const std::vector<vexasim::FakeCall> groups = app.Calls("/usr/vexa/sbin/vexagroup");
    ASSERT_EQ(1u, groups.size());
    // The group gets the very spare name the user got, so one run picks a single name for both.
    EXPECT_EQ((std::vector<std::string>{"--rename", "Postgres", users[0].args[2]}), groups[0].args);
    // The fake tool left the old line alone, so POSTGRES is still there below the added account.
    EXPECT_EQ("postgres:x:55:55::/var/services/pgsql:/bin/sh\nPOSTGRES:x:2000:100::/home/p:/bin/sh\n",
              Appliance::ReadFile("/etc/passwd"));
}

TEST_F(AccountScriptTest, ValuesAreTakenAsTextNotAsScript)
{
    WriteAccounts("", "", "");
    // The quote would end a single-quoted shell string, and $( ) and backticks would run inside
    // double quotes. If either command ran, /tmp/ran would exist.
    ASSERT_EQ(0, RunScript("/var/it's $(touch /tmp/ran) `touch /tmp/ran`"));
    EXPECT_EQ("postgres:x:55:55::/var/it's $(touch /tmp/ran) `touch /tmp/ran`:/bin/sh\n",
              Appliance::ReadFile("/etc/passwd"));
    EXPECT_FALSE(Appliance::Exists("/tmp/ran"));
}

TEST_F(AccountScriptTest, TextsThatWouldBreakAnAccountFileAreRefused)
{
    // A colon would shift the fields of an account line, and a line break would start another: the
    // third case would add root2 with user id 0. An empty name and a missing shell are refused as
    // well.
    struct Case {
        const char *name;
        const char *home;
        const char *shell;
    } cases[] = {
        {.name = "", .home = "/h", .shell = "/bin/sh"},
        {.name = "a:b", .home = "/h", .shell = "/bin/sh"},
        {.name = "a", .home = "/h\nroot2:x:0:0::/:/bin/sh", .shell = "/bin/sh"},
        {.name = "a", .home = "/h", .shell = nullptr},
    };
    for (const Case &c : cases) {
        USER_GROUP_SCRIPT script;
        EXPECT_EQ(-1, WriteUserGroupScript(c.name, 1, 1, c.home, c.shell, &script)) << c.name << c.home;
        // After a refusal the record must hold no script that a caller could run.
        EXPECT_FALSE(script.file.Ok());
    }
    EXPECT_EQ(-1, WriteUserGroupScript("a", 1, 1, "/h", "/bin/sh", nullptr));
}

TEST_F(AccountScriptTest, TheScriptAndItsFolderGoWithTheRecord)
{
    std::string dir;
    {
        USER_GROUP_SCRIPT script;
        ASSERT_EQ(0, WriteUserGroupScript("postgres", 55, 55, "/h", "/bin/sh", &script));
        // Copied out, because the record is gone when the folder is looked for again.
        dir = script.dir.Path();
        // rfind with position 0 tests only the start of the path; the rest of the name is left
        // open.
        EXPECT_EQ(0u, dir.rfind("/tmp/.@DDUSERGROUP.", 0)) << dir;
        // Checked while the record lives, so that the last check proves a removal and not a script
        // that never existed.
        EXPECT_TRUE(Appliance::Exists(script.file.Path()));
    }
    EXPECT_FALSE(Appliance::Exists(dir));
}

} // namespace
