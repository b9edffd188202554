// `updater -c EVENT -p FILE`, run as the real program in the appliance.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "updt/updater.h"

namespace {

using vexasim::Appliance;

// Runs the installed updater for one event and judges it by its exit status, its log and the files
// it leaves. Each test lays down a version file, and configuration to convert where it needs some,
// then reads the tree back after the run. StepsRun and LogIndex search the log gathered so far, so
// a test that runs the program several times clears the log before each run. The step tables are
// the program's own, so the expectations hold only for the build number and event given.
class ConfigModeTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { Appliance::InstallUpdater("/usr/vexa/bin/updater"); }

    // The event is an argument of its own, so a trailing blank in it is kept.
    vexasim::RunResult RunConfigUpdate(const std::string &event, const std::string &versionFile)
    {
        return app.Run({"/usr/vexa/bin/updater", "-c", event, "-p", versionFile});
    }

    // The steps that ran, in order, as their "not available" lines name them.
    std::vector<std::string> StepsRun() const
    {
        // A step that does its work does not log this text, so an empty result means that no step
        // was reported as unavailable, not that no step ran.
        static const std::string kTail = ": this migration step is not available in this build";
        std::vector<std::string> steps;
        for (const vexasim::LogLine &line : app.LogLines()) {
            const std::size_t tail = line.message.find(kTail);
            if (tail == std::string::npos) {
                continue;
            }
            // Drops the first word of the message: "x.cpp:5 UpdateA" followed by kTail has start 8
            // and tail 15, which gives "UpdateA".
            const std::size_t start = line.message.find(' ') + 1;
            steps.push_back(line.message.substr(start, tail - start));
        }
        return steps;
    }

    // The position of the first log line holding the text, or -1.
    long LogIndex(const std::string &text) const
    {
        const std::vector<vexasim::LogLine> lines = app.LogLines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].message.find(text) != std::string::npos) {
                return static_cast<long>(i);
            }
        }
        // Below any real position, so a caller can test presence and order with one comparison.
        return -1;
    }
};

TEST_F(ConfigModeTest, UnusableVersionFileEndsTheRunBeforeAnyStep)
{
    struct Case {
        const char *name;
        const char *file;
        const char *logged;
    } cases[] = {
        {"no build number", "majorversion=\"4\"\n", "failed to get buildnumber from /tmp/VERSION"},
        {"build number 0", "buildnumber=\"0\"\n", "bad original version number: 0, event: before_service_start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/tmp/VERSION", c.file);
        // Without this, the second case could be satisfied by lines of the first.
        app.ClearLog();
        EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunConfigUpdate("before_service_start", "/tmp/VERSION").status);
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_TRUE(StepsRun().empty());
        // StepsRun can't see a step that did its work; the missing announcement shows that no row
        // with a build number was started.
        EXPECT_FALSE(app.Logged("update config for version"));
    }
}

TEST_F(ConfigModeTest, BothTablesAreWalkedForTheEventAndBuild)
{
    // 4401 is below 4416, so the row of build 4416 is still due, and the order check below relies
    // on its log line.
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\nsmallfixnumber=\"0\"\n");
    // What the every-run steps and the boot steps of this event convert.
    Appliance::MakeDirs("/usr/vexa/etc");
    Appliance::WriteFile("/usr/vexa/etc/manutil.conf", "old=1\n");
    Appliance::WriteFile("/usr/vexa/etc/php.ini", "old=1\n");
    // The vacuumdb job is the whole file, so nothing is left once it is removed.
    Appliance::WriteFile("/etc/crontab", "0 3 * * * root /usr/bin/vacuumdb -a\n");
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "model=\"x\"\n");
    // The defaults above have no sata_deep_sleep_en, and the run is expected to drop it here.
    Appliance::WriteFile("/etc/vexainfo.conf", "sata_deep_sleep_en=\"yes\"\n");
    Appliance::WriteFile("/usr/vexa/etc/smb.conf", "[global]\n\tmax protocol=SMB2\n");
    const vexasim::RunResult r = RunConfigUpdate("before_service_start", "/tmp/VERSION");
    // Every step is carried; the run fails because this appliance has no
    // Samba defaults to read "max protocol" from (the boot step below).
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, r.status);
    EXPECT_TRUE(StepsRun().empty());
    // The every-run rows of the version table ran ...
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/manutil.conf"));
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/php.ini"));
    EXPECT_EQ("", Appliance::ReadFile("/etc/crontab"));
    // ... and the boot steps of this event.
    EXPECT_EQ("", Appliance::ReadFile("/etc/vexainfo.conf"));
    // The "max protocol" line is gone although the default for it could not be read: the failure
    // shows in the exit status, not in what was removed.
    EXPECT_EQ("[global]\n", Appliance::ReadFile("/usr/vexa/etc/smb.conf"));
    // In table order: the version table first, the boot table after it.
    const long everyRun = LogIndex("UpdateUnlinkManUtil, err: 0");
    const long lastVersioned = LogIndex("update config for version: 4416");
    const long boot = LogIndex("VLIBCFileGetSection(/usr/vexa/etc.defaults/smb.conf, global) fail");
    // A text missing from the log gives -1 and breaks this chain, so the three comparisons prove
    // presence as well as order.
    EXPECT_LT(-1, everyRun);
    EXPECT_LT(everyRun, lastVersioned);
    EXPECT_LT(lastVersioned, boot);
    EXPECT_TRUE(
        app.Logged("Original info before upgrade, krmversion: 4401, smallfixnumber: 0, event: before_service_start"));
    EXPECT_EQ("A:0:      ", Appliance::ReadFile("/tmp/update.progress"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/var/log/vexaupdate.log").find("\tStart of the update...\n"));
}

TEST_F(ConfigModeTest, BeforeNetworkStartOnAModelWithoutWifi)
{
    // Upgraded from a build above the versioned rows of this event: only
    // the boot steps run.
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4500\"\n");
    // maxlanport differs on purpose from the file in /etc, 1 against 2, so the checks can tell
    // which value was kept.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxlanport=\"1\"\nsupport_pci_wifi=\"no\"\n");
    Appliance::WriteFile("/etc/vexainfo.conf", "maxlanport=\"2\"\n");
    // Each of these is created before the first run and must be gone after it.
    const std::vector<std::string> wireless = {"/etc/sysconfig/network-scripts/ifcfg-wlan0",
                                               "/etc/sysconfig/network-scripts/ifcfg-lbr0",
                                               "/etc/sysconfig/network-scripts/ifcfg-br0",
                                               "/usr/vexa/etc/pci-wireless.info",
                                               "/etc/dhcpd/dhcpd-lbr0-lbr0.info",
                                               "/etc/dhcpd/dhcpd-lbr0-lbr0.conf",
                                               "/etc/hostapd/hostapd-wlan0.info",
                                               "/etc/hostapd/hostapd-wlan0.conf"};
    for (const char *dir :
         {"/etc/sysconfig/network-scripts", "/usr/vexa/etc", "/etc/dhcpd", "/etc/hostapd", "/var/lib/dpkg"}) {
        Appliance::MakeDirs(dir);
    }
    for (const std::string &path : wireless) {
        Appliance::WriteFile(path, "x=1\n");
    }
    // A wired interface stays and loses only its BRIDGE line; the file of the bridge it names,
    // ifcfg-br0, is in the list above.
    Appliance::WriteFile("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBRIDGE=br0\n");
    Appliance::WriteFile("/var/lib/dpkg/status", "Package: old\n");
    // Nothing is written again between the runs, so the second one meets a converted tree. It must
    // still succeed and leave the same result, because boot steps run again whatever the recorded
    // build.
    for (int run = 0; run < 2; ++run) {
        app.ClearLog();
        EXPECT_EQ(0, RunConfigUpdate("before_network_start", "/tmp/VERSION").status) << "run " << run;
        for (const std::string &path : wireless) {
            EXPECT_FALSE(Appliance::Exists(path)) << path;
        }
        EXPECT_EQ("DEVICE=eth0\n", Appliance::ReadFile("/etc/sysconfig/network-scripts/ifcfg-eth0"));
        // The value from the defaults replaces the 2.
        EXPECT_EQ("maxlanport=\"1\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
        EXPECT_EQ("", Appliance::ReadFile("/var/lib/dpkg/status"));
        EXPECT_TRUE(StepsRun().empty());
    }
}

// A known event with nothing to do for build 4401 counts as success, unlike the unknown name in
// the next test.
TEST_F(ConfigModeTest, AnEventWithoutStepsSucceeds)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    EXPECT_EQ(0, RunConfigUpdate("before_scemd_start", "/tmp/VERSION").status);
    EXPECT_TRUE(StepsRun().empty());
}

TEST_F(ConfigModeTest, UnknownEventIsRefused)
{
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    // The trailing blank is the only difference from a valid event, so names have to match
    // exactly, without trimming. The version file is usable and can't be the cause of the failure.
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunConfigUpdate("before_service_start ", "/tmp/VERSION").status);
    EXPECT_TRUE(app.Logged("bad parameters: before_service_start "));
    EXPECT_TRUE(StepsRun().empty());
}

} // namespace
