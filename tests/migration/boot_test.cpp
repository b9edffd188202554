// The boot-event steps and the every-run steps, each on the files an older
// release leaves, each run twice: the second run finds its work done.
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "appliance_test.h"
#include "local_zone.h"
#include "migration_fixture.h"
#include "vexa/migration.h"
#include "vexa/migration_boot.h"
#include "vexa/wins.h"

namespace {

using vexasim::Appliance;

// Covers the upgrade steps of a boot, one or two tests to a step, by writing the files of an older
// release, calling the step and comparing what is left. Most steps run twice in a loop with the
// same expectations for both runs, so a step must accept its own result as input. Several decide
// by comparing the platform defaults with the settings, the two paths below. Steps that touch
// network interfaces or the time zone have fixtures of their own, which prepare /sys and
// /usr/share first.
constexpr const char *kDefaults = "/etc.defaults/vexainfo.conf";
constexpr const char *kSettings = "/etc/vexainfo.conf";

// Makes only the two folders that nearly all steps read from; a test that needs more makes it
// itself, and some count on a folder not being there yet.
class BootStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/usr/vexa/etc.defaults");
    }
};

TEST_F(BootStepTest, ConfiguredBecomesNoUnlessAnInstallerMarkerIsAFile)
{
    struct Case {
        const char *name;
        const char *marker; // nullptr: none
        // The default lets the rows with an ordinary marker, or none, leave this field out.
        bool markerIsFolder = false;
        const char *configured; // the value afterwards
        bool logged;
    } cases[] = {
        {.name = "no marker", .marker = nullptr, .configured = "no", .logged = true},
        {.name = "web installer", .marker = "/.WEBINST_OK", .configured = "yes", .logged = false},
        {.name = "group installer", .marker = "/.GRINST_OK", .configured = "yes", .logged = false},
        {.name = "marker not a file",
         .marker = "/.GRINST_OK",
         .markerIsFolder = true,
         .configured = "no",
         .logged = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row before may have left a marker as a file or as a folder. unlink does not remove a
        // folder and rmdir does not remove a file, so both are tried and their errors ignored.
        unlink("/.WEBINST_OK");
        unlink("/.GRINST_OK");
        rmdir("/.GRINST_OK");
        if (c.marker && c.markerIsFolder) {
            Appliance::MakeDirs(c.marker);
        } else if (c.marker) {
            Appliance::WriteFile(c.marker, "");
        }
        // The hostname line shows that the step changes one key and keeps the rest of the file.
        Appliance::WriteFile(kSettings, "configured=\"yes\"\nhostname=\"nas\"\n");
        for (int run = 0; run < 2; ++run) {
            app.ClearLog();
            ASSERT_EQ(0, MigrateSetConfigureToNo());
            EXPECT_EQ(std::string("configured=\"") + c.configured + "\"\nhostname=\"nas\"\n",
                      Appliance::ReadFile(kSettings));
            // The message is expected in both runs: the second one reports success as well,
            // although the value is already "no".
            EXPECT_EQ(c.logged, app.Logged("updater_lib.cpp:")) << "run " << run;
            EXPECT_EQ(c.logged, app.Logged("[MigrateSetConfigureToNo] Success to set 'configured' of "
                                           "/etc/vexainfo.conf to no"));
        }
    }
}

// The value of the defaults replaces the one in the settings, 2 becoming 4, in its old place
// before the hostname. With no value in the defaults the step fails instead of removing or
// guessing one.
TEST_F(BootStepTest, LanPortsComeFromThePlatformDefaults)
{
    Appliance::WriteFile(kDefaults, "maxlanport=\"4\"\n");
    Appliance::WriteFile(kSettings, "maxlanport=\"2\"\nhostname=\"nas\"\n");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, MigrateCheckInfoMaxLanPort());
        EXPECT_EQ("maxlanport=\"4\"\nhostname=\"nas\"\n", Appliance::ReadFile(kSettings));
    }
    EXPECT_TRUE(app.Logged("[MigrateCheckInfoMaxLanPort] Success !"));

    // The settings still hold the 4 of the runs above, so the last check shows that a failed step
    // leaves that value alone.
    Appliance::WriteFile(kDefaults, "model=\"x\"\n");
    app.ClearLog();
    EXPECT_EQ(-1, MigrateCheckInfoMaxLanPort());
    EXPECT_TRUE(app.Logged("[MigrateCheckInfoMaxLanPort] failed to get maxlanport from "
                           "/etc.defaults/vexainfo.conf errno=[0x"));
    EXPECT_TRUE(app.Logged("[MigrateCheckInfoMaxLanPort] Failed !"));
    EXPECT_EQ("maxlanport=\"4\"\nhostname=\"nas\"\n", Appliance::ReadFile(kSettings));
}

// The wireless files of an older release, and what a model without a
// Wi-Fi card keeps of them.
const char *const kWifiFiles[] = {
    "/etc/sysconfig/network-scripts/ifcfg-wlan0",
    "/etc/sysconfig/network-scripts/ifcfg-lbr0",
    "/etc/sysconfig/network-scripts/ifcfg-br0",
    "/usr/vexa/etc/pci-wireless.info",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
    "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
    "/etc/hostapd/hostapd-wlan0.info",
    "/etc/hostapd/hostapd-wlan0.conf",
};
constexpr const char *kEth0 = "/etc/sysconfig/network-scripts/ifcfg-eth0";
// The BRIDGE line ties eth0 to br0, whose own file is among those removed. Keeping the line would
// leave eth0 pointing at a bridge without a configuration, so it goes with the files.
constexpr const char *kEth0File = "DEVICE=eth0\nBRIDGE=br0\nBOOTPROTO=dhcp\n";

// Called anew for every row, because a row that removes the files would leave nothing for the next
// one to test.
void WriteWifiFiles()
{
    for (const char *dir : {"/etc/sysconfig/network-scripts", "/etc/dhcpd", "/etc/hostapd"}) {
        Appliance::MakeDirs(dir);
    }
    for (const char *path : kWifiFiles) {
        Appliance::WriteFile(path, "x=1\n");
    }
    Appliance::WriteFile(kEth0, kEth0File);
    // Another interface's DHCP server stays.
    Appliance::WriteFile("/etc/dhcpd/dhcpd-eth0-eth0.conf", "x=1\n");
}

// The step goes by support_pci_wifi in the defaults, where "Yes" keeps everything; "no" and a
// missing key both count as a model without Wi-Fi.
TEST_F(BootStepTest, WifiFilesGoOnlyOnModelsWithoutWifi)
{
    struct Case {
        const char *name;
        const char *defaults;
        bool removed;
    } cases[] = {
        {.name = "Wi-Fi model", .defaults = "support_pci_wifi=\"Yes\"\n", .removed = false},
        {.name = "model without Wi-Fi", .defaults = "support_pci_wifi=\"no\"\n", .removed = true},
        {.name = "key absent", .defaults = "model=\"x\"\n", .removed = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteWifiFiles();
        Appliance::WriteFile(kDefaults, c.defaults);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, MigrateCheckWifiConf());
            for (const char *path : kWifiFiles) {
                // Not equal on purpose: a file that should be removed must not exist, and one that
                // should stay must.
                EXPECT_NE(c.removed, Appliance::Exists(path)) << path;
            }
            // Only the BRIDGE line is taken out of eth0's file; the lines around it keep their
            // order and text.
            EXPECT_EQ(c.removed ? "DEVICE=eth0\nBOOTPROTO=dhcp\n" : kEth0File, Appliance::ReadFile(kEth0));
            EXPECT_TRUE(Appliance::Exists("/etc/dhcpd/dhcpd-eth0-eth0.conf"));
        }
    }
}

// What counts is whether sata_deep_sleep_en is in the defaults at all, not what it says: with "no"
// there, the user's "yes" and the timer stay. Without the key both settings go together, since a
// timer has no use without the feature.
TEST_F(BootStepTest, DeepSleepKeysGoWhenTheModelHasNone)
{
    struct Case {
        const char *name;
        const char *defaults;
        const char *settings;
    } cases[] = {
        {.name = "model without deep sleep", .defaults = "model=\"x\"\n", .settings = "hostname=\"nas\"\n"},
        {.name = "model with it off",
         .defaults = "sata_deep_sleep_en=\"no\"\n",
         .settings = "sata_deep_sleep_en=\"yes\"\nhostname=\"nas\"\nsatadeepsleeptimer=\"30\"\n"},
        {.name = "value too long to read still counts as present",
         .defaults = "sata_deep_sleep_en=\"unknown-long-value\"\n",
         .settings = "sata_deep_sleep_en=\"yes\"\nhostname=\"nas\"\nsatadeepsleeptimer=\"30\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kDefaults, c.defaults);
        // Written again for each row, as the first row takes both keys out.
        Appliance::WriteFile(kSettings, "sata_deep_sleep_en=\"yes\"\nhostname=\"nas\"\nsatadeepsleeptimer=\"30\"\n");
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, MigrateCheckSataDeepSleepConf());
            EXPECT_EQ(c.settings, Appliance::ReadFile(kSettings));
        }
    }
}

// The step treats the defaults and the system file one after the other and fails if either fails,
// but a failure in the first does not keep it from the second. In the last row the defaults have
// no [global] section, the result is -1, and "max protocol" still leaves the system file.
TEST_F(BootStepTest, MaxProtocolLeavesBothSambaConfigurations)
{
    constexpr const char *kSmbDefaults = "/usr/vexa/etc.defaults/smb.conf";
    constexpr const char *kSmbConf = "/usr/vexa/etc/smb.conf";
    struct Case {
        const char *name;
        const char *defaults;
        const char *system;
        int result;
        const char *defaultsAfter;
        const char *systemAfter;
        // Unset in the rows that succeed, where no message is looked for.
        const char *logged = nullptr;
    } cases[] = {
        {.name = "both hold it",
         .defaults = "[global]\n\tmax protocol=SMB2\n[homes]\n\tpath=/h\n",
         .system = "[global]\n\tworkgroup=WG\n\tmax protocol=SMB2\n[music]\n\tpath=/volume1/music\n",
         .result = 0,
         .defaultsAfter = "[global]\n[homes]\n\tpath=/h\n",
         .systemAfter = "[global]\n\tworkgroup=WG\n[music]\n\tpath=/volume1/music\n"},
        {.name = "nothing to remove",
         .defaults = "[global]\n    workgroup = WG\n",
         .system = "[global]\n    workgroup = WG\n",
         .result = 0,
         .defaultsAfter = "[global]\n    workgroup = WG\n",
         .systemAfter = "[global]\n    workgroup = WG\n"},
        {.name = "defaults without a global section",
         .defaults = "[homes]\n\tpath=/h\n",
         .system = "[global]\n\tmax protocol=NT1\n",
         .result = -1,
         .defaultsAfter = "[homes]\n\tpath=/h\n",
         .systemAfter = "[global]\n",
         .logged = "VLIBCFileGetSection(/usr/vexa/etc.defaults/smb.conf, global) fail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSmbDefaults, c.defaults);
        Appliance::WriteFile(kSmbConf, c.system);
        // The second run must give the same result, the failing row included, as its defaults
        // still lack the section.
        for (int run = 0; run < 2; ++run) {
            app.ClearLog();
            EXPECT_EQ(c.result, MigrateRemoveSmbMaxProtocol()) << "run " << run;
            // In the row with nothing to remove, the four-space indent and the spaces around "="
            // must survive: a rewritten section would come out with a tab and without those
            // spaces.
            EXPECT_EQ(c.defaultsAfter, Appliance::ReadFile(kSmbDefaults));
            EXPECT_EQ(c.systemAfter, Appliance::ReadFile(kSmbConf));
            if (c.logged) {
                EXPECT_TRUE(app.Logged(c.logged));
            }
        }
    }
    // The versioned row does the same work.
    Appliance::WriteFile(kSmbDefaults, "[global]\n\tmax protocol=SMB2\n");
    Appliance::WriteFile(kSmbConf, "[global]\n\tmax protocol=SMB2\n");
    EXPECT_EQ(0, UpdateRemoveSmbMaxProtocol());
    EXPECT_EQ("[global]\n", Appliance::ReadFile(kSmbConf));
    // A missing file is an error for the helper that handles a single file, not a configuration
    // with nothing to remove.
    EXPECT_EQ(-1, SmbConfRemoveMaxProtocol("/usr/vexa/etc/missing.conf"));
}

// An old [global] line whose value holds a carriage return, which Samba
// reads as part of that line, is written back as it stands once "max
// protocol" is gone, and Samba's own reader reads the file back; a CR that
// the section readers would trim off the end of a value is still refused.
TEST_F(BootStepTest, MaxProtocolGoesAndACarriageReturnInsideAnOldValueStays)
{
    constexpr const char *kSmbDefaults = "/usr/vexa/etc.defaults/smb.conf";
    constexpr const char *kSmbConf = "/usr/vexa/etc/smb.conf";
    // testparm looks for folders Samba works in, such as the lock and state ones, and an exit
    // status of 0 is expected from it below.
    for (const char *dir : {"/run/samba", "/var/lib/samba/private", "/var/cache/samba", "/var/log/samba"}) {
        Appliance::MakeDirs(dir);
    }
    struct Case {
        const char *name;
        // The conf texts mix spacing and quotes, which a rewritten [global] section loses: "server
        // string = x" and "server string=\"x\"" both come back as "server string=x". Sections and
        // comments after it are kept as they are.
        const char *conf;
        int result;
        // A refused row expects its input unchanged, "max protocol" included: the section is
        // written as a whole or not at all.
        const char *after;
        const char *listed = nullptr; // a line testparm lists afterwards
    } cases[] = {
        {.name = "a CR inside a value",
         .conf = "[global]\n\tserver string = vexa\rnas\n\tmax protocol=SMB2\n[music]\n\tpath=/volume1/music\n",
         .result = 0,
         .after = "[global]\n\tserver string=vexa\rnas\n[music]\n\tpath=/volume1/music\n",
         .listed = "\tserver string = vexa\rnas\n"},
        {.name = "a CR inside a quoted value",
         .conf = "[global]\n\tmax protocol=SMB2\n\tserver string=\"a\rb\"\n# kept\n",
         .result = 0,
         .after = "[global]\n\tserver string=a\rb\n# kept\n",
         .listed = "\tserver string = a\rb\n"},
        {.name = "a CR inside a key",
         .conf = "[global]\n\tmax protocol=SMB2\n\tvexa\rnote = 1\n",
         .result = 0,
         .after = "[global]\n\tvexa\rnote=1\n"},
        {.name = "lines that end in CR LF",
         .conf = "[global]\r\n\tworkgroup = WG\r\n\tmax protocol = SMB2\r\n",
         .result = 0,
         .after = "[global]\n\tworkgroup=WG\n",
         .listed = "\tworkgroup = WG\n"},
        {.name = "a CR the readers would trim off the end of a quoted value",
         .conf = "[global]\n\tmax protocol=SMB2\n\tserver string=\"vexa\r\"\n",
         .result = -1,
         .after = "[global]\n\tmax protocol=SMB2\n\tserver string=\"vexa\r\"\n"},
        {.name = "a CR the readers would trim off the start of a quoted key",
         .conf = "[global]\n\tmax protocol=SMB2\n\t\"\rnote\" = 1\n",
         .result = -1,
         .after = "[global]\n\tmax protocol=SMB2\n\t\"\rnote\" = 1\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults hold no CR, so they are converted in every row. A result of -1 can then
        // come only from the system file.
        Appliance::WriteFile(kSmbDefaults, "[global]\n\tmax protocol=SMB2\n");
        Appliance::WriteFile(kSmbConf, c.conf);
        for (int run = 0; run < 2; ++run) {
            app.ClearLog();
            EXPECT_EQ(c.result, MigrateRemoveSmbMaxProtocol()) << "run " << run;
            EXPECT_EQ("[global]\n", Appliance::ReadFile(kSmbDefaults));
            EXPECT_EQ(c.after, Appliance::ReadFile(kSmbConf)) << "run " << run;
            // Refused rows log the failed write in both runs, since the first one changed nothing
            // that would let the second succeed.
            EXPECT_EQ(c.result != 0, app.Logged("VLIBCFileSetSection(/usr/vexa/etc/smb.conf, global) fail"));
        }
        // Run after both passes, so Samba reads the final file. -s keeps testparm from waiting for
        // a key before it prints. The rows without a line to look for are not run through it.
        if (c.listed) {
            const vexasim::RunResult r = app.Run({"/usr/bin/testparm", "-s", kSmbConf});
            EXPECT_EQ(0, r.status) << r.err;
            EXPECT_NE(std::string::npos, r.out.find(c.listed)) << r.out;
        }
    }
}

// "ads" and "domain" mean membership and "user" does not. A missing key or file also gives 0 and
// not an error value, so a caller sees "not a member" and only the log tells that the lookup
// failed.
TEST_F(BootStepTest, DomainMembershipComesFromTheSambaSecurity)
{
    struct Case {
        const char *name;
        const char *smb; // nullptr: no smb.conf
        int enabled;
        bool logged = false;
    } cases[] = {
        {.name = "ADS member", .smb = "[global]\n\tsecurity=ads\n\trealm=CORP.EXAMPLE\n", .enabled = 1},
        {.name = "NT domain member", .smb = "[global]\n\tsecurity=domain\n\tworkgroup=CORP\n", .enabled = 1},
        {.name = "workgroup", .smb = "[global]\n\tsecurity=user\n\tworkgroup=WORKGROUP\n", .enabled = 0},
        {.name = "no security key", .smb = "[global]\n\tworkgroup=WORKGROUP\n", .enabled = 0, .logged = true},
        {.name = "no smb.conf", .smb = nullptr, .enabled = 0, .logged = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the row before, which the row without an smb.conf would otherwise
        // read.
        unlink("/usr/vexa/etc/smb.conf");
        if (c.smb) {
            Appliance::WriteFile("/usr/vexa/etc/smb.conf", c.smb);
        }
        app.ClearLog();
        EXPECT_EQ(c.enabled, IsDomainEnabled());
        EXPECT_EQ(c.logged, app.Logged("Failed to WINIQuery1.[0x"));
    }
}

// Gives the appliance a real /sys/class/net, in which the kernel lists the interfaces that exist,
// so the step can be tested against one that is there and one that is not.
class RegisterNicTest : public BootStepTest {
protected:
    void SetUp() override
    {
        // The base class makes /usr/vexa/etc, where the file with the list is written; overriding
        // SetUp would otherwise skip that.
        BootStepTest::SetUp();
        Appliance::MakeDirs("/.vexasim/sysfs");
        // sysfs is mounted out of the way first, because the bind mount below needs a source
        // inside it. It shows the interfaces of the network namespace it is mounted from. A failed
        // assertion here keeps the test body from running.
        ASSERT_EQ(0, mount("sysfs", "/.vexasim/sysfs", "sysfs", 0, nullptr)) << strerror(errno);
        Appliance::MakeDirs("/sys/class/net");
        // Only class/net is bound into place; the rest of the appliance's /sys stays as it was.
        // The folder has to exist before it can be a mount point.
        ASSERT_EQ(0, mount("/.vexasim/sysfs/class/net", "/sys/class/net", nullptr, MS_BIND, nullptr));
    }
};

// The list is cut down to the interfaces that exist. If that leaves nothing, the result is an
// empty list and the step still succeeds.
TEST_F(RegisterNicTest, InterfacesTheApplianceLacksAreDropped)
{
    constexpr const char *kSmbInfo = "/usr/vexa/etc/smbinfo.conf";
    migration_test::OnlyInterface eth0(app, "eth0");
    // The rows expect eth0 to be kept and eth9 to be dropped, so without eth0 their results would
    // say nothing about the step.
    ASSERT_TRUE(eth0.Made());
    struct Case {
        const char *name;
        const char *file;
        const char *nics;       // "register nic" afterwards
        // Set where the list needs no change. The odd spacing of " register nic = eth0" shows that
        // the file is not even rewritten with the same meaning.
        bool untouched = false; // the file is left byte for byte
    } cases[] = {
        {.name = "one gone", .file = "[global]\n\tregister nic=eth0,eth9\n\twinbind expand groups=4\n", .nics = "eth0"},
        {.name = "an empty field goes too", .file = "[global]\n\tregister nic=,eth0\n", .nics = "eth0"},
        {.name = "all gone", .file = "[global]\n\tregister nic=eth9\n\twinbind expand groups=4\n", .nics = ""},
        {.name = "all there", .file = "[global]\n register nic = eth0\n", .nics = "eth0", .untouched = true},
        {.name = "no list", .file = "[global]\n\tlog level=1\n", .nics = "", .untouched = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSmbInfo, c.file);
        std::string converted;
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, MigrateCheckSmbRegisterNic());
            VEXA_WIN_ADVCONF conf;
            ASSERT_EQ(0, VLIBWinsGetAdvConf(&conf));
            // The list is read back through the function that fills the WINS settings, so an empty
            // key and an absent one both appear as "".
            EXPECT_STREQ(c.nics, conf.szRegisterNic) << "run " << run;
            if (c.untouched) {
                EXPECT_EQ(c.file, Appliance::ReadFile(kSmbInfo));
            }
            // The second run finds the list done and writes nothing.
            if (run == 0) {
                // Rows that change the file have no expected text of their own: the first result
                // is kept as the measure for the second.
                converted = Appliance::ReadFile(kSmbInfo);
            } else {
                EXPECT_EQ(converted, Appliance::ReadFile(kSmbInfo));
            }
        }
    }
}

TEST_F(BootStepTest, PackageDatabaseStartsEmpty)
{
    // The folder does not exist yet, so the step fails with the system's text for a missing path.
    // This check has to come before MakeDirs below.
    EXPECT_EQ(-1, MigrateTruncateDpkgStatus());
    EXPECT_TRUE(app.Logged("Failed to truncate the file [/var/lib/dpkg/status] [No such file or directory]"));

    Appliance::MakeDirs("/var/lib/dpkg");
    Appliance::WriteFile("/var/lib/dpkg/status", "Package: old\nStatus: install ok installed\n");
    // The second run truncates a file that is already empty, which is no failure.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, MigrateTruncateDpkgStatus());
        EXPECT_EQ("", Appliance::ReadFile("/var/lib/dpkg/status"));
    }
}

TEST_F(BootStepTest, OldSettingsFilesAreRemoved)
{
    struct Case {
        // Also the function's name as the step logs it, so the checks below can build the message
        // from it.
        const char *name;
        int (*step)();
        const char *path;
        const char *failure;
    } cases[] = {
        {.name = "UpdateUnlinkManUtil",
         .step = UpdateUnlinkManUtil,
         .path = "/usr/vexa/etc/manutil.conf",
         .failure = "Failed to update [/usr/vexa/etc/manutil.conf], errno="},
        {.name = "UpdateUnlinkOldPHPConf",
         .step = UpdateUnlinkOldPHPConf,
         .path = "/usr/vexa/etc/php.ini",
         .failure = "Failed to remove /usr/vexa/etc/php.ini, errno=("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(c.path, "old=1\n");
        // On the second run the file is already gone. That counts as success, with the same "err:
        // 0" in the log.
        for (int run = 0; run < 2; ++run) {
            app.ClearLog();
            ASSERT_EQ(0, c.step());
            EXPECT_FALSE(Appliance::Exists(c.path));
            EXPECT_TRUE(app.Logged(std::string(c.name) + ", err: 0"));
        }
        // A folder in its place cannot be unlinked: that is a failure.
        Appliance::MakeDirs(c.path);
        // Cleared so that the failure messages cannot be mistaken for anything logged by the two
        // good runs.
        app.ClearLog();
        EXPECT_EQ(-1, c.step());
        EXPECT_TRUE(app.Logged(c.failure));
        EXPECT_TRUE(app.Logged(std::string(c.name) + ", err: -1"));
        rmdir(c.path);
    }
}

TEST_F(BootStepTest, CrontabLosesTheOldJobsAndKeepsItsMode)
{
    Appliance::WriteFile("/etc/crontab",
                         "MAILTO=\"\"\n"
                         "0 3 * * * root /usr/bin/vacuumdb -a\n"
                         "10 1 * * * root /bin/rm -f /var/log/*.html\n"
                         "10 1 * * * root /bin/rm -f /var/log/*xhtml\n"
                         "10 1 * * * root /bin/rm -f /var/log/old.html\n"
                         "5 * * * * root /tmp/vexaschedtask 3",
                         0600);
    // A group other than the default one shows whether the filtered file gets its owner back as
    // well as its mode.
    ASSERT_EQ(0, chown("/etc/crontab", 0, 7));
    // The last line has no newline at its end in the original and must not gain one.
    const std::string filtered = "MAILTO=\"\"\n"
                                 "10 1 * * * root /bin/rm -f /var/log/old.html\n"
                                 "5 * * * * root /tmp/vexaschedtask 3";
    for (int run = 0; run < 2; ++run) {
        app.ClearLog();
        ASSERT_EQ(0, UpdateCrondConf());
        EXPECT_EQ(filtered, Appliance::ReadFile("/etc/crontab"));
        EXPECT_TRUE(app.Logged("updater_lib.cpp:"));
        EXPECT_TRUE(app.Logged(" UpdateCrondConf"));
        EXPECT_FALSE(app.Logged("Failed to remove"));
    }
    // Checked after two runs, because a file written anew would have the mode and group of the
    // process unless they are carried over. The mask keeps the permission bits and drops the file
    // type.
    struct stat st = {};
    ASSERT_EQ(0, stat("/etc/crontab", &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(7u, st.st_gid);
    // The filter needs no scratch file of its own.
    EXPECT_FALSE(Appliance::Exists("/tmp/crontab_tmp"));
}

// The step returns 0 in both cases, so an unreadable crontab does not fail it. Only the log tells
// a file that is not there, which is silent, from one that cannot be read.
TEST_F(BootStepTest, ACrontabThatCannotBeReadIsNeverReplacedByAnEmptyOne)
{
    // Missing: nothing to filter, and no empty crontab made.
    ASSERT_EQ(0, UpdateCrondConf());
    EXPECT_FALSE(Appliance::Exists("/etc/crontab"));
    EXPECT_FALSE(app.Logged("Failed to remove"));

    // Unreadable (a folder in its place): both passes say so, and it stays.
    Appliance::MakeDirs("/etc/crontab");
    // The file inside makes the folder non-empty, so its content proves afterwards that the folder
    // was neither removed nor replaced.
    Appliance::WriteFile("/etc/crontab/keep", "x");
    ASSERT_EQ(0, UpdateCrondConf());
    EXPECT_TRUE(app.Logged("Failed to remove vacuumdb from crontab."));
    EXPECT_TRUE(app.Logged("Failed to remove \"rm -f /var/log/\\*.html\" from crontab."));
    EXPECT_EQ("x", Appliance::ReadFile("/etc/crontab/keep"));
}

// ---- the time zone ----

class TimeZoneStepTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the paths below already belong to the
    // appliance. No SetUp is needed.
    TimeZoneStepTest()
    {
        // "/usr/share" of the appliance's own, with a zone folder of one
        // real compiled zone.
        unlink("/usr/share");
        // A real folder takes the place of the link removed above, so what is written here does
        // not land in the machine's own zone files.
        Appliance::MakeDirs("/usr/share/zoneinfo/Timezone");
        Appliance::WriteFile("/usr/share/zoneinfo/Timezone/Dubai",
                             Appliance::ReadFile("/.vexasim/host/usr/share/zoneinfo/Asia/Dubai"));
        // Follows the POSIX form, in which the sign is reversed: <+04>-4 is a zone four hours
        // ahead of UTC.
        Appliance::WriteFile("/usr/share/zoneinfo/Timezone/tzlist", "Dubai=<+04>-4\n");
        Appliance::MakeDirs("/etc/sysconfig");
        // The zone given to the kernel is recorded in a file in /sys/kernel, so its folder has to
        // be there first.
        Appliance::MakeDirs("/sys/kernel");
    }
    // The switch makes the process tell time by the appliance's new zone.
    migration_test::LocalZone zone_{nullptr};
    vexasim::Appliance app;
};

// The settings name the zone, and everything derived from it is made again: /etc/localtime, the
// clock file and the kernel's offset. The setting itself stays as it was.
TEST_F(TimeZoneStepTest, TheConfiguredZoneIsAppliedAgainThroughTheTimeZoneFunctions)
{
    Appliance::WriteFile(kSettings, "timezone=\"Dubai\"\n");
    // Text that is no zone data at all, so a match below means that the file was really replaced.
    Appliance::WriteFile("/etc/localtime", "zone of the old release");
    for (int run = 0; run < 2; ++run) {
        app.ClearLog();
        ASSERT_EQ(0, UpdateTimeZone());
        // Compared byte for byte with the zone file, which is what programs that use local time
        // read from /etc/localtime.
        EXPECT_EQ(Appliance::ReadFile("/usr/share/zoneinfo/Timezone/Dubai"), Appliance::ReadFile("/etc/localtime"));
        EXPECT_EQ("ZONE=Timezone/Dubai\nUTC=false\nARC=false\n", Appliance::ReadFile("/etc/sysconfig/clock"));
        EXPECT_EQ("timezone=\"Dubai\"\n", Appliance::ReadFile(kSettings));
        // The lines are walked one by one because the level matters as well as the text, and
        // Logged is asked about the text alone.
        bool noted = false;
        for (const vexasim::LogLine &line : app.LogLines()) {
            if (line.message == "update zoneinfo: Dubai") {
                // The low three bits of a syslog priority are its severity; the bits above them
                // are the facility and are masked off.
                noted = (line.priority & 7) == LOG_WARNING;
            }
        }
        EXPECT_TRUE(noted) << "run " << run;
    }
    // The kernel's zone went through the platform's call, which in this
    // build records it instead of changing this machine's clock settings.
    EXPECT_EQ("minuteswest=-240 dsttime=0\nminuteswest=-240 dsttime=0\n", Appliance::ReadFile("/sys/kernel/tz_model"));
}

// A missing setting fails while the zone is read, the other two while it is applied, and the
// message tells which. A value with "../" in it ends like an unknown zone and does not lead to a
// file outside the zone folder.
TEST_F(TimeZoneStepTest, NoZoneOrAnUnknownOneFails)
{
    struct Case {
        const char *name;
        const char *settings;
        const char *logged;
    } cases[] = {
        {.name = "no zone set", .settings = "hostname=\"nas\"\n", .logged = "get timezone failed"},
        {.name = "zone without a file", .settings = "timezone=\"Atlantis\"\n", .logged = "set timezone failed"},
        {.name = "zone naming a path",
         .settings = "timezone=\"../../../etc/shadow\"\n",
         .logged = "set timezone failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSettings, c.settings);
        app.ClearLog();
        EXPECT_EQ(-1, UpdateTimeZone());
        EXPECT_TRUE(app.Logged(c.logged));
        // The fixture made /sys/kernel, so a missing record means that the kernel's zone was not
        // set, and not that it could not be recorded.
        EXPECT_FALSE(Appliance::Exists("/sys/kernel/tz_model"));
    }
}

} // namespace
