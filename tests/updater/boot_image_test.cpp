// The boot images on the x86 boot partition: which images the patch
// carries, the backup on the target volume, the installation with its
// rebuilt checksum list, the verification and the restore. The partition is
// a plain folder at its mount point here; the whole-update tests use a real
// ext2 partition.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/boot_image.h"
#include "updt/updater.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;
using vexasim::BootImages;

constexpr const char *kBoot = "/tmp/bootmnt";
constexpr const char *kPatch = "/volume1/upd@te";
constexpr const char *kSaved = "/volume1/vexab@ckup";

class BootImageTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        vexasim::WriteInstalledX86System(app);
        RunStateReset();
        Appliance::MakeDirs(kBoot, 0777);
        Appliance::MakeDirs(kPatch);
        std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", kPatch);
        ASSERT_EQ(0, chdir(kPatch));
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
    }

    // Images of the patch with the patch's checksum list (and its VERSION).
    static void WritePatch(const BootImages &images, int build = 25556)
    {
        std::vector<std::string> names;
        for (const auto &[name, bytes] : images) {
            Appliance::WriteFile(std::string(kPatch) + "/" + name, bytes);
            names.push_back(name);
        }
        vexasim::WriteChecksumList(kPatch, names);
        vexasim::X86Release release{"vexa_x86_nas4", 6, 2, 4, build};
        Appliance::WriteFile(std::string(kPatch) + "/VERSION", vexasim::PatchVersionText(release, 100, 100));
    }

    static void WriteBoot(const BootImages &images)
    {
        std::vector<std::string> names;
        for (const auto &[name, bytes] : images) {
            Appliance::WriteFile(std::string(kBoot) + "/" + name, bytes);
            names.push_back(name);
        }
        vexasim::WriteChecksumList(kBoot, names);
    }

    static const UPDT_PART_ENTRY &Row(const char *file)
    {
        for (int i = 0; i < gPartCount; ++i) {
            if (std::string(gPartTable[i].szFile) == file) {
                return gPartTable[i];
            }
        }
        throw std::runtime_error(std::string("no row ") + file);
    }

    static uint32_t Allocated(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_blocks * 512) : 0;
    }
};

const BootImages kOld = {{"zImage", "old kernel\n"}, {"rd.bin", "old ramdisk\n"}, {"vendor", "old vendor\n"}};
const BootImages kNew = {{"zImage", std::string(5000, 'k')}, {"rd.bin", "new ramdisk\n"}, {"vendor", "new vendor\n"}};

TEST_F(BootImageTest, TemplateNamesTheRamdiskByItsPatchFile)
{
    ASSERT_EQ(3, gPartCount);
    const std::vector<std::vector<std::string>> expected = {
        {"zImage", "zImage", "1"}, {"rd.gz", "rd.bin", "1"}, {"vendor", "vendor", "0"}};
    for (int i = 0; i < gPartCount; ++i) {
        EXPECT_EQ(expected[i][0], gPartTable[i].szName);
        EXPECT_EQ(expected[i][1], gPartTable[i].szFile);
        EXPECT_EQ(expected[i][2], std::to_string(gPartTable[i].required));
    }
}

TEST_F(BootImageTest, InitMarksTheCarriedImages)
{
    struct Case {
        const char *name;
        std::vector<std::string> patchFiles;
        bool installedVendor;
        int result;
        std::map<std::string, int> flags; // file -> flag, when the result is 0
        const char *logged;
    } cases[] = {
        {"all three", {"zImage", "rd.bin", "vendor"}, true, 0, {{"zImage", 1}, {"rd.bin", 1}, {"vendor", 1}}, nullptr},
        {"no vendor: the installed one's room",
         {"zImage", "rd.bin"},
         true,
         0,
         {{"zImage", 1}, {"rd.bin", 1}, {"vendor", 0}},
         nullptr},
        {"no vendor anywhere", {"zImage", "rd.bin"}, false, 0, {{"zImage", 1}, {"rd.bin", 1}, {"vendor", 0}}, nullptr},
        {"no ramdisk", {"zImage", "vendor"}, true, -1, {}, "Lake of rd.bin for upgrade"},
        {"no kernel", {"rd.bin", "vendor"}, true, -1, {}, "Lake of zImage for upgrade"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        for (const char *file : {"zImage", "rd.bin", "vendor"}) {
            unlink((std::string(kPatch) + "/" + file).c_str());
            unlink((std::string(kBoot) + "/" + file).c_str());
        }
        for (const std::string &file : c.patchFiles) {
            Appliance::WriteFile(std::string(kPatch) + "/" + file, kNew.at(file));
        }
        if (c.installedVendor) {
            Appliance::WriteFile(std::string(kBoot) + "/vendor", std::string(9000, 'v'));
        }
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        EXPECT_EQ(c.result, VEXABootInitPatch()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
            continue;
        }
        for (const auto &[file, flag] : c.flags) {
            EXPECT_EQ(flag, Row(file.c_str()).flag) << c.name << " " << file;
            const std::string where = flag ? std::string(kPatch) + "/" + file : std::string(kBoot) + "/" + file;
            EXPECT_EQ(Allocated(where), Row(file.c_str()).length) << c.name << " " << file;
        }
        if (!c.installedVendor) {
            EXPECT_EQ(0u, Row("vendor").length) << c.name;
        }
    }
}

TEST_F(BootImageTest, BackupSavesTheReplacedImagesAndTheList)
{
    WriteBoot(kOld);
    const std::string oldList = Appliance::ReadFile(std::string(kBoot) + "/checksum.vexa");
    WritePatch({{"zImage", "z"}, {"rd.bin", "r"}});
    // Left by an earlier run: a restore must never bring these back.
    Appliance::MakeDirs(kSaved);
    Appliance::WriteFile(std::string(kSaved) + "/vendor", "stale vendor\n");
    Appliance::WriteFile(std::string(kSaved) + "/zImage", "stale kernel\n");
    ASSERT_EQ(0, VEXABootInitPatch());
    // The saved list gets the installed list's mode less the umask, as a
    // new file made by cp does.
    ASSERT_EQ(0, chmod((std::string(kBoot) + "/checksum.vexa").c_str(), 0666));
    const mode_t mask = umask(027);

    ASSERT_EQ(0, VEXABootBackupPatch());
    umask(mask);
    struct stat listStat;
    ASSERT_EQ(0, stat((std::string(kSaved) + "/checksum.vexa").c_str(), &listStat));
    EXPECT_EQ(0640u, listStat.st_mode & 07777);
    std::map<std::string, std::string> saved = vexasim::ReadTree(kSaved);
    // Beside the copies, the record of this run names each with its bytes'
    // size and CRC.
    const std::string record = saved["run.record"];
    saved.erase("run.record");
    const std::map<std::string, std::string> expected = {
        {"zImage", "old kernel\n"}, {"rd.bin", "old ramdisk\n"}, {"checksum.vexa", oldList}};
    EXPECT_EQ(expected, saved);
    const std::string ownRecord =
        vexasim::WriteRunRecord(kSaved, "", "", {"zImage", "rd.bin"}, {"zImage", "rd.bin", "checksum.vexa"});
    const std::optional<RunRecord> read = RunRecordParse(record);
    const std::optional<RunRecord> own = RunRecordParse(ownRecord);
    ASSERT_TRUE(read.has_value()) << record;
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->planned, read->planned);
    ASSERT_EQ(own->copies.size(), read->copies.size()) << record;
    for (std::size_t i = 0; i < own->copies.size(); ++i) {
        EXPECT_EQ(own->copies[i].name, read->copies[i].name);
        EXPECT_EQ(own->copies[i].size, read->copies[i].size) << own->copies[i].name;
        EXPECT_EQ(own->copies[i].crc, read->copies[i].crc) << own->copies[i].name;
    }
}

TEST_F(BootImageTest, BackupFailures)
{
    struct Case {
        const char *name;
        const char *missingOnBoot; // an installed image that is not there
        bool volumeIsAFile;
        int result;
        const char *logged;
    } cases[] = {
        {"a required image cannot be copied", "rd.bin", false, -1,
         "fail to backup images. /bin/cp -f /tmp/bootmnt/rd.bin"},
        {"an optional image cannot be copied", "vendor", false, 0, nullptr},
        {"the folder cannot be made", nullptr, true, -1, "fail to create /volume2/vexab@ckup."},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        WriteBoot(kOld);
        WritePatch(kNew);
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        if (c.missingOnBoot) {
            unlink((std::string(kBoot) + "/" + c.missingOnBoot).c_str());
        }
        std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "%s",
                      c.volumeIsAFile ? "/volume2" : "/volume1");
        if (c.volumeIsAFile) {
            Appliance::WriteFile("/volume2", "not a folder\n");
        }
        EXPECT_EQ(c.result, VEXABootBackupPatch()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        }
    }
}

TEST_F(BootImageTest, BackupAndRestoreTakeATargetVolumeNameAsOneArgument)
{
    const std::string volume = "/volume1/a b;touch pwned";
    Appliance::MakeDirs(volume);
    std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "%s", volume.c_str());
    WriteBoot(kOld);
    WritePatch(kNew);
    ASSERT_EQ(0, VEXABootInitPatch());
    ASSERT_EQ(0, VEXABootBackupPatch());
    EXPECT_EQ("old kernel\n", Appliance::ReadFile(volume + "/vexab@ckup/zImage"));
    ASSERT_EQ(0, VEXABootInstallPatch(0));
    ASSERT_EQ(0, VEXABootRestorePatch());
    EXPECT_EQ("old kernel\n", Appliance::ReadFile(std::string(kBoot) + "/zImage"));
    EXPECT_FALSE(Appliance::Exists("/pwned"));
    EXPECT_FALSE(Appliance::Exists("pwned"));
}

// The patch is found through the run's update directory, not through the
// folder the process happens to be in: the commands start in "/" anyway, and
// a check and a copy must name the same file.
TEST_F(BootImageTest, ThePatchIsTakenFromTheUpdateDirectoryWhateverTheWorkingFolder)
{
    WriteBoot(kOld);
    WritePatch(kNew);
    // A decoy patch where a relative name would lead.
    Appliance::MakeDirs("/volume1/elsewhere");
    for (const auto &[name, bytes] : kOld) {
        Appliance::WriteFile("/volume1/elsewhere/" + name, "decoy " + bytes);
    }
    vexasim::WriteChecksumList("/volume1/elsewhere", {"zImage", "rd.bin", "vendor"});
    ASSERT_EQ(0, chdir("/volume1/elsewhere"));

    ASSERT_EQ(0, VEXABootInitPatch());
    EXPECT_EQ(Allocated(std::string(kPatch) + "/zImage"), Row("zImage").length);
    ASSERT_EQ(0, VEXABootInstallPatch(0));
    for (const auto &[name, bytes] : kNew) {
        EXPECT_EQ(bytes, Appliance::ReadFile(std::string(kBoot) + "/" + name)) << name;
    }
    EXPECT_EQ(0, VEXABootVerifyPatch());
}

TEST_F(BootImageTest, InstallCopiesTheImagesUnderAListOfExactlyThem)
{
    WriteBoot(kOld);
    WritePatch({{"zImage", std::string(5000, 'k')}, {"rd.bin", "new ramdisk\n"}});
    // Lines of other files whose names contain an image's name, or differ in
    // case only, are not the image's.
    const std::string list = std::string(kPatch) + "/checksum.vexa";
    const std::string patchList = Appliance::ReadFile(list);
    Appliance::WriteFile(list, "1 2 zImage.old 2 10\n11 12 ZIMAGE 2 10\n" + patchList);
    ASSERT_EQ(0, VEXABootInitPatch());

    ASSERT_EQ(0, VEXABootInstallPatch(0));
    EXPECT_EQ(std::string(5000, 'k'), Appliance::ReadFile(std::string(kBoot) + "/zImage"));
    EXPECT_EQ("new ramdisk\n", Appliance::ReadFile(std::string(kBoot) + "/rd.bin"));
    EXPECT_EQ("old vendor\n", Appliance::ReadFile(std::string(kBoot) + "/vendor"));
    const std::string expected = vexasim::ChecksumLineFor(kPatch, "rd.bin").Text() + "\n" +
                                 vexasim::ChecksumLineFor(kPatch, "zImage").Text() + "\n";
    // The table's order: zImage, then rd.bin.
    const std::string installed = Appliance::ReadFile(std::string(kBoot) + "/checksum.vexa");
    EXPECT_EQ(vexasim::ChecksumLineFor(kPatch, "zImage").Text() + "\n" +
                  vexasim::ChecksumLineFor(kPatch, "rd.bin").Text() + "\n",
              installed);
    EXPECT_EQ(0, VEXABootVerifyPatch());
    // No scratch list is left behind.
    EXPECT_EQ(0u, vexasim::ReadTree("/tmp").count("checksum.vexa.tmp"));
    for (const auto &[path, bytes] : vexasim::ReadTree("/tmp")) {
        EXPECT_EQ(std::string::npos, path.find("checksum.vexa.")) << path;
    }
}

TEST_F(BootImageTest, InstallFailures)
{
    struct Case {
        const char *name;
        bool listWithoutVendor;
        bool copyFails;
        bool noInstalledVersion;
        int result;
        const char *logged;
    } cases[] = {
        {"an image without a line", true, false, false, -1, "Fail to get checksum. [vendor]"},
        {"the copy into the partition fails", false, true, false, -1, "fail to install patch."},
        {"the installed version unreadable", false, false, true, 6, "Failed to get sys (/) info"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        vexasim::WriteInstalledX86System(app);
        Appliance::WriteFile(std::string(kBoot) + "/placeholder", "");
        WritePatch(kNew);
        if (c.listWithoutVendor) {
            vexasim::WriteChecksumList(kPatch, {"zImage", "rd.bin"});
        }
        if (c.noInstalledVersion) {
            unlink("/etc.defaults/VERSION");
        }
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        if (c.copyFails) {
            vexasim::FakeSpec failing;
            failing.responses = {{1, "", "cp: No space left on device\n"}};
            app.InstallFake("/bin/cp", failing);
        }
        EXPECT_EQ(c.result, VEXABootInstallPatch(0)) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        if (c.copyFails) {
            unlink("/bin/cp");
            symlink("/.vexasim/host/usr/bin/cp", "/bin/cp");
        }
    }
}

TEST_F(BootImageTest, RepairRunMergesLinesOnlyForTheInstalledBuild)
{
    const std::string listPath = std::string(kBoot) + "/checksum.vexa";
    struct Case {
        const char *name;
        int patchBuild;
        bool totals; // the installed list ends with a totals line
        bool merged;
    } cases[] = {
        {.name = "same build", .patchBuild = 25426, .totals = true, .merged = true},
        {.name = "same build, list without totals", .patchBuild = 25426, .totals = false, .merged = true},
        {.name = "another build", .patchBuild = 25556, .totals = true, .merged = false},
    };
    for (const Case &c : cases) {
        WriteBoot(kOld);
        if (!c.totals) {
            vexasim::WriteChecksumList(kBoot, {"rd.bin", "vendor", "zImage"}, false);
        }
        const std::string before = Appliance::ReadFile(listPath);
        WritePatch({{"zImage", "repaired kernel\n"}, {"rd.bin", "repaired ramdisk\n"}}, c.patchBuild);
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        ASSERT_EQ(0, VEXABootInstallPatch(1)) << c.name;
        EXPECT_EQ("repaired kernel\n", Appliance::ReadFile(std::string(kBoot) + "/zImage")) << c.name;
        const std::string after = Appliance::ReadFile(listPath);
        if (!c.merged) {
            EXPECT_EQ(before, after) << c.name;
            continue;
        }
        // The list stays one that the verification accepts, the totals line
        // included: the vendor line stays first, the images' new lines
        // follow in the table's order, and a totals line that closed the
        // list closes it again with the sums of the new lines.
        EXPECT_EQ(0, VEXABootVerifyPatch()) << c.name;
        EXPECT_EQ(c.totals ? 0 : VEXA_CKSUM_ERR_MISMATCH, VEXAChecksumListCheck(kBoot, 1)) << c.name;
        EXPECT_EQ(vexasim::WriteChecksumList(kBoot, {"vendor", "zImage", "rd.bin"}, c.totals), after) << c.name;
    }
}

TEST_F(BootImageTest, MergeChecksumLine)
{
    const std::string installed = std::string(kBoot) + "/checksum.vexa";
    const std::string fresh = std::string(kPatch) + "/checksum.vexa";
    struct Case {
        const char *name;
        const char *freshList; // nullptr: missing
        const char *installedList;
        int result;
        const char *expected; // the installed list afterwards
        const char *logged;
    } cases[] = {
        {"moved last", "9 9 rd.bin 9 9\n1 1 zImage 1 1\n", "2 2 zImage 2 2\n3 3 rd.bin 3 3\n4 4 zImage.old 4 4\n", 0,
         "2 2 zImage 2 2\n4 4 zImage.old 4 4\n9 9 rd.bin 9 9\n", nullptr},
        {"first line of the name taken", "9 9 rd.bin 9 9\n8 8 rd.bin 8 8\n", "3 3 rd.bin 3 3\n", 0, "9 9 rd.bin 9 9\n",
         nullptr},
        {"before the totals line, which is written again", "9 9 rd.bin 9 9\n",
         "2 2 zImage 2 2\n3 3 rd.bin 3 3\n# Vexacksum 5 5 5\n", 0,
         "2 2 zImage 2 2\n9 9 rd.bin 9 9\n# Vexacksum 11 11 11\n", nullptr},
        {"sums kept modulo 2^32", "9 9 rd.bin 4294967295 9\n", "2 2 zImage 2 2\n3 3 rd.bin 3 3\n  #Vexacksum 5 5 5\n",
         0, "2 2 zImage 2 2\n9 9 rd.bin 4294967295 9\n# Vexacksum 11 1 11\n", nullptr},
        {"lines after the totals line stay after it", "9 9 rd.bin 9 9\n",
         "2 2 zImage 2 2\n# Vexacksum 2 2 2\n3 3 rd.bin 3 3\n4 4 vendor 4 4\n", 0,
         "2 2 zImage 2 2\n9 9 rd.bin 9 9\n# Vexacksum 11 11 11\n4 4 vendor 4 4\n", nullptr},
        {"totals that cannot be summed again are dropped", "9 9 rd.bin 9 9\n",
         "2 2 zImage\n3 3 rd.bin 3 3\n# Vexacksum 5 5 5\n", 0, "2 2 zImage\n9 9 rd.bin 9 9\n", nullptr},
        {"not in the new list", "1 1 zImage 1 1\n5 5 rd.bin.sig 5 5\n", "3 3 rd.bin 3 3\n", -1, "3 3 rd.bin 3 3\n",
         "Pattern [rd.bin] doesn't present in [/volume1/upd@te/checksum.vexa]"},
        {"no new list", nullptr, "3 3 rd.bin 3 3\n", -1, "3 3 rd.bin 3 3\n",
         "Failed to open /volume1/upd@te/checksum.vexa"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        unlink(fresh.c_str());
        if (c.freshList) {
            Appliance::WriteFile(fresh, c.freshList);
        }
        Appliance::WriteFile(installed, c.installedList);
        EXPECT_EQ(c.result, UPDTMergeChecksumLine(fresh.c_str(), installed.c_str(), "rd.bin")) << c.name;
        EXPECT_EQ(c.expected, Appliance::ReadFile(installed)) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        }
        // Only the list itself is left in its folder.
        for (const auto &[path, bytes] : vexasim::ReadTree(kBoot)) {
            EXPECT_EQ(std::string::npos, path.find(".tmp")) << c.name << " " << path;
        }
    }
    EXPECT_EQ(-1, UPDTMergeChecksumLine(nullptr, installed.c_str(), "rd.bin"));
    EXPECT_TRUE(app.Logged("Bad parameter"));
}

TEST_F(BootImageTest, VerifyReadsTheImagesBack)
{
    WriteBoot(kNew);
    EXPECT_EQ(0, VEXABootVerifyPatch());
    Appliance::WriteFile(std::string(kBoot) + "/rd.bin", "new ramdisc\n");
    EXPECT_EQ(-1, VEXABootVerifyPatch());
    EXPECT_TRUE(app.Logged("VEXABootVerifyPatch("));
    EXPECT_TRUE(app.Logged("fail to copy checksum file."));
}

TEST_F(BootImageTest, RestorePutsBackWhatWasThere)
{
    struct Case {
        const char *name;
        BootImages before; // the installed images (with their list)
    } cases[] = {
        {"all three saved", kOld},
        {"no vendor before: the new one is taken out", {{"zImage", "old kernel\n"}, {"rd.bin", "old ramdisk\n"}}},
    };
    for (const Case &c : cases) {
        app.Run({"/bin/rm", "-rf", kBoot, kSaved});
        Appliance::MakeDirs(kBoot, 0777);
        WriteBoot(c.before);
        const auto before = vexasim::ReadTree(kBoot);
        WritePatch(kNew);
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        ASSERT_EQ(0, VEXABootBackupPatch()) << c.name;
        ASSERT_EQ(0, VEXABootInstallPatch(0)) << c.name;
        ASSERT_NE(before, vexasim::ReadTree(kBoot)) << c.name;
        EXPECT_EQ(0, VEXABootRestorePatch()) << c.name;
        EXPECT_EQ(before, vexasim::ReadTree(kBoot)) << c.name;
        EXPECT_EQ(0, VEXABootVerifyPatch()) << c.name;
    }
}

TEST_F(BootImageTest, RestoreGoesOnPastARowThatFails)
{
    WriteBoot(kOld);
    WritePatch(kNew);
    ASSERT_EQ(0, VEXABootInitPatch());
    ASSERT_EQ(0, VEXABootBackupPatch());
    ASSERT_EQ(0, VEXABootInstallPatch(0));
    // The kernel's saved copy cannot be read.
    unlink((std::string(kSaved) + "/zImage").c_str());
    ASSERT_EQ(0, symlink("/nowhere", (std::string(kSaved) + "/zImage").c_str()));
    EXPECT_EQ(-1, VEXABootRestorePatch());
    EXPECT_TRUE(app.Logged("Restore [zImage] fail, remove it from vexaboot"));
    EXPECT_EQ("old ramdisk\n", Appliance::ReadFile(std::string(kBoot) + "/rd.bin"));
    EXPECT_EQ("old vendor\n", Appliance::ReadFile(std::string(kBoot) + "/vendor"));
}

} // namespace

namespace {

// The folder of saved copies as a stopped run of this update would have left
// it over the installed images kOld: a copy of each, with the list, and the
// record naming them (for the names given, or all).
void WriteStoppedRun(const BootImages &copies, const std::vector<std::string> &listed)
{
    std::vector<std::string> names;
    for (const auto &[name, bytes] : copies) {
        Appliance::WriteFile(std::string(kSaved) + "/" + name, bytes);
        names.push_back(name);
    }
    vexasim::WriteChecksumList(kSaved, names);
    names.push_back("checksum.vexa");
    const RunRecord now = RunRecordOfThisRun();
    vexasim::WriteRunRecord(kSaved, now.patchBuild, now.installedBuild, {"zImage", "rd.bin", "vendor"},
                            listed.empty() ? names : listed);
}

// A record of a stopped run that the partition does not bear out, that
// vouches for files it does not hold, or a record or copy that is no plain
// file (never read: a FIFO would block the run for ever, /dev/zero would be
// read until the memory runs out), over a partition that holds none of the
// patch's images: it is set aside and the partition saved anew, so that a
// failed install puts back the images that are installed, all of them. A
// link whose target differs from the installed image is never kept either;
// as the record then reads like that of a run stopped while it wrote that
// image, the run stops and says what to do.
TEST_F(BootImageTest, ARecordThePartitionDoesNotBearOutIsSetAside)
{
    const std::string earlier = "/volume1/earlier";
    const struct {
        const char *name;
        std::function<void()> arrange;
        // The partition holds one image that is neither the record's copy
        // nor the patch's, as a run stopped while it wrote it would leave:
        // the record can be neither trusted nor set aside.
        bool stops = false;
    } cases[] = {
        {"a record with fewer copies than the images it plans",
         [] {
             WriteStoppedRun({{"zImage", kOld.at("zImage")}}, {"zImage"});
         }},
        {"a copy reached through a link to an earlier release's kernel",
         [&] {
             WriteStoppedRun(kOld, {});
             Appliance::WriteFile(earlier + "/zImage", "earlier kernel\n");
             unlink((std::string(kSaved) + "/zImage").c_str());
             ASSERT_EQ(0, symlink((earlier + "/zImage").c_str(), (std::string(kSaved) + "/zImage").c_str()));
             const RunRecord now = RunRecordOfThisRun();
             vexasim::WriteRunRecord(kSaved, now.patchBuild, now.installedBuild, {"zImage", "rd.bin", "vendor"},
                                     {"zImage", "rd.bin", "vendor", "checksum.vexa"});
         },
         true},
        {"a copy named beside the folder",
         [] {
             WriteStoppedRun(kOld, {});
             Appliance::WriteFile("/volume1/zImage", "earlier kernel\n");
             unlink((std::string(kSaved) + "/zImage").c_str());
             const RunRecord now = RunRecordOfThisRun();
             vexasim::WriteRunRecord(kSaved, now.patchBuild, now.installedBuild, {"zImage", "rd.bin", "vendor"},
                                     {"../zImage", "rd.bin", "vendor", "checksum.vexa"});
         }},
        {"another unit's copies of the same build",
         [] {
             BootImages other = kOld;
             other["vendor"] = "another unit's vendor\n";
             WriteStoppedRun(other, {});
         }},
        // No image is the record's copy or the patch's, as after images
        // that never verified, but the partition's list describes them all.
        {"copies of another release under a record of this update",
         [] {
             WriteStoppedRun(
                 {{"zImage", "earlier kernel\n"}, {"rd.bin", "earlier ramdisk\n"}, {"vendor", "earlier vendor\n"}}, {});
         }},
        {"a whole record whose copy was changed since",
         [] {
             WriteStoppedRun(kOld, {});
             Appliance::WriteFile(std::string(kSaved) + "/rd.bin", "changed ramdisk\n");
         }},
        {"a copy linked to /dev/zero",
         [] {
             WriteStoppedRun(kOld, {});
             unlink((std::string(kSaved) + "/zImage").c_str());
             ASSERT_EQ(0, symlink("/dev/zero", (std::string(kSaved) + "/zImage").c_str()));
         }},
        {"a record that is a FIFO",
         [] {
             WriteStoppedRun(kOld, {});
             unlink((std::string(kSaved) + "/run.record").c_str());
             ASSERT_EQ(0, mkfifo((std::string(kSaved) + "/run.record").c_str(), 0600));
         }},
        {"a record linked to /dev/zero",
         [] {
             WriteStoppedRun(kOld, {});
             unlink((std::string(kSaved) + "/run.record").c_str());
             ASSERT_EQ(0, symlink("/dev/zero", (std::string(kSaved) + "/run.record").c_str()));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app.Run({"/bin/rm", "-rf", kBoot, kSaved, earlier, "/volume1/zImage"});
        Appliance::MakeDirs(kBoot, 0777);
        Appliance::MakeDirs(kSaved);
        WriteBoot(kOld);
        const auto before = vexasim::ReadTree(kBoot);
        WritePatch(kNew);
        c.arrange();
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        if (c.stops) {
            EXPECT_EQ(-1, VEXABootBackupPatch());
            const std::string message = Appliance::ReadFile("/tmp/update.message");
            EXPECT_NE(std::string::npos, message.find(std::string("Remove ") + kSaved + "/run.record")) << message;
            EXPECT_EQ(before, vexasim::ReadTree(kBoot));
            EXPECT_EQ("earlier kernel\n", Appliance::ReadFile(earlier + "/zImage"));
            continue;
        }
        ASSERT_EQ(0, VEXABootBackupPatch());
        struct stat st;
        ASSERT_EQ(0, lstat((std::string(kSaved) + "/run.record").c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the record of this run replaced it";
        ASSERT_EQ(0, lstat((std::string(kSaved) + "/zImage").c_str(), &st));
        ASSERT_TRUE(S_ISREG(st.st_mode)) << "the copy was saved anew";
        EXPECT_EQ("old kernel\n", Appliance::ReadFile(std::string(kSaved) + "/zImage"));
        ASSERT_EQ(0, VEXABootInstallPatch(0));
        EXPECT_EQ(0, VEXABootRestorePatch());
        EXPECT_EQ(before, vexasim::ReadTree(kBoot));
        if (Appliance::Exists(earlier)) {
            EXPECT_EQ("earlier kernel\n", Appliance::ReadFile(earlier + "/zImage"));
        }
        app.ClearLog();
    }
}

// The patch's image as a write that never verifies leaves it.
std::string WrittenWrong(const char *file)
{
    return kNew.at(file) + "\n";
}

// The list a normal install of kNew writes: the patch's lines of its images.
std::string NewList()
{
    std::string list;
    for (const char *name : {"zImage", "rd.bin", "vendor"}) {
        list += vexasim::ChecksumLineFor(kPatch, name).Text() + "\n";
    }
    return list;
}

// A stopped run whose record the partition bears out: the images it wrote
// are the patch's, the one it was writing is cut short, the others are its
// copies; images it wrote wrong, which no list on the partition describes,
// while it wrote them or rolled them back; or a stopped run of another
// patch, whose images are not known here, that had written two. Its copies
// are kept, and a failed install puts them all back.
TEST_F(BootImageTest, ARecordThePartitionBearsOutIsKept)
{
    const struct {
        const char *name;
        const char *patchBuild; // of the stopped run; nullptr: this patch's
        BootImages written;     // what the stopped run left on the partition
        bool newList = false;   // the stopped run installed the list of the patch's images
    } cases[] = {
        {"this patch's run", nullptr, {{"zImage", kNew.at("zImage")}, {"rd.bin", "new ram"}}},
        {"this patch's run writing images that never verify",
         nullptr,
         {{"zImage", WrittenWrong("zImage")}, {"rd.bin", "new ram"}}},
        {"this patch's run writing the list after images that never verified",
         nullptr,
         {{"zImage", WrittenWrong("zImage")},
          {"rd.bin", WrittenWrong("rd.bin")},
          {"vendor", WrittenWrong("vendor")},
          {"checksum.vexa", ""}}},
        {"this patch's run rolling back images that never verified",
         nullptr,
         {{"rd.bin", "old ram"}, {"vendor", WrittenWrong("vendor")}},
         true},
        {"another patch's run", "25500", {{"zImage", "another kernel\n"}, {"rd.bin", "another ramdisk\n"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app.Run({"/bin/rm", "-rf", kBoot, kSaved});
        Appliance::MakeDirs(kBoot, 0777);
        Appliance::MakeDirs(kSaved);
        WriteBoot(kOld);
        const auto before = vexasim::ReadTree(kBoot);
        WritePatch(kNew);
        WriteStoppedRun(kOld, {});
        if (c.patchBuild) {
            vexasim::WriteRunRecord(kSaved, c.patchBuild, RunRecordOfThisRun().installedBuild,
                                    {"zImage", "rd.bin", "vendor"}, {"zImage", "rd.bin", "vendor", "checksum.vexa"});
        }
        for (const auto &[name, bytes] : c.written) {
            Appliance::WriteFile(std::string(kBoot) + "/" + name, bytes);
        }
        if (c.newList) {
            Appliance::WriteFile(std::string(kBoot) + "/checksum.vexa", NewList());
        }
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        ASSERT_EQ(0, VEXABootInitPatch());
        ASSERT_EQ(0, VEXABootBackupPatch());
        EXPECT_TRUE(app.Logged("are kept for the images the stopped run may have written"));
        EXPECT_EQ("old kernel\n", Appliance::ReadFile(std::string(kSaved) + "/zImage"));
        EXPECT_EQ(0, VEXABootRestorePatch());
        EXPECT_EQ(before, vexasim::ReadTree(kBoot));
        app.ClearLog();
    }
}

} // namespace
