// Patch analysis: the VERSION readers, the version rules, the room on the
// system partition and on the volumes, and version texts.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "appliance_test.h"
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "updt/updater.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

using Keys = std::map<std::string, std::string>;

// Runs the patch analysis against a simulated appliance whose version files, partition tool, mount
// table and volumes are set up for each case. A table row states what differs from an accepted
// baseline; the helpers turn it into key files, and the test checks the code, the message file and
// the log. The fixture points the run state at the patch folder, so the whole analysis and the
// single checks read the same VERSION. Rows share one appliance, so what an earlier row left in
// the message file, the log or the version files has to be cleared or rewritten first.
constexpr const char *kPatchDir = "/volume1/upd@te";

// Writes one key="value" line per entry. The map sorts its keys, so the lines come out in
// alphabetical order, not in the order of the initializer.
std::string KeyFile(const Keys &keys)
{
    std::string text;
    for (const auto &[key, value] : keys) {
        text += key + "=\"" + value + "\"\n";
    }
    return text;
}

// keys with the changes applied; an empty value drops the key.
Keys With(Keys keys, const Keys &changes)
{
    // The base set arrives by value, so the shared constants stay as they are. Since an empty
    // value erases, a row cannot use this helper to write a key whose value is empty.
    for (const auto &[key, value] : changes) {
        if (value.empty()) {
            keys.erase(key);
        } else {
            keys[key] = value;
        }
    }
    return keys;
}

// The running system of a row without changes: version 6.2, phase 4, build 25426. The expected
// codes depend on it; "same build" repeats 25426 and "older build" uses 24922.
const Keys kInstalled = {
    {"majorversion", "6"},    {"minorversion", "2"},   {"buildphase", "4"},
    {"buildnumber", "25426"}, {"smallfixnumber", "0"},
};
// A patch that is accepted over kInstalled: same model, build 25556 above 25426, and sizes that
// fit. It needs 300000 KB plus a reserve of 10240 on a system partition of 2490240 KB, and twice
// its 1000 KB of packages on a 64 MB volume. Raising these numbers can turn unrelated rows into
// room failures.
const Keys kPatch = {
    {"unique", "vexa_x86_nas4"},   {"majorversion", "6"},
    {"minorversion", "2"},         {"buildphase", "4"},
    {"buildnumber", "25556"},      {"smallfixnumber", "0"},
    {"extractsize", "300000"},     {"packageextractsize", "1000"},
    {"indexdbextractsize", "100"}, {"vexahdpackimgextractsize", "100"},
};
// Must name the same model as kPatch, or rows that expect success would end in
// UPDT_ANALYSIS_MODEL.
const Keys kDefaults = {{"unique", "vexa_x86_nas4"}};

// The partitioning tool's answer for partitions 1 and 3 of the system disk.
void InstallSystemDisk(unsigned long long p1Sectors, unsigned long long p3Start = 9437184)
{
    // The fake tool picks its answer by the third argument, -N1 or -N3. Partition 1 gets its size
    // from p1Sectors in the fourth field, partition 3 its start from p3Start in the second.
    // Another argument prints nothing.
    char body[512];
    std::snprintf(body, sizeof(body),
                  "case \"$3\" in\n"
                  "-N1) echo \"/dev/hda1 256 0 %llu 83\" ;;\n"
                  "-N3) echo \"/dev/hda3 %llu 0 1000000 83\" ;;\n"
                  "esac\n",
                  p1Sectors, p3Start);
    Appliance::InstallScript("/sbin/sfdisk", body);
}

// A missing message file reads as an empty text, so rows without a message can compare with ""
// directly.
std::string ExtraMsg()
{
    if (!Appliance::Exists("/tmp/update.message")) {
        return "";
    }
    return Appliance::ReadFile("/tmp/update.message");
}

// Builds the exact content expected in the message file, quotes and closing newline included, as
// the comparison is on the whole text.
std::string Msg(const std::string &text)
{
    return "extramsg=\"" + text + "\"\n";
}

// Fixture that gives each test a fresh run state, a real tmpfs as /volume1 and a system disk with
// ample room. Tests then replace the part they are about: the partition answer, the mount table or
// the version files.
class AnalysisTest : public vexasim::ApplianceTest {
protected:
    // Joins the logged messages into one text, used as the failure output of a log expectation.
    std::string DumpLog() const
    {
        std::string text;
        for (const vexasim::LogLine &line : app.LogLines()) {
            text += line.message + "\n";
        }
        return text;
    }

    void SetUp() override
    {
        // The reset comes first, since the update directory set next is part of the same run
        // state.
        RunStateReset();
        std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", kPatchDir);
        // The volume is mounted before the patch folder is made; the other way round, the mount
        // would hide the folder.
        MountVolume("/volume1", "size=64m");
        Appliance::MakeDirs(kPatchDir);
        // 2490240 KB of system partition, far more than any row needs.
        InstallSystemDisk(4980480);
        // The analysis sees this table, not the real mounts: /volume1 is listed as ext4 although a
        // tmpfs backs it. The table decides which volumes count, the tmpfs how much room they
        // have.
        app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw,relatime 0 0\n"
                                        "/dev/md2 /volume1 ext4 rw,relatime 0 0\n");
    }

    void TearDown() override
    {
        for (const std::string &dir : mounted_) {
            // MNT_DETACH takes the mount out of the tree even if something still uses it, so one
            // test's volume does not stay for the next.
            umount2(dir.c_str(), MNT_DETACH);
        }
    }

    void MountVolume(const std::string &dir, const std::string &opts)
    {
        Appliance::MakeDirs(dir);
        // A failed ASSERT leaves this helper but not its caller. The folder is recorded after the
        // mount succeeded, so TearDown detaches just what was mounted.
        ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str())) << dir << ": " << std::strerror(errno);
        mounted_.push_back(dir);
    }

    // Writes both files that describe an installed system. With a root such as "/tmpRoot" it
    // describes the system on the disk instead of the running one.
    static void WriteSystem(const Keys &version, const Keys &defaults, const std::string &root = "")
    {
        Appliance::MakeDirs(root + "/etc.defaults");
        Appliance::WriteFile(root + "/etc.defaults/VERSION", KeyFile(version));
        Appliance::WriteFile(root + "/etc.defaults/vexainfo.conf", KeyFile(defaults));
    }

    static void WritePatch(const Keys &version, mode_t mode = 0644)
    {
        const std::string path = std::string(kPatchDir) + "/VERSION";
        Appliance::WriteFile(path, KeyFile(version), mode);
        // Sets the exact permission bits, whatever the umask or the mode of a file left by an
        // earlier row. The unreadable-file case depends on this.
        chmod(path.c_str(), mode);
    }

    // Folders with a tmpfs mounted by this test, detached in TearDown.
    std::vector<std::string> mounted_;
};

TEST_F(AnalysisTest, VersionPairsGiveTheirCodeAndMessage)
{
    // The three key sets are changes to kInstalled, kPatch and kDefaults, not whole files: {}
    // keeps the baseline and an empty value removes the key. Room rows sit just past a limit where
    // they can: 2480001 KB plus the 10240 KB reserve is 2490241, one more than the partition's
    // 2490240. Packages of 40000 KB need 80000 KB, more than the 65536 KB of /volume1. The
    // combined rows fix the order: system partition, build, model, then package room.
    struct Case {
        const char *name;
        Keys installed;
        Keys patch;
        Keys defaults;
        int code;
        std::string extramsg;
    } cases[] = {
        {"newer build", {}, {}, {}, UPDT_ANALYSIS_OK, ""},
        {"same build", {}, {{"buildnumber", "25426"}}, {}, UPDT_ANALYSIS_BUILD, ""},
        {"older build", {}, {{"buildnumber", "24922"}}, {}, UPDT_ANALYSIS_BUILD, ""},
        {"same build, later small fix",
         {},
         {{"buildnumber", "25426"}, {"smallfixnumber", "3"}},
         {},
         UPDT_ANALYSIS_BUILD,
         ""},
        {"newer build, installed small fix ahead",
         {{"smallfixnumber", "7"}},
         {{"smallfixnumber", "0"}},
         {},
         UPDT_ANALYSIS_OK,
         ""},
        {"other model", {}, {{"unique", "vexa_x86_nas8"}}, {}, UPDT_ANALYSIS_MODEL, ""},
        {"model differs in case only", {}, {{"unique", "VEXA_X86_NAS4"}}, {}, UPDT_ANALYSIS_OK, ""},
        {"installed major 1", {{"majorversion", "1"}, {"minorversion", "9"}}, {}, {}, UPDT_ANALYSIS_MAJOR, ""},
        {"patch major 1", {}, {{"majorversion", "1"}, {"minorversion", "9"}}, {}, UPDT_ANALYSIS_MAJOR, ""},
        {"installed 4.2",
         {{"majorversion", "4"}, {"minorversion", "2"}},
         {},
         {},
         UPDT_ANALYSIS_TOO_OLD,
         Msg("Please upgrade to KRM 4.3 first.")},
        {"installed 4.102 counts as 4.2",
         {{"majorversion", "4"}, {"minorversion", "102"}},
         {},
         {},
         UPDT_ANALYSIS_TOO_OLD,
         Msg("Please upgrade to KRM 4.3 first.")},
        {"installed 4.3", {{"majorversion", "4"}, {"minorversion", "3"}}, {}, {}, UPDT_ANALYSIS_OK, ""},
        {"installed 2.1",
         {{"majorversion", "2"}, {"minorversion", "1"}},
         {},
         {},
         UPDT_ANALYSIS_TOO_OLD,
         Msg("Please upgrade to KRM 4.3 first.")},
        {"installed 2.0",
         {{"majorversion", "2"}, {"minorversion", "0"}},
         {},
         {},
         UPDT_ANALYSIS_TOO_OLD,
         Msg("Please upgrade to KRM 2.2 first.")},
        {"installed without major version", {{"majorversion", ""}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed without minor version", {{"minorversion", ""}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed without build phase", {{"buildphase", ""}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed without build number", {{"buildnumber", ""}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed build 0", {{"buildnumber", "0"}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed version below 1.0",
         {{"majorversion", "0"}, {"minorversion", "99"}},
         {},
         {},
         UPDT_ANALYSIS_SYS_VERSION,
         ""},
        {"installed major too long for its field", {{"majorversion", "123456"}}, {}, {}, UPDT_ANALYSIS_SYS_VERSION, ""},
        {"installed model unknown", {}, {}, {{"unique", ""}}, UPDT_ANALYSIS_SYS_UNIQUE, ""},
        {"patch model unknown", {}, {{"unique", ""}}, {}, UPDT_ANALYSIS_PATCH_UNIQUE, ""},
        {"patch without major version", {}, {{"majorversion", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without build phase", {}, {{"buildphase", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without build number", {}, {{"buildnumber", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without extract size", {}, {{"extractsize", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without package size", {}, {{"packageextractsize", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without indexdb size", {}, {{"indexdbextractsize", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch without vexahdpack size", {}, {{"vexahdpackimgextractsize", ""}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch build 0", {}, {{"buildnumber", "0"}}, {}, UPDT_ANALYSIS_PATCH_VERSION, ""},
        {"patch version below 1.0",
         {},
         {{"majorversion", "0"}, {"minorversion", "50"}},
         {},
         UPDT_ANALYSIS_PATCH_VERSION,
         ""},
        {"patch too big for the system partition",
         {},
         {{"extractsize", "2480001"}},
         {},
         UPDT_ANALYSIS_NO_ROOM,
         Msg("System volume is insufficient to extract upgrade patch, please backup all files and restore to "
             "factory default.")},
        {"packages too big for the volume",
         {},
         {{"packageextractsize", "40000"}},
         {},
         UPDT_ANALYSIS_NO_ROOM,
         Msg("Insufficient capacity for update. Please make sure the volume has at least 79.00 MB available.")},
        // The checks run in order: the first failing one decides.
        {"older build for another model",
         {},
         {{"buildnumber", "24922"}, {"unique", "vexa_x86_nas8"}},
         {},
         UPDT_ANALYSIS_BUILD,
         ""},
        {"other model with packages too big",
         {},
         {{"unique", "vexa_x86_nas8"}, {"packageextractsize", "40000"}},
         {},
         UPDT_ANALYSIS_MODEL,
         ""},
        {"too big for the system partition, older build",
         {},
         {{"extractsize", "2480001"}, {"buildnumber", "1"}},
         {},
         UPDT_ANALYSIS_NO_ROOM,
         Msg("System volume is insufficient to extract upgrade patch, please backup all files and restore to "
             "factory default.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row that expects no message would read the one an earlier row caused.
        unlink("/tmp/update.message");
        // Both sides are rebuilt from the baselines, so a key dropped or changed in one row is
        // back in the next.
        WriteSystem(With(kInstalled, c.installed), With(kDefaults, c.defaults));
        WritePatch(With(kPatch, c.patch));
        UPDT_PATCH_VERSION patch;
        EXPECT_EQ(c.code, UPDTAnalyzePatch(0, &patch));
        EXPECT_EQ(c.extramsg, ExtraMsg());
    }
}

TEST_F(AnalysisTest, AnAcceptedPatchIsRecordedInTheUpdateLog)
{
    WriteSystem(kInstalled, kDefaults);
    // Phase and minor version are raised so that each side has its own version text: the log line
    // then shows that the old and new values are not mixed up.
    WritePatch(With(kPatch, {{"buildphase", "5"}, {"minorversion", "3"}}));
    UPDT_PATCH_VERSION patch;
    // ASSERT rather than EXPECT: the fields of patch are uninitialized here and worth reading only
    // after a success.
    ASSERT_EQ(0, UPDTAnalyzePatch(0, &patch));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/var/log/vexaupdate.log")
                                     .find("\tUpgrade from version 6.2.4.25426 to version 6.3.5.25556\n"));
    EXPECT_TRUE(app.Logged("orgBuildNumber = 25426, newBuildNumber=25556"));
    EXPECT_STREQ("vexa_x86_nas4", patch.szUnique);
    // The combined number is major times 100 plus minor: 6 * 100 + 3 = 603.
    EXPECT_EQ(603, patch.combined);
    EXPECT_EQ(300000, patch.extractsize);
    EXPECT_EQ(1000, patch.packageextractsize);
}

// Each row puts something different at the VERSION path and expects the reader to refuse it, with
// the same code from the reader's output and from the whole analysis. The installed side is valid,
// so the refusal comes from the patch file.
TEST_F(AnalysisTest, PatchVersionFileMustBeANonEmptyRegularFileItsOwnerMayRead)
{
    WriteSystem(kInstalled, kDefaults);
    const std::string path = std::string(kPatchDir) + "/VERSION";
    struct Case {
        const char *name;
        void (*make)(const std::string &path);
    } cases[] = {
        {"missing", [](const std::string &) {}},
        {"empty", [](const std::string &p) { Appliance::WriteFile(p, ""); }},
        {"not readable by its owner",
         [](const std::string &p) {
             // Mode 0244 takes the read bit from the owner but leaves it to group and others, so
             // the row is about the owner's bit. The path is the one p names, which WritePatch
             // builds itself.
             WritePatch(kPatch, 0244);
             (void)p;
         }},
        {"a directory", [](const std::string &p) { Appliance::MakeDirs(p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The path may hold a file or an empty directory from an earlier row. Whichever of the two
        // calls does not match it fails harmlessly.
        rmdir(path.c_str());
        unlink(path.c_str());
        c.make(path);
        app.ClearLog();
        UPDT_PATCH_VERSION patch;
        // Starts at 0 so that the expected code must have been written by this call.
        int code = 0;
        EXPECT_EQ(-1, UPDTGetPatchVersionInfo(kPatchDir, &patch, &code));
        EXPECT_EQ(UPDT_ANALYSIS_PATCH_VERSION, code);
        EXPECT_TRUE(app.Logged("the file [/volume1/upd@te/VERSION]"));
        EXPECT_EQ(UPDT_ANALYSIS_PATCH_VERSION, UPDTAnalyzePatch(0, &patch));
    }
}

// Takes away one of the two installed files at a time. The codes are written as the numbers 6 and
// 8, so renumbering the constants makes these rows fail. The logged path has three slashes because
// the root given is "/".
TEST_F(AnalysisTest, UnreadableInstalledFilesAreRefused)
{
    WritePatch(kPatch);
    struct Case {
        const char *name;
        const char *missing;
        int code;
        const char *logged;
    } cases[] = {
        {"no VERSION", "/etc.defaults/VERSION", 6, "fail to read major version in ///etc.defaults/VERSION"},
        {"no vexainfo.conf", "/etc.defaults/vexainfo.conf", 8, "fail to read company in ///etc.defaults/vexainfo.conf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the file that the previous row removed, so that one file is missing at a time.
        WriteSystem(kInstalled, kDefaults);
        unlink(c.missing);
        app.ClearLog();
        UPDT_SYS_VERSION sys;
        int code = 0;
        EXPECT_EQ(-1, UPDTGetSysVersionInfo("/", &sys, &code));
        EXPECT_EQ(c.code, code);
        EXPECT_TRUE(app.Logged(c.logged)) << DumpLog();
    }
}

TEST_F(AnalysisTest, NullArgumentsGiveNoCode)
{
    UPDT_SYS_VERSION sys = {};
    UPDT_PATCH_VERSION patch = {};
    // 99 is a marker: it must survive the calls below, which shows that a refused argument leaves
    // the code output untouched. Callers have to look at the -1 as well.
    int code = 99;
    EXPECT_EQ(-1, UPDTGetSysVersionInfo(nullptr, &sys, &code));
    EXPECT_EQ(-1, UPDTGetPatchVersionInfo(kPatchDir, nullptr, &code));
    EXPECT_EQ(-1, UPDTCheckVersion(&sys, nullptr, 0, 0, &code));
    EXPECT_EQ(-1, UPDTCheckVersion(&sys, &patch, 0, 0, nullptr));
    EXPECT_EQ(99, code);
    EXPECT_TRUE(app.Logged("bad parameters"));
}

TEST_F(AnalysisTest, EqualBuildsPassOnlyWhenAllowed)
{
    // The two initializers are positional and their order differs: after major and minor, the
    // system has combined, build, phase, while the patch has phase, build, combined. Reordering
    // the fields would silently change these values.
    UPDT_SYS_VERSION sys = {"m", 6, 2, 602, 25426, 4};
    UPDT_PATCH_VERSION patch = {"m", 6, 2, 4, 25426, 602, 0, 0, 0, 0};
    int code = 0;
    EXPECT_EQ(0, UPDTCheckVersion(&sys, &patch, 1, 1, &code));
    // The flag before the code output decides: with 1 the equal build 25426 passes, with 0 it is
    // refused as UPDT_ANALYSIS_BUILD.
    EXPECT_EQ(-1, UPDTCheckVersion(&sys, &patch, 1, 0, &code));
    EXPECT_EQ(UPDT_ANALYSIS_BUILD, code);
    // A network install installs afresh: the release steps do not apply.
    sys.combined = 402;
    // 402 stands for 4.2, which the ordinary analysis refuses with UPDT_ANALYSIS_TOO_OLD.
    EXPECT_EQ(0, UPDTCheckVersion(&sys, &patch, 1, 1, &code));
}

// Sizes come in 512-byte sectors, two to a KB, and the check wants the need plus 10240 KB. For the
// first row, 2 * (1000000 + 10240) = 2020480 sectors just suffice. Partitions of 530082 or 273042
// sectors count as 361431 KB if partition 3 starts at sector 1333332 or later; one sector earlier,
// 273042 counts as its own 136521 KB. Most limits are tested in pairs, at the exact need and 1 KB
// above it.
TEST_F(AnalysisTest, SystemPartitionSizes)
{
    constexpr long long kKb = 1000000;
    struct Case {
        const char *name;
        unsigned long long p1Sectors;
        unsigned long long p3Start;
        long long kb;
        int room;
    } cases[] = {
        {"exactly the need and the reserve", 2 * (kKb + 10240), 9437184, kKb, 1},
        {"1 KB short", 2 * (kKb + 10239), 9437184, kKb, 0},
        {"resizeable 530082 counts 361431 KB", 530082, 1333332, 361431 - 10240, 1},
        {"resizeable 530082, 1 KB short", 530082, 1333332, 361431 - 10239, 0},
        {"resizeable 273042 counts 361431 KB", 273042, 1333332, 361431 - 10240, 1},
        {"273042 with the data partition too close", 273042, 1333331, 136521 - 10240, 1},
        {"273042 with the data partition too close, 1 KB short", 273042, 1333331, 136521 - 10239, 0},
        {"other size is not resized", 530084, 1333332, 265042 - 10240, 1},
        {"other size is not resized, 1 KB short", 530084, 1333332, 265042 - 10239, 0},
        // 4 TB and more: a 32-bit KB count would wrap round to 20000 KB.
        {"beyond 32-bit KB", (1ULL << 33) + 40000, 9437184, 100000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstallSystemDisk(c.p1Sectors, c.p3Start);
        EXPECT_EQ(c.room, UPDTCheckSysPartitionSize(c.kb));
    }
}

TEST_F(AnalysisTest, SystemPartitionLogLines)
{
    // Partition 3 starts one sector too early for a resize, so the real size counts: 530082 / 2 =
    // 265041 KB. The need is 300000 + 10240 = 310240 KB.
    InstallSystemDisk(530082, 1333331);
    EXPECT_EQ(0, UPDTCheckSysPartitionSize(300000));
    EXPECT_TRUE(app.Logged("System Partition is not resizeable. (1333331)"));
    EXPECT_TRUE(app.Logged("System Partition is not sufficient. (265041 < 310240)"));

    // When the tool fails, the size is unknown and the answer is "no room" even for 1 KB; the
    // resize question is answered with no as well.
    Appliance::InstallScript("/sbin/sfdisk", "exit 1\n");
    EXPECT_EQ(0, UPDTCheckSysPartitionSize(1));
    EXPECT_TRUE(app.Logged("RCPartitionConfigs(/dev/hda1) failed"));
    EXPECT_EQ(0, UPDTIsSysPartitionResizeable(530082));
    EXPECT_TRUE(app.Logged("RCPartitionConfigs(/dev/hda3) failed"));
}

TEST_F(AnalysisTest, SystemPartitionOfDualHeadIsItsOwnDevice)
{
    Appliance::MakeDirs("/etc.defaults");
    // Both switches are on, yet the device opened is the dual-head one, so that switch goes before
    // the RAID switch.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "support_dual_head=\"yes\"\nsupportraid=\"yes\"\n");
    // The partition tool from SetUp would report ample room for 1 KB, so a result of 0 shows that
    // it was not asked.
    EXPECT_EQ(0, UPDTCheckSysPartitionSize(1));
    EXPECT_TRUE(app.Logged("Failed to open [/dev/vexaboot4]"));
    // A device that answers no size.
    Appliance::WriteFile("/dev/vexaboot4", std::string(4096, 'x'));
    EXPECT_EQ(0, UPDTCheckSysPartitionSize(1));
    EXPECT_TRUE(app.Logged("Failed to ioctl get size [BLKGETSIZE64]"));
}

// The RAID switch is read once per process: this test needs a process of
// its own, as ctest gives each test.
TEST_F(AnalysisTest, SystemPartitionOfRaidIsMd0)
{
    Appliance::MakeDirs("/etc.defaults");
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportraid=\"yes\"\n");
    // The device is absent here, so the failed open names the one that was chosen. The partition
    // tool would have answered that 1 KB fits.
    EXPECT_EQ(0, UPDTCheckSysPartitionSize(1));
    EXPECT_TRUE(app.Logged("Failed to open [/dev/md0]"));
}

// Only a root in a UBI volume goes without the check; an x86 appliance
// that also carries the UBI switch still has its system partition.
TEST_F(AnalysisTest, SystemPartitionIsCheckedUnlessTheRootIsOnUbi)
{
    // With a failing tool the check cannot succeed, so a result of 1 can come only from skipping
    // it.
    Appliance::InstallScript("/sbin/sfdisk", "exit 1\n");
    const struct {
        const char *name;
        int usbBoot, ubifs;
        int result;
    } cases[] = {
        {.name = "UBI", .usbBoot = 0, .ubifs = 1, .result = 1},
        {.name = "x86 with the UBI switch", .usbBoot = 1, .ubifs = 1, .result = 0},
        {.name = "x86", .usbBoot = 1, .ubifs = 0, .result = 0},
        {.name = "RedBoot", .usbBoot = 0, .ubifs = 0, .result = 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Log lines of an earlier row would otherwise satisfy or break the log expectation below.
        app.ClearLog();
        PlatformChoose(c.usbBoot, c.ubifs);
        EXPECT_EQ(c.result, UPDTCheckSysPartitionSize(1LL << 40));
        // Ties the result to its cause: the tool's failure is logged exactly when the check was
        // made, and is absent for UBI.
        EXPECT_EQ(c.result == 0, app.Logged("RCPartitionConfigs(/dev/hda1) failed"));
    }
}

// The tmpfs volumes stay mounted throughout; rows change just the mount table, which sets the
// device, type and options seen. Twice 30000 KB fits the 65536 KB of /volume1; twice 80000 needs
// the 204800 KB of /volume2; twice 110000 fits neither. The rows asking for 10 KB fail for the
// kind of volume, not for room.
TEST_F(AnalysisTest, PackagesNeedAnInternalWritableVolumeWithRoom)
{
    MountVolume("/volume2", "size=200m");
    MountVolume("/volumeUSB1", "size=200m");
    // 64 MB on /volume1, 200 MB on /volume2 and the USB disk; twice the
    // packages must fit.
    struct Case {
        const char *name;
        const char *mounts;
        long long kb;
        int result;
    } cases[] = {
        {"room on the first volume", "/dev/md2 /volume1 ext4 rw 0 0\n", 30000, 0},
        {"room only on the second volume", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume2 ext4 rw 0 0\n", 80000, 0},
        {"no volume with room", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume2 ext4 rw 0 0\n", 110000, -1},
        {"only a USB disk", "/dev/sdq1 /volumeUSB1 vfat rw 0 0\n", 10, -1},
        {"the only internal volume read-only", "/dev/md2 /volume1 ext4 ro 0 0\n", 10, -1},
        {"internal read-only, room only on USB", "/dev/md2 /volume1 ext4 ro 0 0\n/dev/sdq1 /volumeUSB1 vfat rw 0 0\n",
         10, -1},
        {"no volume at all", "/dev/md0 / ext4 rw 0 0\n", 10, -1},
        {"layered mounts are not volumes", "none /volume1 aufs rw 0 0\n", 10, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/update.message");
        app.SetProcFile("/proc/mounts", c.mounts);
        EXPECT_EQ(c.result, CheckPackageSize(c.kb));
        // A message is expected exactly when the check fails, so success must leave the file
        // absent.
        EXPECT_EQ(c.result == 0, ExtraMsg().empty());
    }
}

TEST_F(AnalysisTest, PackageRoomFailureNamesTheMegabytesNeeded)
{
    app.SetProcFile("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/sdq1 /volumeUSB1 vfat rw 0 0\n");
    // Twice 2000000 KB is 4000000 KB, or 3906.25 MB, which the message rounds up to 3907.00.
    EXPECT_EQ(-1, CheckPackageSize(2000000));
    EXPECT_EQ(Msg("Insufficient capacity for update. Please make sure the volume has at least 3907.00 MB available."),
              ExtraMsg());
    // The [2] takes in both volumes of the table; the [1] is the USB one among them.
    EXPECT_TRUE(app.Logged("[CheckPackageSize] Find [2] internal volume, external volume count= [1]"));
    EXPECT_TRUE(app.Logged("CheckPackageSize, err=-1"));
}

// With the first argument 1, the version compared with the patch is the one under /tmpRoot, not
// that of the running system. The mount is faked, so the files are written there directly. Against
// patch build 25556, a disk with 25000 or the same 25556 passes and 25600 is refused; a disk
// without a version passes too.
TEST_F(AnalysisTest, NetworkInstallChecksTheSystemOnTheDisk)
{
    app.InstallFake("/bin/mount");
    app.InstallFake("/bin/umount");
    WriteSystem(kInstalled, kDefaults);
    WritePatch(kPatch);
    struct Case {
        const char *name;
        Keys disk; // empty: the disk has no readable version
        int code;
    } cases[] = {
        {"disk without a version", {}, UPDT_ANALYSIS_OK},
        {"disk on an older build", With(kInstalled, {{"buildnumber", "25000"}}), UPDT_ANALYSIS_OK},
        {"disk on the same build", With(kInstalled, {{"buildnumber", "25556"}}), UPDT_ANALYSIS_OK},
        {"disk on a newer build", With(kInstalled, {{"buildnumber", "25600"}}), UPDT_ANALYSIS_BUILD},
        {"disk on major 1", With(kInstalled, {{"majorversion", "1"}}), UPDT_ANALYSIS_MAJOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the version an earlier row wrote, so that an empty set really means a disk
        // without one.
        unlink("/tmpRoot/etc.defaults/VERSION");
        if (!c.disk.empty()) {
            WriteSystem(c.disk, kDefaults, "/tmpRoot");
        }
        // Recorded calls add up over the rows, so the count before the analysis is needed to see
        // that this row added exactly one unmount.
        const std::size_t before = app.Calls("/bin/umount").size();
        UPDT_PATCH_VERSION patch;
        EXPECT_EQ(c.code, UPDTAnalyzePatch(1, &patch));
        const std::vector<vexasim::FakeCall> mounts = app.Calls("/bin/mount");
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(mounts.empty());
        EXPECT_EQ((std::vector<std::string>{"/dev/sda1", "/tmpRoot"}), mounts.back().args);
        const std::vector<vexasim::FakeCall> umounts = app.Calls("/bin/umount");
        ASSERT_EQ(before + 1, umounts.size());
        // Expected in the refused rows as well: the disk is unmounted whatever the verdict.
        EXPECT_EQ((std::vector<std::string>{"-f", "/tmpRoot"}), umounts.back().args);
    }
}

TEST_F(AnalysisTest, NetworkInstallFailsWhenTheDiskCannotBeMounted)
{
    vexasim::FakeSpec failing;
    // The fake mount fails with status 32, so the analysis has to stop before it compares
    // versions, although both version files are valid.
    failing.responses = {{32, "", "mount: wrong fs type"}};
    app.InstallFake("/bin/mount", failing);
    app.InstallFake("/bin/umount");
    WriteSystem(kInstalled, kDefaults);
    WritePatch(kPatch);
    UPDT_PATCH_VERSION patch;
    EXPECT_EQ(UPDT_ANALYSIS_MOUNT_ROOT, UPDTAnalyzePatch(1, &patch));
    EXPECT_TRUE(app.Logged("fail to mount root partition at /tmpRoot"));
    // The unmount is called once even after a failed mount.
    EXPECT_EQ(1u, app.Calls("/bin/umount").size());
}

} // namespace
