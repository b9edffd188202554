// The boot step that takes a model without domain support out of the
// Windows domain an older release joined, with the domain tools as
// recording fakes and the init jobs of the service engine; run twice, the
// second run finds the workgroup and only says so.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "domain_tools.h"
#include "tests/services/service_fixture.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;

// Runs MigrateCheckDomainConf against three files: the platform defaults, which say whether the
// model supports domains, smb.conf, which says whether one is joined, and the settings, which hold
// the home folder and joined keys. The domain is left where one is joined and supportdomain is not
// yes. Each test writes the files, calls the step and reads them back by key or as whole text. A
// leave that fails and a settings lock held by another process are covered too.
constexpr const char *kSmbConf = "/usr/vexa/etc/smb.conf";
constexpr const char *kDefaults = "/etc.defaults/vexainfo.conf";
constexpr const char *kSettings = "/etc/vexainfo.conf";
// The [share] section and the netbios name are not part of the membership; the section is looked
// for again after the leave.
constexpr const char *kJoined = "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n"
                                "\tpassword server=10.0.0.1\n\tnetbios name=NAS\n[share]\n\tpath=/volume1/share\n";
// The workgroup is OFFICE and not the WORKGROUP a leave writes, so a leave carried out on this
// file would show in its text.
constexpr const char *kWorkgroup = "[global]\n\tsecurity=user\n\tworkgroup=OFFICE\n\tnetbios name=NAS\n";

class DomainConfTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc/private");
        Appliance::MakeDirs("/etc.defaults");
        // winbind stands on all three lines, so a leave that cleans just one of them still fails
        // the search for the word.
        Appliance::WriteFile("/etc/nsswitch.conf",
                             "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n");
        vexasim::InstallInitctl();
        servicetest::WriteService({.name = "samba", .upstart = {"smbd"}});
        servicetest::WriteService({.name = "nmbd", .upstart = {"nmbd"}});
        servicetest::WriteService({.name = "winbindd", .upstart = {"winbindd"}});
        // The jobs start out as running, the state of an appliance that is a domain member.
        for (const char *job : {"smbd", "nmbd", "winbindd"}) {
            vexasim::SetUpstartJob(job, "start/running");
        }
        app.InstallFake("/usr/vexa/bin/vexadctest");
        app.InstallFake("/usr/vexa/bin/vexasyncdctime");
    }

    // A key that cannot be read comes back as "<absent>", so a removed key can be compared like a
    // value. The buffer is not initialised and is used only after a result of 0.
    static std::string Global(const char *key)
    {
        char value[256];
        return VLIBCFileGetSectionValue(kSmbConf, "global", key, value, sizeof(value)) == 0 ? value : "<absent>";
    }
    // Success is a result above 0 here, while Global tests for exactly 0: the two readers report
    // differently.
    static std::string Setting(const char *key)
    {
        char value[64] = "";
        return VLIBCFileGetKeyValue(kSettings, key, value, sizeof(value), 0) > 0 ? value : "<absent>";
    }

    // Holds on to app, a member of the base class, which is built before this member and outlives
    // it.
    vexasim::DomainTools tools{app, {}};
};

// The rows combine support and membership; of the four, the two that are joined without support
// leave the domain. "Yes" with a capital still counts as support, as is_support: 1 in its message
// shows.
TEST_F(DomainConfTest, AModelWithoutDomainSupportLeavesTheDomainOnce)
{
    struct Case {
        const char *name;
        const char *defaults;
        const char *smb;
        bool leaves;
        const char *skipped; // the skip message of the first run
    } cases[] = {
        {.name = "joined, no support", .defaults = "model=\"x\"\n", .smb = kJoined, .leaves = true, .skipped = nullptr},
        {.name = "joined, support off",
         .defaults = "supportdomain=\"no\"\n",
         .smb = kJoined,
         .leaves = true,
         .skipped = nullptr},
        {.name = "joined, supported",
         .defaults = "supportdomain=\"Yes\"\n",
         .smb = kJoined,
         .leaves = false,
         .skipped = "(is_support: 1, is_enabled: 1)"},
        {.name = "workgroup, no support",
         .defaults = "model=\"x\"\n",
         .smb = kWorkgroup,
         .leaves = false,
         .skipped = "(is_support: 0, is_enabled: 0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kDefaults, c.defaults);
        Appliance::WriteFile(kSmbConf, c.smb);
        // Both keys start at "yes" in every row, so a "no" afterwards can only come from the
        // leave.
        Appliance::WriteFile(kSettings, "enableduserhome=\"yes\"\ndomainjoined=\"yes\"\n");
        app.ClearLog();
        ASSERT_EQ(0, MigrateCheckDomainConf());
        // A skipped step must not touch anything: smb.conf is compared as a whole and the net tool
        // must not have been called.
        if (!c.leaves) {
            EXPECT_TRUE(app.Logged(std::string("[MigrateCheckDomainConf] Skip removing domain config ") + c.skipped));
            EXPECT_EQ(c.smb, Appliance::ReadFile(kSmbConf));
            EXPECT_EQ("yes", Setting("enableduserhome"));
            EXPECT_TRUE(app.Calls(vexasim::kNetTool).empty());
            continue;
        }
        EXPECT_TRUE(app.Logged("[MigrateCheckDomainConf] Success to removing config of domain"));
        EXPECT_EQ("user", Global("security"));
        EXPECT_EQ("WORKGROUP", Global("workgroup"));
        EXPECT_EQ("<absent>", Global("password server"));
        // The share section has to survive byte for byte although [global] before it is rewritten.
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kSmbConf).find("[share]\n\tpath=/volume1/share\n"));
        EXPECT_EQ("no", Setting("enableduserhome"));
        EXPECT_EQ("no", Setting("domainjoined"));
        EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/nsswitch.conf").find("winbind"));

        // The next boot finds the workgroup: nothing is left to do.
        const std::string smb = Appliance::ReadFile(kSmbConf);
        const std::string settings = Appliance::ReadFile(kSettings);
        app.ClearLog();
        ASSERT_EQ(0, MigrateCheckDomainConf());
        EXPECT_TRUE(app.Logged("[MigrateCheckDomainConf] Skip removing domain config (is_support: 0, is_enabled: 0)"));
        EXPECT_EQ(smb, Appliance::ReadFile(kSmbConf));
        EXPECT_EQ(settings, Appliance::ReadFile(kSettings));
    }
}

TEST_F(DomainConfTest, AFailedLeaveChangesNothing)
{
    Appliance::WriteFile(kDefaults, "model=\"x\"\n");
    Appliance::WriteFile(kSmbConf, kJoined);
    Appliance::WriteFile(kSettings, "enableduserhome=\"yes\"\ndomainjoined=\"yes\"\n");
    // The leave cannot save the files it changes, so it changes none.
    vexasim::FakeSpec refuses;
    refuses.responses = {{1, "", ""}};
    // The fake takes the place of cp inside the appliance, so the copies the leave makes before it
    // edits a file fail.
    app.InstallFake("/bin/cp", refuses);
    // The leave fails the same way on the next boot: the step reports it
    // again, with the files still as they were.
    for (int run = 0; run < 2; ++run) {
        app.ClearLog();
        EXPECT_EQ(-1, MigrateCheckDomainConf()) << "run " << run;
        EXPECT_TRUE(app.Logged("Failed to clear domain info, errno=[0x"));
        EXPECT_TRUE(app.Logged("[MigrateCheckDomainConf] Failed to removing config of domain"));
        // The whole file is compared, as a leave that stopped halfway could have changed one key
        // and kept the others.
        EXPECT_EQ(kJoined, Appliance::ReadFile(kSmbConf));
        EXPECT_EQ("yes", Setting("enableduserhome"));
        EXPECT_EQ("yes", Setting("domainjoined"));
    }
}

// The lock has to belong to another process, so a child takes it and keeps it while the parent
// runs the step. The parent goes on only after the child has told it through a pipe that the lock
// is held.
TEST_F(DomainConfTest, TheHomeFoldersStayOnWhileAnotherProgramHoldsTheSettings)
{
    Appliance::WriteFile(kDefaults, "model=\"x\"\n");
    Appliance::WriteFile(kSmbConf, kJoined);
    Appliance::WriteFile(kSettings, "enableduserhome=\"yes\"\n");
    int held[2];
    ASSERT_EQ(0, pipe(held));
    const pid_t holder = fork();
    if (holder == 0) {
        close(held[0]);
        // The result goes to the parent as one byte, since an assertion failing in the child would
        // not reach this test's report.
        const char ok = VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, 0) == 0 ? '1' : '0';
        if (write(held[1], &ok, 1) != 1) {
            _exit(1);
        }
        // Keeps the process, and the lock with it, until the parent's signal; _exit leaves out the
        // exit handlers copied from the test program.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking it for good.
    close(held[1]);
    char ok = '0';
    ASSERT_EQ(1, read(held[0], &ok, 1));
    close(held[0]);
    ASSERT_EQ('1', ok);
    // The domain is left all the same; only the key waits for the lock, and
    // is not written without it.
    EXPECT_EQ(0, MigrateCheckDomainConf());
    // The child never ends by itself; waitpid collects it so that no zombie is left behind.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ("user", Global("security"));
    // The step returned 0 and left the domain although this key kept its old value: the unwritten
    // key alone does not make it fail.
    EXPECT_EQ("yes", Setting("enableduserhome"));
    EXPECT_TRUE(app.Logged("[MigrateCheckDomainConf] Success to removing config of domain"));
}

} // namespace
