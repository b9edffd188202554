// The advanced SMB options of smbinfo.conf and the domain state of
// smb.conf, with the appliance's interfaces made for real in its network
// namespace.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "appliance_test.h"
#include "vexa/wins.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;

const char kSmbInfo[] = "/usr/vexa/etc/smbinfo.conf";
const char kSmbConf[] = "/usr/vexa/etc/smb.conf";

// The setup makes the interfaces of the test's own network namespace visible under /sys/class/net,
// where the check of interface names can find them. Tests that need interfaces create them with
// Veth, the others work on the configuration files alone.
class WinsTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/.vexasim/sysfs");
        // A sysfs mount shows the network devices of the namespace it was mounted from, so a new
        // one is needed to see the test's interfaces. It is mounted aside, and only its class/net
        // directory is then bound over the usual path, which must exist by that time.
        ASSERT_EQ(0, mount("sysfs", "/.vexasim/sysfs", "sysfs", 0, nullptr)) << strerror(errno);
        Appliance::MakeDirs("/sys/class/net");
        ASSERT_EQ(0, mount("/.vexasim/sysfs/class/net", "/sys/class/net", nullptr, MS_BIND, nullptr));
        VLIBCErrorCodeSet(0);
    }
    // One add command creates both ends of the pair, so it has to run before either end is set up.
    // A failed assertion leaves only this helper, not the test that called it.
    void Veth(const std::string &a, const std::string &b)
    {
        for (const std::vector<std::string> &args :
             std::vector<std::vector<std::string>>{{"/sbin/ip", "link", "add", a, "type", "veth", "peer", "name", b},
                                                   {"/sbin/ip", "link", "set", a, "up"},
                                                   {"/sbin/ip", "link", "set", b, "up"}}) {
            ASSERT_EQ(0, app.Run(args).status);
        }
    }
};

// ---- Reading ----

TEST_F(WinsTest, OptionsAreReadAsTheFileSaysThemExactly)
{
    // Only the exact lower case yes counts: Yes for wide links reads as 0. The section [other]
    // contradicts follow symlinks, to show that only [global] is read. The two masks together are
    // reported as the single field unixMasks, and dirsort among the vfs objects as vfsDirsort.
    Appliance::WriteFile(kSmbInfo, "[global]\n"
                                   "    follow symlinks=yes\n"
                                   "    wide links=Yes\n"
                                   "    msdfs root=yes\n"
                                   "    log level=3\n"
                                   "    enable veto files=yes\n"
                                   "    veto files=/*.tmp/\n"
                                   "    server signing=no\n"
                                   "    vfs objects=dirsort\n"
                                   "    enable nt4 enum=yes\n"
                                   "    reset on zero vc=yes\n"
                                   "    advanced_domain_option=yes\n"
                                   "    winbind expand groups=7\n"
                                   "    register nic=eth0,eth1\n"
                                   "    directory mask=0755\n"
                                   "    create mask=0744\n"
                                   "[other]\n"
                                   "    follow symlinks=no\n");
    VEXA_WIN_ADVCONF c;
    ASSERT_EQ(0, VLIBWinsGetAdvConf(&c));
    EXPECT_EQ(1, c.followSymlinks);
    EXPECT_EQ(0, c.wideLinks);
    EXPECT_EQ(1, c.msdfsRoot);
    EXPECT_EQ(3, c.logLevel);
    EXPECT_EQ(1, c.enableVetoFiles);
    EXPECT_STREQ("/*.tmp/", c.szVetoFiles);
    EXPECT_EQ(0, c.serverSigning);
    EXPECT_EQ(1, c.vfsDirsort);
    EXPECT_EQ(1, c.enableNt4Enum);
    EXPECT_EQ(1, c.resetOnZeroVc);
    EXPECT_EQ(1, c.advancedDomainOption);
    EXPECT_EQ(7, c.winbindExpandGroups);
    EXPECT_STREQ("eth0,eth1", c.szRegisterNic);
    EXPECT_EQ(1, c.unixMasks);
}

// The valid range is 1 to 99. A number outside it, a text that is no number and a missing key all
// read as 1, so 99 stays 99 while 100 becomes 1.
TEST_F(WinsTest, ExpandGroupsOutsideItsRangeReadsAsOne)
{
    struct Case {
        const char *line;
        int expected;
    } cases[] = {
        {.line = "winbind expand groups=0\n", .expected = 1},
        {.line = "winbind expand groups=100\n", .expected = 1},
        {.line = "winbind expand groups=99\n", .expected = 99},
        {.line = "winbind expand groups=x\n", .expected = 1},
        {.line = "log level=2\n", .expected = 1},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(kSmbInfo, std::string("[global]\n") + c.line);
        VEXA_WIN_ADVCONF conf;
        ASSERT_EQ(0, VLIBWinsGetAdvConf(&conf));
        EXPECT_EQ(c.expected, conf.winbindExpandGroups) << c.line;
    }
}

TEST_F(WinsTest, NoSectionGivesAZeroedRecord)
{
    // The null pointer stands for a missing file. It needs the cast because the elements of a
    // braced list must share one type for the loop to compile.
    for (const char *text :
         {static_cast<const char *>(""), "[other]\nlog level=4\n", static_cast<const char *>(nullptr)}) {
        if (text) {
            Appliance::WriteFile(kSmbInfo, text);
        } else {
            unlink(kSmbInfo);
        }
        VEXA_WIN_ADVCONF conf;
        // The record is filled with a pattern first, so a field that the call forgets to clear
        // shows up in the comparison.
        std::memset(&conf, 0x5A, sizeof(conf));
        ASSERT_EQ(0, VLIBWinsGetAdvConf(&conf));
        const VEXA_WIN_ADVCONF zero = {};
        // The whole record is compared, so winbindExpandGroups is 0 here as well. Its default of 1
        // applies only when the section exists.
        EXPECT_EQ(0, std::memcmp(&zero, &conf, sizeof(conf)));
    }
    // A null record is an error, whereas a missing file is not.
    EXPECT_EQ(-1, VLIBWinsGetAdvConf(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// ---- Writing ----

std::string Value(const char *section, const char *key)
{
    char value[1024];
    return VLIBCFileGetSectionValue(kSmbInfo, section, key, value, sizeof(value)) == 0 ? value : "<absent>";
}

TEST_F(WinsTest, FileSharingGroupLeavesTheDomainKeysAndOtherSections)
{
    const std::string other = "[homes]\n    browseable=no\n";
    // The section starts with two domain keys and one unknown key. The record passed below has the
    // domain fields at zero, so writing them by mistake would change these lines.
    Appliance::WriteFile(kSmbInfo, "[global]\n    enable nt4 enum=yes\n    register nic=eth9\n    mine=1\n" + other);
    VEXA_WIN_ADVCONF c = {};
    c.wideLinks = 1;
    c.vfsDirsort = 1;
    c.unixMasks = 1;
    c.logLevel = 5;
    std::snprintf(c.szVetoFiles, sizeof(c.szVetoFiles), "/.DS_Store/");
    ASSERT_EQ(0, VLIBWinsSetAdvConf(&c, VEXA_WINS_ADVCONF_FILE_SHARING)) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ("yes", Value("global", "enable nt4 enum"));
    EXPECT_EQ("eth9", Value("global", "register nic"));
    EXPECT_EQ("1", Value("global", "mine"));
    // An option left at zero is written out as no; it is not skipped.
    EXPECT_EQ("no", Value("global", "follow symlinks"));
    EXPECT_EQ("yes", Value("global", "wide links"));
    // One field can stand for more than one key: wideLinks also sets allow insecure widelinks, and
    // unixMasks sets both masks.
    EXPECT_EQ("yes", Value("global", "allow insecure widelinks"));
    EXPECT_EQ("dirsort", Value("global", "vfs objects"));
    EXPECT_EQ("0744", Value("global", "create mask"));
    EXPECT_EQ("0755", Value("global", "directory mask"));
    EXPECT_EQ("5", Value("global", "log level"));
    EXPECT_EQ("/.DS_Store/", Value("global", "veto files"));
    EXPECT_EQ("<absent>", Value("global", "server signing"));
    EXPECT_EQ("no", Value("homes", "browseable"));
    const std::string text = Appliance::ReadFile(kSmbInfo);
    // New lines have four spaces before the key and none around the equals sign. The other section
    // must survive byte for byte, wherever it ends up in the file.
    EXPECT_NE(std::string::npos, text.find("    wide links=yes\n")) << text;
    EXPECT_TRUE(text.ends_with(other) || text.find(other) != std::string::npos) << text;

    // And read back as written.
    VEXA_WIN_ADVCONF back;
    ASSERT_EQ(0, VLIBWinsGetAdvConf(&back));
    EXPECT_EQ(1, back.wideLinks);
    EXPECT_EQ(1, back.unixMasks);
    EXPECT_EQ(5, back.logLevel);
    // This value comes from the line the file already had, not from the record that was written,
    // which held 0.
    EXPECT_EQ(1, back.enableNt4Enum);
}

// Interface names are checked against the running system when they are written. Names that do not
// exist and empty entries are dropped, and the order of the rest is kept: eth0,gone,eth1 becomes
// eth0,eth1.
TEST_F(WinsTest, RegisterNicKeepsOnlyExistingInterfaces)
{
    Veth("eth0", "eth1");
    // The file is written once, before the loop, so each case must replace the value of the case
    // before it. The second one has to turn eth0,eth1 into an empty value.
    Appliance::WriteFile(kSmbInfo, "[global]\n");
    struct Case {
        const char *nics;
        const char *written;
    } cases[] = {
        {.nics = "eth0,gone,eth1", .written = "eth0,eth1"},
        {.nics = "gone", .written = ""},
        {.nics = "", .written = ""},
        {.nics = "eth1,,eth0", .written = "eth1,eth0"},
    };
    for (const Case &c : cases) {
        VEXA_WIN_ADVCONF conf = {};
        conf.winbindExpandGroups = 12;
        std::snprintf(conf.szRegisterNic, sizeof(conf.szRegisterNic), "%s", c.nics);
        ASSERT_EQ(0, VLIBWinsSetAdvConf(&conf, VEXA_WINS_ADVCONF_DOMAIN)) << c.nics;
        // With no interface left the key is still written, with an empty value. Value would return
        // <absent> if it had been removed.
        EXPECT_EQ(c.written, Value("global", "register nic")) << c.nics;
        EXPECT_EQ("12", Value("global", "winbind expand groups"));
        // Writing the domain group adds no file sharing keys, the reverse of the test above.
        EXPECT_EQ("<absent>", Value("global", "wide links"));
    }

    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    // The loopback interface exists in every network namespace, yet it is dropped along with the
    // unknown eth7.
    for (const char *n : {"eth1", "lo", "eth7", "eth0"}) {
        VLIBCSzListPush(list.ptr(), n);
    }
    // The list is filtered in place and the result is the number of names left, here 2 of 4.
    EXPECT_EQ(2, VLIBWinsCheckNic(list.get()));
    EXPECT_STREQ("eth1", VLIBCSzListGet(list.get(), 0));
    EXPECT_STREQ("eth0", VLIBCSzListGet(list.get(), 1));
    EXPECT_EQ(-1, VLIBWinsCheckNic(nullptr));
}

// Both the texts and the kind are checked before the file is touched. A line feed in the veto
// files would end the line and begin a section of its own, and a carriage return is refused as
// well. Kinds 0 and 4 lie outside the accepted values.
TEST_F(WinsTest, TextsThatWouldBreakTheFileAreRefusedAndTheFileKept)
{
    const std::string old = "[global]\n    log level=1\n[homes]\n    x=y\n";
    struct Case {
        const char *name;
        const char *veto;
        const char *nics;
        // A null pointer means that the case starts from the text in old.
        const char *file;
        int kind;
    } cases[] = {
        {.name = "line feed in veto files", .veto = "/a/\n[homes]\ninclude=/x", .nics = "", .file = nullptr, .kind = 3},
        {.name = "carriage return in veto files", .veto = "/a/\r/b/", .nics = "", .file = nullptr, .kind = 1},
        {.name = "carriage return in register nic", .veto = "", .nics = "eth0\r", .file = nullptr, .kind = 2},
        {.name = "kind 0", .veto = "", .nics = "", .file = nullptr, .kind = 0},
        {.name = "kind 4", .veto = "", .nics = "", .file = nullptr, .kind = 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = c.file ? c.file : old;
        Appliance::WriteFile(kSmbInfo, before);
        VEXA_WIN_ADVCONF conf = {};
        std::snprintf(conf.szVetoFiles, sizeof(conf.szVetoFiles), "%s", c.veto);
        std::snprintf(conf.szRegisterNic, sizeof(conf.szRegisterNic), "%s", c.nics);
        // Each case needs a fresh code, or the one from the case before could satisfy the check.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBWinsSetAdvConf(&conf, c.kind));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // The comparison covers the full text, so even a rewrite that only changed spacing would
        // fail here.
        EXPECT_EQ(before, Appliance::ReadFile(kSmbInfo));
    }
    // A text that fills its field without a NUL is not read past its end.
    Appliance::WriteFile(kSmbInfo, old);
    VEXA_WIN_ADVCONF conf = {};
    // Every byte of the field is set, the last one too, so no terminator is left. Such a text is
    // an error and the file stays as it was.
    std::memset(conf.szVetoFiles, 'a', sizeof(conf.szVetoFiles));
    EXPECT_EQ(-1, VLIBWinsSetAdvConf(&conf, 1));
    EXPECT_EQ(old, Appliance::ReadFile(kSmbInfo));
}

// A double quote breaks no line: one alone, in a new value or in a key the
// file had, is written and read back as it was.
TEST_F(WinsTest, QuotesAreWrittenAndReadBack)
{
    // The lone quote stands in a key that the call does not set, so it has to pass through the
    // rewrite of the section unharmed.
    Appliance::WriteFile(kSmbInfo, "[global]\n    comment=\"x\n");
    VEXA_WIN_ADVCONF conf = {};
    std::snprintf(conf.szVetoFiles, sizeof(conf.szVetoFiles), "%s", "\"/a/");
    ASSERT_EQ(0, VLIBWinsSetAdvConf(&conf, 1)) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ("\"/a/", Value("global", "veto files"));
    EXPECT_EQ("\"x", Value("global", "comment"));
}

// A CR inside an old line of the section, in its value or its key, is part
// of what Samba reads on that line: it is written back as it stands beside
// the options set, where a CR in a new text is refused (above).
TEST_F(WinsTest, ACarriageReturnInsideAnOldLineIsWrittenBackAsItStands)
{
    // The first line has a carriage return in its value and another right before the line feed.
    // Only the inner one is kept: the line is written back as x, CR, y and a plain line feed.
    Appliance::WriteFile(kSmbInfo, "[global]\n    comment=x\ry\r\n    a\rb=c\n[homes]\n    x=y\n");
    VEXA_WIN_ADVCONF conf = {};
    conf.logLevel = 2;
    ASSERT_EQ(0, VLIBWinsSetAdvConf(&conf, 1)) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ("x\ry", Value("global", "comment"));
    // The carriage return in the key is part of its name, so the lookup needs it as well.
    EXPECT_EQ("c", Value("global", "a\rb"));
    EXPECT_EQ("2", Value("global", "log level"));
    const std::string text = Appliance::ReadFile(kSmbInfo);
    EXPECT_NE(std::string::npos, text.find("    comment=x\ry\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[homes]\n    x=y\n")) << text;
}

// A missing [global] is added to a file that exists, and the sections already there are kept. A
// missing file is an error, and the call does not create it.
TEST_F(WinsTest, ASectionlessFileGetsTheSection)
{
    Appliance::WriteFile(kSmbInfo, "[homes]\n    x=y\n");
    VEXA_WIN_ADVCONF conf = {};
    conf.serverSigning = 1;
    ASSERT_EQ(0, VLIBWinsSetAdvConf(&conf, VEXA_WINS_ADVCONF_ALL));
    EXPECT_EQ("yes", Value("global", "server signing"));
    EXPECT_EQ("no", Value("global", "follow symlinks"));
    EXPECT_EQ("y", Value("homes", "x"));
    unlink(kSmbInfo);
    EXPECT_EQ(-1, VLIBWinsSetAdvConf(&conf, VEXA_WINS_ADVCONF_ALL));
    EXPECT_FALSE(Appliance::Exists(kSmbInfo));
}

// ---- The domain state ----

TEST_F(WinsTest, DomainStateOfSmbConf)
{
    Appliance::MakeDirs("/usr/vexa/etc/vexaservice.d");
    // The auto_start value of this file is what the query reports as enabled: yes gives 1, and the
    // later no gives 0.
    Appliance::WriteFile("/usr/vexa/etc/vexaservice.d/samba.cfg",
                         "{\"auto_start\":\"yes\",\"init_job_map\":{\"upstart\":[\"smbd\"]}}");
    // The defaults let a failing case leave out the name and the joined state, which are compared
    // only on success.
    struct Case {
        const char *name = "";
        const char *global = "";
        int result = 0;
        const char *buf = "";
        int joined = 0;
        int ads = 0;
        const char *logged = "";
    } cases[] = {
        {.name = "user",
         .global = "security=user\nworkgroup=HOME\nrealm=*\n",
         .result = 0,
         .buf = "HOME",
         .joined = 0,
         .ads = 0},
        {.name = "domain",
         .global = "security=domain\nworkgroup=CORP\n",
         .result = 0,
         .buf = "CORP",
         .joined = 1,
         .ads = 0},
        {.name = "ads",
         .global = "security = ads\nworkgroup=CORP\nrealm=CORP.EXAMPLE.COM\n",
         .result = 0,
         .buf = "CORP.EXAM",
         .joined = 1,
         .ads = 1},
        {.name = "ads without realm",
         .global = "security=ads\nworkgroup=CORP\n",
         .result = -1,
         .ads = 1,
         .logged = "key [realm] not found or error!!"},
        {.name = "no security",
         .global = "workgroup=CORP\n",
         .result = -1,
         .ads = 0,
         .logged = "key [security] not found or error!!"},
        {.name = "ADS in capitals",
         .global = "security=ADS\nworkgroup=CORP\n",
         .result = 0,
         .buf = "CORP",
         .joined = 0,
         .ads = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A second section with its own workgroup follows, so a reader that ran past the end of
        // [global] would return NOT.
        Appliance::WriteFile(kSmbConf, std::string("[global]\n") + c.global + "[music]\nworkgroup=NOT\n");
        // The log is emptied for each case, so a message found below belongs to this one.
        app.ClearLog();
        // Ten bytes hold nine characters and the NUL, so the realm CORP.EXAMPLE.COM is cut to
        // CORP.EXAM. The query still succeeds, so a caller that needs the full name must bring a
        // larger buffer.
        char buf[10] = "unchanged";
        int joined = -1;
        int enabled = -1;
        ASSERT_EQ(c.result, WINIQuery1(buf, sizeof(buf), &joined, &enabled));
        if (c.result == 0) {
            EXPECT_STREQ(c.buf, buf);
            EXPECT_EQ(c.joined, joined);
            EXPECT_EQ(1, enabled);
        } else {
            EXPECT_TRUE(app.Logged(c.logged));
        }
        EXPECT_EQ(c.ads, WINIIsAds());
    }
    Appliance::WriteFile("/usr/vexa/etc/vexaservice.d/samba.cfg",
                         "{\"auto_start\":\"no\",\"init_job_map\":{\"upstart\":[\"smbd\"]}}");
    char buf[64];
    int joined = 0;
    int enabled = -1;
    ASSERT_EQ(0, WINIQuery1(buf, sizeof(buf), &joined, &enabled));
    EXPECT_EQ(0, enabled);
    // The enabled result is optional and may be null.
    ASSERT_EQ(0, WINIQuery1(buf, sizeof(buf), &joined, nullptr));

    // Without smb.conf the query fails and logs it, while WINIIsAds has no error value for this
    // and answers 0.
    unlink(kSmbConf);
    EXPECT_EQ(-1, WINIQuery1(buf, sizeof(buf), &joined, nullptr));
    EXPECT_TRUE(app.Logged("VLIBCFileGetSection failed [900]!!"));
    EXPECT_EQ(0, WINIIsAds());
}

TEST_F(WinsTest, Workgroup)
{
    // The wrong workgroup comes first in the file, so taking the first match would fail. Spaces
    // around the equals sign are not part of the value.
    Appliance::WriteFile(kSmbConf, "[music]\nworkgroup=NOT\n[global]\n\tworkgroup = SALES\n");
    char buf[16];
    ASSERT_EQ(0, VLIBWinsWorkgroupGet(buf, sizeof(buf)));
    EXPECT_STREQ("SALES", buf);
    Appliance::WriteFile(kSmbConf, "[global]\n\tsecurity=user\n");
    EXPECT_EQ(-1, VLIBWinsWorkgroupGet(buf, sizeof(buf)));
    EXPECT_TRUE(app.Logged("Failed to get workgroup information."));
    EXPECT_EQ(-1, VLIBWinsWorkgroupGet(nullptr, 5));
}

TEST_F(WinsTest, MarkedKeysAreTrimmed)
{
    // A mark counts only as the first character of a key. The lines ;old and #older are removed,
    // while x#y has its mark inside and stays.
    Appliance::WriteFile("/tmp/s.conf", "[global]\n;old=1\n#older = 2\nkept=3\nx#y=4\n");
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    // The section reader does not skip marked lines: it returns them as ordinary keys, four in
    // all. Trimming is a separate step for callers that want only the active ones.
    ASSERT_EQ(4, VLIBCFileGetSection("/tmp/s.conf", "global", hash.ptr()));
    EXPECT_EQ(2, VLIBWinsTrimMarkElements(hash.get()));
    EXPECT_EQ(2, VLIBCSzHashPairNum(hash.get()));
    EXPECT_STREQ("3", VLIBCSzHashGetValue(hash.get(), "kept"));
    EXPECT_STREQ("4", VLIBCSzHashGetValue(hash.get(), "x#y"));
    // The result is the number of keys removed, so a second pass over the same hash gives 0.
    EXPECT_EQ(0, VLIBWinsTrimMarkElements(hash.get()));
    EXPECT_EQ(-1, VLIBWinsTrimMarkElements(nullptr));
}

} // namespace
