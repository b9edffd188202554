// The service settings steps on the files of an older release, each run
// twice: the second run finds its work done and changes nothing.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/migration.h"
#include "vexa/migration_service.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;

// Checks the settings steps by their effects on files at absolute paths: a test writes the old
// files, calls a step, then compares its return value and the text left behind, in places also the
// log and the recorded calls of a fake program. The steps called without an argument find their
// files by themselves, so input has to be in place before the call. The repeat of a step runs on
// the output of the run before, with nothing written in between, which is what shows that a
// finished conversion is recognised.
constexpr const char *kInfo = "/etc/vexainfo.conf";

// A folder of this machine's programs replaced by an empty one of the
// appliance's own, for the files the older release kept there.
void OwnFolder(const std::string &path)
{
    // lstat looks at the path itself; stat would follow a link and report the folder behind it, so
    // the link would never be noticed. A path that does not exist fails here and goes straight on
    // to MakeDirs.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Takes away the link alone; the folder it points to keeps its files. With the link left
        // in place, whatever a test writes under this path would land in that folder. A real
        // folder is not emptied.
        unlink(path.c_str());
    }
    Appliance::MakeDirs(path);
}

class ServiceStepTest : public vexasim::ApplianceTest {
protected:
    // Several tests write their settings straight into this folder or make an entry in it with
    // mkdir, which creates no parents.
    void SetUp() override { Appliance::MakeDirs("/usr/vexa/etc"); }
};

// The input numbers differ from one another so that the output shows where each came from: 5 moves
// from usb_disk to esata_disk, 7 from esata_disk to sdcard_warning_percent, 1 from usb_partition
// to esata_partition, 2 from sdcard_partition to usb_partition and 3 from esata_partition to
// sdcard_partition. The 0.01 is in none of the input lines.
TEST_F(ServiceStepTest, WarningThresholdsTakeBackTheirOwnKeysOnce)
{
    Appliance::WriteFile(kInfo, "runsnmpd=\"no\"\n"
                                "usb_disk_warning_percent=\"5\"\n"
                                "esata_disk_warning_percent=\"7\"\n"
                                "usb_partition_warning_percent=\"1\"\n"
                                "sdcard_partition_warning_percent=\"2\"\n"
                                "esata_partition_warning_percent=\"3\"\n");
    ASSERT_EQ(0, UpdateWarningPercentKeys());
    const std::string rotated = Appliance::ReadFile(kInfo);
    EXPECT_EQ("runsnmpd=\"no\"\n"
              "usb_disk_warning_percent=\"0.01\"\n"
              "esata_disk_warning_percent=\"5\"\n"
              "usb_partition_warning_percent=\"2\"\n"
              "sdcard_partition_warning_percent=\"3\"\n"
              "esata_partition_warning_percent=\"1\"\n"
              "sdcard_warning_percent=\"7\"\n"
              "warning_percent_keys_rotated=\"yes\"\n",
              rotated);
    EXPECT_TRUE(app.Logged("updater_lib.cpp:"));
    // The input has no sdcard_warning_percent line, so reading that key fails and is logged, yet
    // the step returned 0: a missing key does not stop the rotation.
    EXPECT_TRUE(app.Logged("Failed to get key sdcard_warning_percent from file /etc/vexainfo.conf."));
    // Run again (the next boot's pass), the values must not move on.
    ASSERT_EQ(0, UpdateWarningPercentKeys());
    // Rotated values look like any others, so only the added warning_percent_keys_rotated line
    // tells the two states apart. A second rotation would, for example, turn usb_partition from 2
    // into 3.
    EXPECT_EQ(rotated, Appliance::ReadFile(kInfo));
}

TEST_F(ServiceStepTest, OnlyPortsSetToExactly412AreReset)
{
    app.InstallFake("/usr/vexa/bin/vexakrmnotify");
    // 8412 ends in 412 and 4120 begins with it, so a comparison of part of the value would reset
    // httpport and ftpport too. The port 5001 has nothing to do with 412 and must come through as
    // it is.
    Appliance::WriteFile(kInfo, "admin_port=\"412\"\n"
                                "secure_admin_port=\"5001\"\n"
                                "httpport=\"8412\"\n"
                                "httpsport=\"412\"\n"
                                "ftpport=\"4120\"\n"
                                "sftpPort=\"412\"\n");
    const std::string reset = "admin_port=\"5000\"\n"
                              "secure_admin_port=\"5001\"\n"
                              "httpport=\"8412\"\n"
                              "httpsport=\"0\"\n"
                              "ftpport=\"4120\"\n"
                              "sftpPort=\"22\"\n";
    ASSERT_EQ(0, UpdatePort412Conflict());
    EXPECT_EQ(reset, Appliance::ReadFile(kInfo));
    EXPECT_TRUE(app.Logged("httpsport conflict: reset to 0"));
    // This text is not contained in the httpsport message, because of the s in the middle, so the
    // reset of httpsport cannot make this check fail.
    EXPECT_FALSE(app.Logged("httpport conflict"));
    // Each reset is told to the administrators, the message as one word.
    const std::vector<vexasim::FakeCall> calls = app.Calls("/usr/vexa/bin/vexakrmnotify");
    // Stops the test on a wrong count, since the loop below indexes calls by the positions of
    // told. Three of the six ports held 412: admin_port, httpsport and sftpPort.
    ASSERT_EQ(3u, calls.size());
    const std::vector<std::vector<std::string>> told = {
        {"@administrators", "krmnotify:system_event", "KRM's port 412 conflict, reset to 5000."},
        {"@administrators", "krmnotify:system_event", "HTTPS's port 412 conflict, reset to 0."},
        {"@administrators", "krmnotify:system_event", "SFTP's port 412 conflict, reset to 22."},
    };
    // Compares by position, so the order of the messages counts as well: they have to come as KRM,
    // HTTPS, SFTP.
    for (size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i], calls[i].args);
    }

    ASSERT_EQ(0, UpdatePort412Conflict());
    EXPECT_EQ(reset, Appliance::ReadFile(kInfo));
    // The recorded calls add up over the whole test, so a count that is still 3 means the second
    // run sent no message.
    EXPECT_EQ(3u, app.Calls("/usr/vexa/bin/vexakrmnotify").size());
}

TEST_F(ServiceStepTest, APortThatCannotBeResetFailsItsReset)
{
    app.InstallFake("/usr/vexa/bin/vexakrmnotify");
    Appliance::WriteFile(kInfo, "syslogport=\"412\"\n");
    // The settings can be read but not rewritten.
    ASSERT_EQ(0, mount("/etc", "/etc", nullptr, MS_BIND, nullptr));
    // Making a bind mount read-only takes two calls: Linux ignores MS_RDONLY in the call that
    // creates the bind, and applies it in a remount of it. The first call also gives /etc a mount
    // of its own, so the rest of the tree stays writable.
    ASSERT_EQ(0, mount(nullptr, "/etc", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr));
    // An EXPECT rather than an ASSERT, so that a wrong result does not leave the test before the
    // umount below and keep /etc read-only.
    EXPECT_EQ(-1, ResetPort412("Syslog", "syslogport", "514"));
    umount("/etc");
    EXPECT_TRUE(app.Logged("failed to reset syslogport"));
    EXPECT_EQ("syslogport=\"412\"\n", Appliance::ReadFile(kInfo));
    // Nobody is told of a reset that did not happen.
    EXPECT_TRUE(app.Calls("/usr/vexa/bin/vexakrmnotify").empty());
}

TEST_F(ServiceStepTest, SnmpCommunityLineIsWrittenOnce)
{
    // The two answers for runsnmpd give different files. With "yes" the line is added after the
    // old text with an empty line between, so even a missing file ends up starting with a newline;
    // otherwise the old text is replaced, and "syslocation lab" is gone.
    struct Case {
        const char *name;
        const char *runsnmpd;
        const char *conf; // nullptr: no file
        const char *after;
    } cases[] = {
        {.name = "a running agent keeps its settings",
         .runsnmpd = "yes",
         .conf = "syslocation lab\n",
         .after = "syslocation lab\n\nrocommunity mirt localhost\n"},
        {.name = "a running agent without settings",
         .runsnmpd = "yes",
         .conf = nullptr,
         .after = "\nrocommunity mirt localhost\n"},
        {.name = "an agent that does not run gets the line alone",
         .runsnmpd = "no",
         .conf = "syslocation lab\n",
         .after = "rocommunity mirt localhost\n"},
        {.name = "no setting counts as not running",
         .runsnmpd = nullptr,
         .conf = nullptr,
         .after = "rocommunity mirt localhost\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves its snmpd.conf behind, and a case whose conf is nullptr has to
        // start without one. The result is not checked, as in the first case there may be nothing
        // to remove.
        unlink("/usr/vexa/etc/snmpd.conf");
        // With runsnmpd as nullptr the settings file is still written, but empty: the case is
        // about a missing key, not a missing file.
        Appliance::WriteFile(kInfo, c.runsnmpd ? std::string("runsnmpd=\"") + c.runsnmpd + "\"\n" : "");
        if (c.conf) {
            Appliance::WriteFile("/usr/vexa/etc/snmpd.conf", c.conf);
        }
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateSnmpdConf());
            // For a running agent the step adds to the file, so the second pass would show a
            // second rocommunity line if the first were not recognised.
            EXPECT_EQ(c.after, Appliance::ReadFile("/usr/vexa/etc/snmpd.conf"));
        }
    }
}

TEST_F(ServiceStepTest, SnmpSettingsThatCannotBeOpenedFail)
{
    Appliance::WriteFile(kInfo, "runsnmpd=\"yes\"\n");
    // A folder under the file's name makes opening it for writing fail even for root, whom
    // permission bits would not stop.
    mkdir("/usr/vexa/etc/snmpd.conf", 0755);
    EXPECT_EQ(-1, UpdateSnmpdConf());
    EXPECT_TRUE(app.Logged("fail to open [/usr/vexa/etc/snmpd.conf]! errno="));
}

TEST_F(ServiceStepTest, MailSettingsAreCopiedAside)
{
    Appliance::MakeDirs("/usr/vexa/postcellar/etc");
    Appliance::WriteFile("/usr/vexa/postcellar/etc/main.cf", "myhostname = nas\n");
    Appliance::WriteFile("/usr/vexa/postcellar/etc/aliases", "root: admin\n");
    // dovecot.conf and master.cf are missing: no failure.
    for (int run = 0; run < 2; ++run) {
        // The second pass finds the copies already there, and has to succeed over them as well.
        ASSERT_EQ(0, UpdateMailConfBackup());
        EXPECT_EQ("myhostname = nas\n", Appliance::ReadFile("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/main.cf"));
        EXPECT_EQ("root: admin\n", Appliance::ReadFile("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/aliases"));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/master.cf"));
    }
    // No message about a backup at all: the two files missing from the source folder are passed
    // over silently, unlike one that exists and cannot be copied.
    EXPECT_FALSE(app.Logged("backup"));
}

// A file that is there but cannot be kept (here a folder where the file
// should be) is told; the others are still kept and the step goes on.
TEST_F(ServiceStepTest, AMailFileThatCannotBeKeptIsTold)
{
    Appliance::MakeDirs("/usr/vexa/postcellar/etc/main.cf");
    // The mode 0640 is set on purpose, so that the check below can tell a copy that keeps the mode
    // of its source from one made with a default mode.
    Appliance::WriteFile("/usr/vexa/postcellar/etc/dovecot.conf", "protocols = imap\n", 0640);
    ASSERT_EQ(0, UpdateMailConfBackup());
    EXPECT_TRUE(app.Logged("backup main.cf failed."));
    // aliases does not exist in this test, and a missing file is not reported; main.cf exists as a
    // folder and is.
    EXPECT_FALSE(app.Logged("backup aliases failed."));
    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/main.cf"));
    struct stat st;
    ASSERT_EQ(0, stat("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/dovecot.conf", &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ("protocols = imap\n", Appliance::ReadFile("/usr/vexa/etc/packages/ZuvuVezodu/OldConf/dovecot.conf"));
}

TEST_F(ServiceStepTest, TftpBecomesAFirewallServiceInAFolderOnlyRootWrites)
{
    // With no mask a folder made 0777 would stay writable for everyone.
    const mode_t mask = umask(0);
    ASSERT_EQ(0, UpdateTftpFirewallService());
    // The mask belongs to the whole process, so it goes back before anything else is created.
    umask(mask);
    struct stat st;
    ASSERT_EQ(0, stat("/usr/vexa/etc/services.d", &st));
    // Masking with 07777 drops the file type bits that st_mode also carries and leaves the
    // permissions to compare.
    EXPECT_EQ(0755u, st.st_mode & 07777);
    const std::string written = Appliance::ReadFile("/usr/vexa/etc/services.d/vexa_tftpsys.sc");
    EXPECT_NE(std::string::npos, written.find("[TFTP]"));
    EXPECT_NE(std::string::npos, written.find("69/udp"));
    EXPECT_NE(std::string::npos, written.find("firewall_service_opt_tftp"));
    ASSERT_EQ(0, UpdateTftpFirewallService());
    EXPECT_EQ(written, Appliance::ReadFile("/usr/vexa/etc/services.d/vexa_tftpsys.sc"));
}

TEST_F(ServiceStepTest, AnOrangeSmsAccountMovesToTheDefaultProvider)
{
    // The field after is not file text but the four keys joined as the loop below reads them back,
    // so the cases do not depend on the order or spacing of the lines in the file.
    struct Case {
        const char *name;
        const char *conf;
        const char *after;
    } cases[] = {
        {.name = "Orange account",
         .conf = "[vexasms]\n\tsms_enable=\"yes\"\n\tserver=\"Orange\"\n\tuser=\"me\"\n\tpasswd=\"secret\"\n"
                 "[Orange]\n\turl=\"http://orange\"\n",
         .after = "sms_enable=no server=clickatell user= passwd="},
        {.name = "a name that only begins with Orange",
         .conf = "[vexasms]\n\tsms_enable=\"yes\"\n\tserver=\"OrangeX\"\n\tuser=\"me\"\n\tpasswd=\"secret\"\n",
         .after = "sms_enable=yes server=OrangeX user=me passwd=secret"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/usr/vexa/etc/vexasms.conf", c.conf);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateSmsProviderConf());
            std::string got;
            for (const char *key : {"sms_enable", "server", "user", "passwd"}) {
                // sed prints what stands between the quotes on a line made of a tab, the key and
                // the value: for server="clickatell" that is clickatell. A key without such a line
                // prints nothing, so in the joined text it looks the same as an empty value.
                const vexasim::RunResult r =
                    app.Run({"/bin/sh", "-c",
                             std::string("sed -n 's/^\\t") + key + "=\"\\(.*\\)\"$/\\1/p' /usr/vexa/etc/vexasms.conf"});
                // Only the first line of the output counts. When there is none, find returns npos
                // and substr gives the empty string, so user comes out as "user=".
                got += std::string(got.empty() ? "" : " ") + key + "=" + r.out.substr(0, r.out.find('\n'));
            }
            EXPECT_EQ(c.after, got);
            // The brackets matter: this looks for the provider's section, and a server value of
            // OrangeX does not match it.
            EXPECT_EQ(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/vexasms.conf").find("[Orange]"));
        }
    }
}

// The pairs of the account that the step does not change go back as they
// were read: a carriage return inside a value ends no line for the readers
// of the file, so it stays, and the step does not fail on it at every run.
TEST_F(ServiceStepTest, AnOrangeSmsAccountKeepsACarriageReturnInsideAnOldValue)
{
    Appliance::WriteFile("/usr/vexa/etc/vexasms.conf", "[vexasms]\n\tsms_enable=\"yes\"\n\tserver=\"Orange\"\n"
                                                       "\tuser=\"me\"\n\tpasswd=\"secret\"\n\tsender=\"vexa\rnas\"\n");
    ASSERT_EQ(0, UpdateSmsProviderConf());
    const std::string after = Appliance::ReadFile("/usr/vexa/etc/vexasms.conf");
    EXPECT_NE(std::string::npos, after.find("\tsender=\"vexa\rnas\"\n")) << after;
    EXPECT_NE(std::string::npos, after.find("\tserver=\"clickatell\"\n")) << after;
    EXPECT_NE(std::string::npos, after.find("\tsms_enable=\"no\"\n")) << after;
    // Searches the whole file, so the old password may not survive under another key or section
    // either.
    EXPECT_EQ(std::string::npos, after.find("secret")) << after;
    char sender[32] = "";
    // Reads the value back through the library as well, since finding the bytes in the file does
    // not show that a reader takes the carriage return as part of the value. The eight characters
    // and their NUL fit easily in the 32 bytes.
    ASSERT_EQ(0, VLIBCFileGetSectionValue("/usr/vexa/etc/vexasms.conf", "vexasms", "sender", sender, sizeof(sender)));
    EXPECT_STREQ("vexa\rnas", sender);
    ASSERT_EQ(0, UpdateSmsProviderConf());
    EXPECT_EQ(after, Appliance::ReadFile("/usr/vexa/etc/vexasms.conf"));
}

TEST_F(ServiceStepTest, SmsSettingsWithoutTheirSectionFail)
{
    // The file exists and can be read, so the failure comes from the missing vexasms section and
    // not from opening the file.
    Appliance::WriteFile("/usr/vexa/etc/vexasms.conf", "[other]\n\ta=1\n");
    EXPECT_EQ(-1, UpdateSmsProviderConf());
    EXPECT_TRUE(app.Logged("Failed to get section value [server] from vexasms in /usr/vexa/etc/vexasms.conf"));
}

TEST_F(ServiceStepTest, IpsecToolsMoveToTheNewLayout)
{
    // Has to come before the files below are written: if one of these paths is a link, they would
    // otherwise end up in the folder it points to.
    OwnFolder("/usr/local/sbin");
    OwnFolder("/usr/local/lib");
    OwnFolder("/usr/local/libexec");
    Appliance::WriteFile("/usr/local/sbin/ipsec", "#!/bin/sh\n", 0755);
    Appliance::MakeDirs("/usr/local/lib/ipsec");
    Appliance::WriteFile("/usr/local/lib/ipsec/libipsec.so", "lib");
    Appliance::MakeDirs("/usr/local/libexec/ipsec");
    Appliance::WriteFile("/usr/local/libexec/ipsec/old", "old");
    // The new release brought its own libexec folder: the old one goes.
    Appliance::MakeDirs("/usr/vexa/ipsec/libexec");
    Appliance::WriteFile("/usr/vexa/ipsec/libexec/new", "new");
    // After the first pass the old places are empty. The second has to accept that as done and
    // leave the moved files where they are.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateIpsecLayout());
        EXPECT_EQ("#!/bin/sh\n", Appliance::ReadFile("/usr/sbin/ipsec"));
        EXPECT_FALSE(Appliance::Exists("/usr/local/sbin/ipsec"));
        EXPECT_EQ("lib", Appliance::ReadFile("/usr/vexa/ipsec/lib/libipsec.so"));
        EXPECT_FALSE(Appliance::Exists("/usr/local/lib/ipsec"));
        // The two folders are treated differently because only libexec already exists at the new
        // place: lib is moved there with its content, while the old libexec is removed without
        // mixing its file into the new one.
        EXPECT_EQ("new", Appliance::ReadFile("/usr/vexa/ipsec/libexec/new"));
        EXPECT_FALSE(Appliance::Exists("/usr/vexa/ipsec/libexec/old"));
        EXPECT_FALSE(Appliance::Exists("/usr/local/libexec/ipsec"));
    }
}

TEST_F(ServiceStepTest, VpnClientFilesGetTheDownScript)
{
    const std::string dir = "/usr/vexa/etc/vexavpnclient/openvpn";
    Appliance::MakeDirs(dir);
    // The two kinds of file write the option differently: ovpn_*.conf as plugin=value, client_* as
    // plugin and a space. Each has to keep its own form, and the lines around it their order.
    Appliance::WriteFile(dir + "/ovpn_office.conf", "remote=vpn.example\nplugin=old.so\n");
    Appliance::WriteFile(dir + "/client_o1", "client\nplugin old.so down\nremote vpn.example\n");
    // Has no plugin line to replace, so the step has to add one at the end. On the second run that
    // line is found and not added again.
    Appliance::WriteFile(dir + "/client_o2", "client\n");
    Appliance::WriteFile(dir + "/ovpn_office.conf.bak", "plugin=old.so\n");
    // A folder whose name fits the pattern of the settings files; it must not make the step fail.
    Appliance::MakeDirs(dir + "/ovpn_dir.conf");
    const std::string plugin = "/lib/openvpn/openvpn-down-root.so /usr/vexa/etc.defaults/vexavpnclient/scripts/ip-down";
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateOpenVpnClientConf());
        EXPECT_EQ("remote=vpn.example\nplugin=" + plugin + "\n", Appliance::ReadFile(dir + "/ovpn_office.conf"));
        EXPECT_EQ("client\nplugin " + plugin + "\nremote vpn.example\n", Appliance::ReadFile(dir + "/client_o1"));
        EXPECT_EQ("client\nplugin " + plugin + "\n", Appliance::ReadFile(dir + "/client_o2"));
        EXPECT_EQ("plugin=old.so\n", Appliance::ReadFile(dir + "/ovpn_office.conf.bak"));
    }
    // No client folder: nothing to do.
    app.Run({"/bin/rm", "-rf", dir});
    // A missing folder is logged but counts as success, unlike the SMS settings without their
    // section, which return -1.
    EXPECT_EQ(0, UpdateOpenVpnClientConf());
    EXPECT_TRUE(app.Logged("Fail to open folder (/usr/vexa/etc/vexavpnclient/openvpn)"));
}

TEST_F(ServiceStepTest, SmartLogsKeepTheDiskLinesOnly)
{
    // No disk of this appliance answers: the disk lines stay as they are,
    // the line of another kind goes, and the next run changes nothing.
    Appliance::WriteFile("/var/log/smart_quick_log", "/dev/sda=1400000000,1\nlast=1\n\n/dev/sdb=1400000001,0\n", 0600);
    Appliance::WriteFile("/var/log/smart_extend_log", "");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateSmartLogSerial());
        // Both "last=1" and the empty line are gone, while the two /dev/ lines keep their text and
        // order.
        EXPECT_EQ("/dev/sda=1400000000,1\n/dev/sdb=1400000001,0\n", Appliance::ReadFile("/var/log/smart_quick_log"));
        EXPECT_EQ("", Appliance::ReadFile("/var/log/smart_extend_log"));
    }
    struct stat st;
    ASSERT_EQ(0, stat("/var/log/smart_quick_log", &st));
    // The log was created with 0600, and dropping lines from it must not open it to other users.
    EXPECT_EQ(0600u, st.st_mode & 07777);
    // A log converted by an earlier run keeps its lines.
    Appliance::WriteFile("/var/log/smart_quick_log", "WD-1_TIME=1\n");
    // This line does not begin with /dev/ either, yet it stays where "last=1" was dropped: lines
    // in the converted form have to be recognised, or a later run would empty the log.
    ASSERT_EQ(0, ConvertSmartLog("/var/log/smart_quick_log"));
    EXPECT_EQ("WD-1_TIME=1\n", Appliance::ReadFile("/var/log/smart_quick_log"));
    EXPECT_EQ(0, ConvertSmartLog("/var/log/missing"));
}

TEST_F(ServiceStepTest, IndexFoldersAreNoLongerFixedDefaults)
{
    // The entries cover what may and may not change. Boolean true becomes false, and Photo at
    // /photo also becomes photo; the name with quotes and a backslash has to survive being written
    // again. The entry already false, the one with the string "yes" and the bare 7 stay as they
    // are.
    Appliance::WriteFile("/usr/vexa/etc/index_folder.conf",
                         R"([{"default":true,"path":"/photo","name":"Photo"},)"
                         R"({"default":true,"path":"/volume1/music","name":"my \"music\" \\ here"},)"
                         R"({"default":false,"path":"/video","name":"Video"},)"
                         R"({"default":"yes","path":"/music"},7])");
    ASSERT_EQ(0, UpdateIndexFolderConf());
    const std::string converted = Appliance::ReadFile("/usr/vexa/etc/index_folder.conf");
    // Parsing with Python proves that the result is valid JSON, and sort_keys with its uniform
    // spacing makes the comparison independent of how the step lays out its text.
    const vexasim::RunResult r = app.Run(
        {"/usr/bin/python3", "-c",
         "import json,sys; d=json.load(open('/usr/vexa/etc/index_folder.conf')); print(json.dumps(d, sort_keys=True))"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(R"([{"default": false, "name": "photo", "path": "/photo"}, )"
              R"({"default": false, "name": "my \"music\" \\ here", "path": "/volume1/music"}, )"
              R"({"default": false, "name": "Video", "path": "/video"}, )"
              R"({"default": "yes", "path": "/music"}, 7])"
              "\n",
              r.out);
    ASSERT_EQ(0, UpdateIndexFolderConf());
    // Here the raw bytes are compared, so a second run may not even change the layout.
    EXPECT_EQ(converted, Appliance::ReadFile("/usr/vexa/etc/index_folder.conf"));

    // Not a list, or not JSON: left alone.
    for (const char *text : {"{\"default\":true}", "[{\"default\":true"}) {
        // The first text is valid JSON but an object, the second a list cut off before its end.
        // Both return 0 with the file unchanged, so unusable settings do not fail the step.
        Appliance::WriteFile("/usr/vexa/etc/index_folder.conf", text);
        ASSERT_EQ(0, UpdateIndexFolderConf());
        EXPECT_EQ(text, Appliance::ReadFile("/usr/vexa/etc/index_folder.conf"));
    }
}

TEST_F(ServiceStepTest, PackageStartScriptsGoWhereThePackageHasItsFolder)
{
    OwnFolder("/usr/local/etc");
    // A system without package start scripts has nothing to convert: the
    // boots after the one that removed the last script run the step again.
    EXPECT_EQ(0, UpdatePackageRcScripts());
    Appliance::MakeDirs("/usr/local/etc/rc.d");
    Appliance::WriteFile("/usr/local/etc/rc.d/PhotoStation.sh", "#!/bin/sh\n", 0755);
    Appliance::WriteFile("/usr/local/etc/rc.d/Other.sh", "#!/bin/sh\n", 0755);
    Appliance::WriteFile("/usr/local/etc/rc.d/notes.txt", "x\n");
    // The folder carries the script's name without .sh, and this is what decides: PhotoStation.sh
    // leaves rc.d, while Other.sh has no such folder yet and stays.
    Appliance::MakeDirs("/var/packages/PhotoStation");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdatePackageRcScripts());
        EXPECT_FALSE(Appliance::Exists("/usr/local/etc/rc.d/PhotoStation.sh"));
        EXPECT_TRUE(Appliance::Exists("/usr/local/etc/rc.d/Other.sh"));
        EXPECT_TRUE(Appliance::Exists("/usr/local/etc/rc.d/notes.txt"));
    }
    // Once the last script has gone, the step still succeeds.
    Appliance::MakeDirs("/var/packages/Other");
    // The same script that stayed through two runs goes now that its package folder exists, so an
    // earlier successful run does not keep the step from doing work that becomes possible later.
    EXPECT_EQ(0, UpdatePackageRcScripts());
    EXPECT_FALSE(Appliance::Exists("/usr/local/etc/rc.d/Other.sh"));
    EXPECT_EQ(0, UpdatePackageRcScripts());
}

} // namespace
