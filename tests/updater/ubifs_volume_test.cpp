// The boot images of a UBI appliance: the flash tools on the partitions of
// the flash model, installation, verification and restore, and stage P with
// its rollback, run in this process on a simulated UBI appliance.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "install/install_int.h"
#include "install/ubi/ubi_int.h"
#include "run/run_int.h"
#include "ubi_appliance.h"
#include "updt/boot_image.h"
#include "updt/ubifs_volume.h"
#include "updt/updater.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;
using Files = std::map<std::string, std::string>;

constexpr const char *kPatchDir = "/volume1/upd@te";
// The three sets of contents differ per image and between old and new, so a copy that ends up in
// the wrong place shows in the comparison.
const vexasim::BootImages kOld = {
    {"zImage", "old kernel image\n"}, {"rd.bin", "old ramdisk image\n"}, {"vendor", "old vendor data\n"}};
// Longer than a page, so that padding and the cut of a dump matter.
const vexasim::BootImages kNew = {{"zImage", std::string(700, 'K') + "new kernel\n"},
                                  {"rd.bin", std::string(1500, 'R') + "new ramdisk\n"},
                                  {"vendor", "new vendor data\n"}};

// Gives the directory that stands for the volume in the simulation. The tests read it directly,
// also after the volume has been unmounted.
std::string Volume()
{
    return vexasim::UbiVolumeDir("ubi0:patch");
}

// The volume's files after an installation of `images`: those images, the
// old ones of the rest, and a list of exactly the new ones.
Files VolumeWith(const vexasim::BootImages &images)
{
    // Starting from the old images makes an image absent from `images` keep its old bytes, while
    // the list below leaves it out.
    Files files(kOld.begin(), kOld.end());
    std::string list;
    // The order of the names is part of the expectation, since the list is compared as one string.
    for (const char *name : {"zImage", "rd.bin", "vendor"}) {
        if (images.count(name)) {
            files[name] = images.at(name);
            // The line is taken from the patch folder and not from `images`, so the folder must
            // hold the same images when this is called.
            list += vexasim::ChecksumLineFor(kPatchDir, name).Text() + "\n";
        }
    }
    files["checksum.vexa"] = list;
    return files;
}

class UbiVolumeTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // The volume is read before anything can write to it; the tests compare against this copy,
        // list included. The reset of the run state comes before the update folder is set, so that
        // it cannot undo that setting.
        vexasim::WriteInstalledUbiSystem(app, kOld);
        oldVolume_ = vexasim::ReadTree(Volume());
        WritePatch(kNew);
        RunStateReset();
        PlatformChoose(0, 1);
        std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", kPatchDir);
        ASSERT_EQ(0, PartTableLoad(gX86PartTemplate, kX86PartTemplateRows));
        app.ClearLog();
    }
    // WritePatch leaves the process inside the patch folder. The working directory is shared by
    // all tests in the process, so it is moved out again.
    void TearDown() override { chdir("/"); }

    // Replaces the whole patch, with a checksum list of just the given images. Removing the folder
    // also removes the directory the process may be standing in, hence the chdir into the new one
    // at the end.
    void WritePatch(const vexasim::BootImages &images)
    {
        app.Run({"/bin/rm", "-rf", kPatchDir});
        Appliance::MakeDirs(kPatchDir);
        std::vector<std::string> names;
        for (const auto &[name, bytes] : images) {
            Appliance::WriteFile(std::string(kPatchDir) + "/" + name, bytes);
            names.push_back(name);
        }
        vexasim::WriteChecksumList(kPatchDir, names);
        ASSERT_EQ(0, chdir(kPatchDir));
    }

    // Mounted as stage P mounts it, for the functions that expect it so.
    void MountVolume()
    {
        Appliance::MakeDirs("/tmp/bootmnt", 0777);
        const vexasim::RunResult r = app.Run({"/bin/mount", "-t", "ubifs", "ubi0:patch", "/tmp/bootmnt"});
        // An ASSERT in a helper leaves only the helper; the test that called it goes on and fails
        // further down.
        ASSERT_EQ(0, r.status) << r.err;
    }
    void UnmountVolume() { app.Run({"/bin/umount", "-f", "/tmp/bootmnt"}); }

    // The blanks on both sides make the path match as a whole field, so "/tmp/bootmnt2" would not
    // count.
    static bool Mounted() { return Appliance::ReadFile("/proc/mounts").find(" /tmp/bootmnt ") != std::string::npos; }
    static std::string Mtd(const std::string &file) { return vexasim::MtdContent(vexasim::UbiMtdNumber(file)); }
    // Empty when the partition holds the image followed by erased bytes;
    // else where the first difference lies.
    static std::string MtdDiff(const std::string &file, const std::string &image)
    {
        // The expected bytes cover the whole partition, erased rest included, so leftovers of a
        // longer earlier image are found too. An empty image therefore stands for a partition that
        // is erased throughout.
        const std::string want = vexasim::UbiMtdBytes(image);
        const std::string have = Mtd(file);
        if (have == want) {
            return "";
        }
        // If one side is a prefix of the other, the loop stops at the shorter length, and that is
        // the offset reported.
        std::size_t at = 0;
        while (at < want.size() && at < have.size() && want[at] == have[at]) {
            ++at;
        }
        return file + " differs at byte " + std::to_string(at) + " of " + std::to_string(have.size());
    }

    Files oldVolume_;
};

TEST_F(UbiVolumeTest, DeviceOfAPartitionName)
{
    // The lookup goes by partition name, not by image name: the ramdisk's file is rd.bin but its
    // partition is rd.gz, so "rd.bin" finds nothing. Case matters as well.
    const struct {
        const char *name;
        const char *device; // nullptr: none
    } cases[] = {
        {"zImage", "/dev/mtd3"}, {"rd.gz", "/dev/mtd4"}, {"vendor", "/dev/mtd5"},
        {"rd.bin", nullptr},     {"zimage", nullptr},    {"RedBoot", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An unknown name still returns 0, and the null device is the only sign of it. Starting
        // from a non-null pointer shows that the function stores the null itself.
        const char *device = "untouched";
        EXPECT_EQ(0, UPDTGetUbifsMtdDevice(c.name, &device));
        if (c.device) {
            EXPECT_STREQ(c.device, device);
        } else {
            EXPECT_EQ(nullptr, device);
        }
    }
    const char *device = nullptr;
    EXPECT_EQ(-1, UPDTGetUbifsMtdDevice(nullptr, &device));
    EXPECT_EQ(-1, UPDTGetUbifsMtdDevice("zImage", nullptr));
    EXPECT_TRUE(app.Logged("Bad parameters"));
}

TEST_F(UbiVolumeTest, EraseAndWriteThroughTheFlashTools)
{
    ASSERT_EQ(0, UPDTEraseMtd("/dev/mtd3"));
    EXPECT_EQ("", MtdDiff("zImage", ""));
    // One command leaves a count of 4, so the counter does not count commands; a partition nobody
    // touched has 0.
    EXPECT_EQ(4u, vexasim::MtdCounter(3, "erase_count"));

    // A file name the shell would split and interpret reaches the tool as
    // one argument.
    const std::string odd = "/volume1/a kernel;touch /tmp/pwned";
    Appliance::WriteFile(odd, kNew.at("zImage"));
    // The write has to follow the erase: the unerased_bytes count of 0 below depends on it.
    ASSERT_EQ(0, UPDTWriteMtd("/dev/mtd3", odd.c_str()));
    EXPECT_EQ("", MtdDiff("zImage", kNew.at("zImage")));
    EXPECT_EQ(0u, vexasim::MtdCounter(3, "unerased_bytes"));
    EXPECT_FALSE(Appliance::Exists("/tmp/pwned"));

    // Writing without erasing first is what the flash model counts.
    ASSERT_EQ(0, UPDTWriteMtd("/dev/mtd4", "/volume1/upd@te/rd.bin"));
    EXPECT_LT(0u, vexasim::MtdCounter(4, "unerased_bytes"));

    // The dump tool gives whole pages: 700 bytes are two pages of 512.
    const vexasim::RunResult dump = app.Run({"/usr/vexa/bin/nanddump", "-l", "700", "-f", "/tmp/dump", "/dev/mtd3"});
    ASSERT_EQ(0, dump.status) << dump.err;
    // The image is 711 bytes long, so the 1024 bytes dumped hold all of it and the start of the
    // erased rest, although only 700 were asked for. Comparing inside EXPECT_TRUE keeps the raw
    // bytes out of a failure message.
    EXPECT_TRUE(vexasim::UbiMtdBytes(kNew.at("zImage")).substr(0, 1024) == Appliance::ReadFile("/tmp/dump"));
}

TEST_F(UbiVolumeTest, FailedFlashToolsAreReported)
{
    // `call` names the flash operation made to fail, or is null where the arguments alone cause
    // the failure. The logged command shows which tool was run and with what.
    const struct {
        const char *name;
        const char *call;
        std::function<int()> run;
        const char *logged;
    } cases[] = {
        {"erase", "erase", [] { return UPDTEraseMtd("/dev/mtd3"); },
         "Fail to do command [/usr/vexa/bin/flash_erase /dev/mtd3 0 0]"},
        {"write", "write", [] { return UPDTWriteMtd("/dev/mtd3", "/volume1/upd@te/zImage"); },
         "Failed do command [/usr/vexa/bin/nandwrite -p /dev/mtd3 /volume1/upd@te/zImage]"},
        {"write of a missing file", nullptr, [] { return UPDTWriteMtd("/dev/mtd3", "/volume1/upd@te/none"); },
         "Failed do command [/usr/vexa/bin/nandwrite -p /dev/mtd3 /volume1/upd@te/none]"},
        {"erase without a device", nullptr, [] { return UPDTEraseMtd(nullptr); }, "Bad parameter"},
        {"write without a file", nullptr, [] { return UPDTWriteMtd("/dev/mtd3", nullptr); }, "Bad parameters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        if (c.call) {
            vexasim::InjectMtdFault(3, c.call, 1, EIO);
        }
        EXPECT_EQ(-1, c.run());
        EXPECT_TRUE(app.Logged(c.logged));
    }
    // No case got as far as changing the partition: it still holds the old kernel.
    EXPECT_EQ("", MtdDiff("zImage", kOld.at("zImage")));
}

TEST_F(UbiVolumeTest, VerificationReadsBackTheVolumeAndEveryMtdCopy)
{
    // A list planted at the old fixed scratch name is neither followed nor
    // installed.
    Appliance::WriteFile("/volume1/victim", "kept\n");
    ASSERT_EQ(0, symlink("/volume1/victim", "/tmp/checksum.vexa.tmp"));
    MountVolume();
    // The patch has to be read in before it is installed, and the volume has to be mounted by
    // then.
    ASSERT_EQ(0, VEXABootInitPatch());
    ASSERT_EQ(0, UbifsVolumeInstallPatch());
    // The whole tree is compared, so an extra file or a list taken from the planted link would
    // show.
    EXPECT_EQ(VolumeWith(kNew), vexasim::ReadTree(Volume()));
    EXPECT_EQ("kept\n", Appliance::ReadFile("/volume1/victim"));
    for (const char *file : {"zImage", "rd.bin", "vendor"}) {
        EXPECT_EQ("", MtdDiff(file, kNew.at(file))) << file;
    }
    // A read-back folder planted at the old fixed name is not used.
    Appliance::MakeDirs("/volume1/elsewhere");
    ASSERT_EQ(0, symlink("/volume1/elsewhere", "/tmp/mtdImage"));
    EXPECT_EQ(0, VEXAUbifsVolumeVerifyPatch());
    EXPECT_TRUE(vexasim::ReadTree("/volume1/elsewhere").empty());

    // Each case damages one thing after a good installation and names the message that must report
    // it.
    const struct {
        const char *name;
        std::function<void()> spoil;
        const char *logged;
    } cases[] = {
        {"one bit lost in an MTD copy",
         [] {
             std::string bytes = vexasim::MtdContent(4);
             // Byte 1000 lies in the run of 1500 'R's. 'R' is 0x52, and masking it with 0xF0 gives
             // 0x50: exactly one bit goes from 1 to 0.
             bytes[1000] = static_cast<char>(bytes[1000] & 0xF0);
             Appliance::WriteFile("/dev/mtd4", bytes, 0600);
         },
         "Checksum of [rd.bin] and MTD [/dev/mtd4] are not match."},
        {"a volume file changed", [] { Appliance::WriteFile(Volume() + "/vendor", "changed\n"); },
         "fail to copy checksum file."},
        {"the dump tool fails", [] { vexasim::InjectMtdFault(3, "getinfo", 1, EIO); },
         "Fail to do command [/usr/vexa/bin/nanddump -l 711 -f /tmp/mtdImage."},
        {"the checksum tool prints no blank",
         [] {
             rename("/usr/bin/cksum", "/usr/bin/cksum.real");
             // The list's own check still works.
             Appliance::InstallScript("/usr/bin/cksum",
                                      "[ \"$1\" = -o ] && exec /usr/bin/cksum.real \"$@\"\necho 12345\n");
         },
         "Fail to get checksum result from command [cksum /tmp/mtdImage."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Installing again repairs what the case before has spoiled in the volume or in a
        // partition.
        ASSERT_EQ(0, UbifsVolumeInstallPatch());
        app.ClearLog();
        c.spoil();
        EXPECT_EQ(-1, VEXAUbifsVolumeVerifyPatch());
        EXPECT_TRUE(app.Logged(c.logged));
        // The changed volume file is already found by the check against the list, so the message
        // about the MTD image is asked for in the other cases only.
        if (std::string(c.logged) != "fail to copy checksum file.") {
            EXPECT_TRUE(app.Logged("Fail to verify MTD image"));
        }
        if (Appliance::Exists("/usr/bin/cksum.real")) {
            rename("/usr/bin/cksum.real", "/usr/bin/cksum");
        }
    }
    // No read-back folder is left behind.
    const vexasim::RunResult left = app.Run({"/bin/sh", "-c", "ls -d /tmp/mtdImage.* 2>/dev/null"});
    EXPECT_EQ("", left.out);
    UnmountVolume();
}

TEST_F(UbiVolumeTest, AnImageOfSeveralMegabytesIsVerified)
{
    vexasim::UbiFlash flash;
    // The image needs a partition of more than 6 MiB, so the appliance is written a second time
    // with this larger flash in place of the one from SetUp.
    flash.partitionSize = 8 * 1024 * 1024;
    flash.eraseSize = 128 * 1024;
    flash.pageSize = 2048;
    vexasim::WriteInstalledUbiSystem(app, kOld, vexasim::X86Release{}, flash);
    vexasim::BootImages images = kNew;
    // 6 MiB is a multiple of the 2048-byte page, so the extra 123 bytes leave a last page that is
    // only partly filled.
    std::string kernel(6 * 1024 * 1024 + 123, '\0');
    for (std::size_t i = 0; i < kernel.size(); ++i) {
        // The bytes vary with their position but are the same in every run, so a dropped or
        // repeated block is noticed and a failure can be repeated.
        kernel[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    images["zImage"] = kernel;
    WritePatch(images);
    MountVolume();
    ASSERT_EQ(0, VEXABootInitPatch());
    ASSERT_EQ(0, UbifsVolumeInstallPatch());
    // The bound is wide, to catch a read-back that becomes far too slow with size and not small
    // changes in speed. steady_clock is not moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, VEXAUbifsVolumeVerifyPatch());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    UnmountVolume();
    // The geometry has to be passed here as well, since the erased rest depends on the partition's
    // size.
    EXPECT_TRUE(vexasim::MtdContent(3) == vexasim::UbiMtdBytes(kernel, flash));
}

TEST_F(UbiVolumeTest, APatchWithoutVendorLeavesItsPartitionAlone)
{
    vexasim::BootImages images = kNew;
    images.erase("vendor");
    WritePatch(images);
    // Any flash call on the vendor's partition would fail.
    vexasim::InjectMtdFault(5, "getinfo", 100, EIO);
    const std::string vendorBefore = Appliance::ReadFile("/dev/mtd5");
    MountVolume();
    ASSERT_EQ(0, VEXABootInitPatch());
    ASSERT_EQ(0, UbifsVolumeInstallPatch());
    EXPECT_EQ(0, VEXAUbifsVolumeVerifyPatch());
    UnmountVolume();
    // The volume keeps its old vendor file, but the new list does not name it.
    EXPECT_EQ(VolumeWith(images), vexasim::ReadTree(Volume()));
    EXPECT_TRUE(vendorBefore == Appliance::ReadFile("/dev/mtd5"));
    EXPECT_EQ(0u, vexasim::MtdCounter(5, "erase_count"));
}

TEST_F(UbiVolumeTest, RestorePutsBackWhatWasSaved)
{
    // An empty `volume` stands for the tree as it was before the installation. In the other cases
    // only the images are given, and the old checksum list is added below. `mtd` is checked
    // separately, because volume and partitions can end up different.
    const struct {
        const char *name;
        std::function<void()> arrange; // after the backup and installation
        int result;
        Files volume;                           // the volume afterwards
        std::map<std::string, std::string> mtd; // file -> image the partition holds
        std::vector<const char *> logged;
    } cases[] = {
        {"every image saved", nullptr, 0, {}, {{"zImage", kOld.at("zImage")}, {"rd.bin", kOld.at("rd.bin")}}, {}},
        {"no saved copy of rd.bin: taken out of the volume, its partition left as it is",
         [] {
             // The record lists no copy of it (the copy is not read either).
             std::vector<RunRecord::Copy> &copies = gBootWrites.record->copies;
             // remove_if only moves the entries to keep to the front; the erase is what shortens
             // the list.
             copies.erase(std::remove_if(copies.begin(), copies.end(),
                                         [](const RunRecord::Copy &copy) { return copy.name == "rd.bin"; }),
                          copies.end());
             unlink("/volume1/vexab@ckup/rd.bin");
         },
         0,
         {{"zImage", kOld.at("zImage")}, {"vendor", kOld.at("vendor")}},
         {{"zImage", kOld.at("zImage")}, {"rd.bin", kNew.at("rd.bin")}},
         {"No saved copy of [rd.bin]: removed from the volume, MTD [/dev/mtd4] left as it is"}},
        {"the kernel's partition cannot be erased: the others are still restored",
         [] { vexasim::InjectMtdFault(3, "erase", 1, EIO); },
         -1,
         {{"zImage", kNew.at("zImage")}, {"rd.bin", kOld.at("rd.bin")}, {"vendor", kOld.at("vendor")}},
         {{"zImage", kNew.at("zImage")}, {"rd.bin", kOld.at("rd.bin")}},
         {"Fail to erase MTD [/dev/mtd3]", "Fail to restore [zImage]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh appliance without saved copies, so that the backup below
        // saves the old images and not what the case before left.
        vexasim::WriteInstalledUbiSystem(app, kOld);
        app.Run({"/bin/rm", "-rf", "/volume1/vexab@ckup"});
        MountVolume();
        ASSERT_EQ(0, VEXABootInitPatch());
        // The backup has to come before the installation, or it would save the new images.
        ASSERT_EQ(0, VEXABootBackupPatch());
        ASSERT_EQ(0, UbifsVolumeInstallPatch());
        if (c.arrange) {
            c.arrange();
        }
        app.ClearLog();
        // A failure of one image gives -1 but does not stop the rest. When the kernel's partition
        // cannot be erased, the volume keeps the new kernel too, so that the two still agree.
        EXPECT_EQ(c.result, VEXAUbifsVolumeRestorePatch());
        UnmountVolume();
        Files volume = c.volume.empty() ? oldVolume_ : c.volume;
        if (!c.volume.empty()) {
            // The old list comes back in every case, even where an image is missing or was not
            // restored.
            volume["checksum.vexa"] = oldVolume_.at("checksum.vexa");
        }
        EXPECT_EQ(volume, vexasim::ReadTree(Volume()));
        for (const auto &[file, bytes] : c.mtd) {
            EXPECT_EQ("", MtdDiff(file, bytes)) << file;
        }
        for (const char *text : c.logged) {
            EXPECT_TRUE(app.Logged(text)) << text;
        }
    }
}

TEST_F(UbiVolumeTest, StagePatch)
{
    // NewUnverified is the state after a group update with a damaged kernel write: the volume
    // holds the new images while the kernel's partition differs from them.
    enum class After { Old, New, NewUnverified };
    // `code` and `rollback` are what the stage itself gives; `after` is the state once a requested
    // rollback has been done. Only a failed verification asks the caller for one. A failed
    // installation restores the images within the stage, so it ends with the old ones and
    // `rollback` false. `backup` tells whether saved copies remain.
    const struct {
        const char *name;
        std::function<void()> arrange;
        bool group;
        int code;
        bool rollback;
        After after;
        bool backup;
        std::vector<const char *> logged;
    } cases[] = {
        {"the images installed and verified", nullptr, false, 0, false, After::New, true, {}},
        {"one byte of an MTD copy differs",
         [] { vexasim::CorruptKernelWrites(); },
         false,
         UPDT_EXIT_VERIFY,
         true,
         After::Old,
         true,
         {"Checksum of [zImage] and MTD [/dev/mtd3] are not match.", "failed to verify images"}},
        {"a group update backs up and installs but does not verify",
         [] { vexasim::CorruptKernelWrites(); },
         true,
         0,
         false,
         After::NewUnverified,
         true,
         {}},
        {"the volume cannot be mounted",
         [] {
             // A regular file at the mount point's path keeps the folder from being made, so the
             // mount fails before anything is saved or written.
             rmdir("/tmp/bootmnt");
             Appliance::WriteFile("/tmp/bootmnt", "a file in the way\n");
         },
         false,
         UPDT_EXIT_VERIFY,
         false,
         After::Old,
         false,
         {"Fail to mount [ubi0:patch]"}},
        {"a patch without rd.bin",
         [this] {
             // The list in the new patch matches its files; only the image itself is lacking, so
             // it must be the check for required images that stops the stage.
             vexasim::BootImages images = kNew;
             images.erase("rd.bin");
             WritePatch(images);
         },
         false,
         UPDT_EXIT_PATCH_INFO,
         false,
         After::Old,
         false,
         {"Lake of rd.bin for upgrade", "Fail to initialize patch info"}},
        {"the backup fails",
         [] { Appliance::WriteFile("/volume1/vexab@ckup", "a file in the way\n"); },
         false,
         UPDT_EXIT_BACKUP,
         false,
         After::Old,
         false,
         {"failed to backup images"}},
        {"the ramdisk's partition cannot be erased",
         [] { vexasim::InjectMtdFault(4, "erase", 1, EIO); },
         false,
         UPDT_EXIT_INSTALL,
         false,
         After::Old,
         true,
         {"Fail to erase MTD [/dev/mtd4]", "failed to install images"}},
        {"a group update whose installation fails is restored too",
         [] { vexasim::InjectMtdFault(5, "write", 1, EIO); },
         true,
         UPDT_EXIT_INSTALL,
         false,
         After::Old,
         true,
         {"Fail to write [/volume1/upd@te/vendor] to MTD [/dev/mtd5]", "failed to install images"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vexasim::WriteInstalledUbiSystem(app, kOld);
        app.Run({"/bin/rm", "-rf", "/volume1/vexab@ckup"});
        WritePatch(kNew);
        // A case that damages kernel writes leaves the real tool under another folder. It has to
        // go back before the next case, which expects undamaged writes.
        if (Appliance::Exists("/usr/vexa/real/nandwrite")) {
            rename("/usr/vexa/real/nandwrite", "/usr/vexa/bin/nandwrite");
        }
        if (c.arrange) {
            c.arrange();
        }
        gRun.isGroupUpdate = c.group ? 1 : 0;
        app.ClearLog();
        // The flag starts as the opposite of what is expected, so a stage that forgot to set it
        // would fail the test.
        bool rollback = !c.rollback;
        EXPECT_EQ(c.code, gUbiPlatform.InstallBootImages(&rollback));
        EXPECT_EQ(c.rollback, rollback);
        // The volume is unmounted on every way out, whether the stage succeeded, failed or never
        // mounted it.
        EXPECT_FALSE(Mounted());
        if (c.code == 0) {
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // text begins with this.
            EXPECT_EQ(0u, Appliance::ReadFile("/tmp/update.progress").rfind("P:100:", 0));
            // A failed staging would still roll the images back: the record
            // stays until the run says none can follow.
            EXPECT_TRUE(Appliance::Exists("/volume1/vexab@ckup/run.record"));
            gUbiPlatform.RemoveRunRecord();
        }
        if (rollback) {
            if (Appliance::Exists("/usr/vexa/real/nandwrite")) {
                rename("/usr/vexa/real/nandwrite", "/usr/vexa/bin/nandwrite");
            }
            // The stage has already unmounted the volume, so the rollback must mount and unmount
            // it by itself.
            gUbiPlatform.RollBack();
            EXPECT_FALSE(Mounted());
        }
        struct stat st;
        // Only the regular file one case put there is removed; a mount point that is a folder
        // stays. lstat looks at the entry itself and would not follow a link.
        if (lstat("/tmp/bootmnt", &st) == 0 && S_ISREG(st.st_mode)) {
            unlink("/tmp/bootmnt");
        }
        const Files volume = vexasim::ReadTree(Volume());
        if (c.after == After::Old) {
            EXPECT_EQ(oldVolume_, volume);
            for (const char *file : {"zImage", "rd.bin", "vendor"}) {
                EXPECT_EQ("", MtdDiff(file, kOld.at(file))) << file;
            }
        } else {
            EXPECT_EQ(VolumeWith(kNew), volume);
            for (const char *file : {"rd.bin", "vendor"}) {
                EXPECT_EQ("", MtdDiff(file, kNew.at(file))) << file;
            }
            // In the group case the partition must differ. That proves the damage really happened
            // and the stage passed without looking.
            EXPECT_EQ(c.after == After::New, MtdDiff("zImage", kNew.at("zImage")).empty());
        }
        if (c.backup) {
            Files saved = oldVolume_;
            // The tree has to match exactly, so this also shows that no run.record is left,
            // whether the run ended by success, restore or rollback.
            EXPECT_EQ(saved, vexasim::ReadTree("/volume1/vexab@ckup"));
        } else {
            EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup/zImage"));
        }
        for (const char *text : c.logged) {
            EXPECT_TRUE(app.Logged(text)) << text;
        }
    }
    // gRun outlives the test and the last case has set the flag.
    gRun.isGroupUpdate = 0;
}

} // namespace

namespace {

// The program is started from inside the patch folder that WriteSamplePatch fills.
constexpr const char *kProgram = "/volume1/upd@te/updater";

// The program itself on a UBI appliance: the platform comes from
// "support_ubifs_volume" of the platform defaults.
class UbiUpdateTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        vexasim::WriteInstalledUbiSystem(app, kOld);
        // The tree is read before the program runs and is what a rollback or the saved copies are
        // compared with.
        oldVolume_ = vexasim::ReadTree(Volume());
        vexasim::SamplePatchSpec spec;
        spec.images = kNew;
        // The returned bytes are the archive that a successful run has to stage on the volume.
        tar_ = vexasim::WriteSamplePatch(app, kPatchDir, spec);
        app.ClearLog();
    }

    static std::string Progress() { return Appliance::ReadFile("/tmp/update.progress"); }
    static bool Mounted(const std::string &dir)
    {
        return Appliance::ReadFile("/proc/mounts").find(" " + dir + " ") != std::string::npos;
    }
    static bool MtdHolds(const std::string &file, const std::string &image)
    {
        return vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(image);
    }

    Files oldVolume_;
    std::string tar_;
};

TEST_F(UbiUpdateTest, TheProgramUpdatesTheAppliance)
{
    const vexasim::RunResult run = app.Run({kProgram});
    ASSERT_EQ(0, run.status) << run.out << run.err;
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
    EXPECT_EQ(VolumeWith(kNew), vexasim::ReadTree(Volume()));
    for (const char *file : {"zImage", "rd.bin", "vendor"}) {
        EXPECT_TRUE(MtdHolds(file, kNew.at(file))) << file;
    }
    // The saved copies stay after a success, but the tree equals the old volume exactly, so the
    // run's record is gone.
    EXPECT_EQ(oldVolume_, vexasim::ReadTree("/volume1/vexab@ckup"));
    EXPECT_EQ(tar_, Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
    EXPECT_FALSE(Mounted("/tmp/bootmnt"));
    // Backup, installation and verification share one mount: there is a single pair of calls, in
    // this order.
    EXPECT_EQ((std::vector<std::string>{"mount -t ubifs ubi0:patch /tmp/bootmnt", "umount -f /tmp/bootmnt"}),
              vexasim::UbiMountCalls());
    // The system-migration copy is not made on this platform.
    EXPECT_FALSE(Appliance::Exists("/tmpRoot/.vexa/patch"));
}

TEST_F(UbiUpdateTest, AnMtdCopyDifferingInOneByteIsRolledBack)
{
    // An archive from an earlier run must not survive a failed one, or it would be taken for this
    // run's result.
    Appliance::WriteFile("/volume1/VexaUpgrade.tar.gz", "staged by an earlier run\n");
    // The program rolls back within the same run, and nothing in this test puts the tool back
    // first. The kernel's partition must hold the old image all the same.
    vexasim::CorruptKernelWrites();
    const vexasim::RunResult run = app.Run({kProgram});
    EXPECT_EQ(UPDT_EXIT_VERIFY, run.status) << run.out << run.err;
    EXPECT_EQ(0u, Progress().rfind("P:-21:", 0)) << Progress();
    EXPECT_TRUE(app.Logged("Checksum of [zImage] and MTD [/dev/mtd3] are not match."));
    EXPECT_TRUE(app.Logged("failed to verify images"));
    EXPECT_EQ(oldVolume_, vexasim::ReadTree(Volume()));
    for (const char *file : {"zImage", "rd.bin", "vendor"}) {
        EXPECT_TRUE(MtdHolds(file, kOld.at(file))) << file;
    }
    EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar.gz"));
    EXPECT_FALSE(Mounted("/tmp/bootmnt"));
    // The second pair belongs to the rollback, which mounts the volume anew after the failed stage
    // has let it go.
    EXPECT_EQ((std::vector<std::string>{"mount -t ubifs ubi0:patch /tmp/bootmnt", "umount -f /tmp/bootmnt",
                                        "mount -t ubifs ubi0:patch /tmp/bootmnt", "umount -f /tmp/bootmnt"}),
              vexasim::UbiMountCalls());
}

// As on x86: copies of an earlier release in "vexab@ckup" (with or without
// the record of the run on another build that saved them), a volume whose
// images do not match its list, and an installation that fails: the volume
// and the MTD partitions end as this run found them.
TEST_F(UbiUpdateTest, AFailedInstallPutsBackTheVolumeAndPartitionsAsThisRunFoundThem)
{
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "with the record of the earlier run" : "without a record");
        vexasim::WriteInstalledUbiSystem(app, kOld);
        const std::string saved = "/volume1/vexab@ckup";
        app.Run({"/bin/rm", "-rf", saved});
        // The earlier release's list is kept to be put on the volume below. The images there stay
        // as they are, so the volume no longer matches its own list.
        const std::string earlierList = vexasim::WriteEarlierReleaseCopies(saved).at("checksum.vexa");
        if (record) {
            // This record names 25426 and 24922, while the one for this very update in the next
            // test names 25556 and 25426. It must not make the run take the old copies for its
            // own.
            vexasim::WriteRunRecord(saved, "25426", "24922", {"zImage", "rd.bin", "vendor"},
                                    {"zImage", "rd.bin", "vendor", "checksum.vexa"});
        }
        Appliance::WriteFile(Volume() + "/checksum.vexa", earlierList);
        // Taken after the list was exchanged: the expected result is the mismatched volume this
        // run found, not oldVolume_.
        const Files before = vexasim::ReadTree(Volume());
        // The fault is set for one erase only. The restore has to erase the same partition again,
        // and that must work.
        vexasim::InjectMtdFault(4, "erase", 1, EIO);

        const vexasim::RunResult run = app.Run({kProgram});
        EXPECT_EQ(UPDT_EXIT_INSTALL, run.status) << run.out << run.err;
        EXPECT_EQ(before, vexasim::ReadTree(Volume()));
        for (const char *file : {"zImage", "rd.bin", "vendor"}) {
            EXPECT_TRUE(MtdHolds(file, kOld.at(file))) << file;
        }
        EXPECT_FALSE(Appliance::Exists(saved + "/run.record")) << "the restore ended the run";
    }
}

// A whole record of this very update that lists a copy of the kernel only,
// in a folder that also holds an earlier release's ramdisk and vendor data
// (copies it does not list): it is no record of this run's plan, and the
// volume is saved anew, so that a failed installation puts back what this
// run found and nothing the record never vouched for.
TEST_F(UbiUpdateTest, CopiesTheRecordDoesNotListAreNeverRestored)
{
    vexasim::WriteInstalledUbiSystem(app, kOld);
    const std::string saved = "/volume1/vexab@ckup";
    app.Run({"/bin/rm", "-rf", saved});
    vexasim::WriteEarlierReleaseCopies(saved);
    // The kernel's copy is the right one and is listed; the other two in the folder are from
    // another release. Accepting the record would leave them either unrestored or restored with
    // the wrong bytes.
    Appliance::WriteFile(saved + "/zImage", kOld.at("zImage"));
    vexasim::WriteRunRecord(saved, "25556", "25426", {"zImage", "rd.bin", "vendor"}, {"zImage"});
    const Files before = vexasim::ReadTree(Volume());
    vexasim::InjectMtdFault(4, "erase", 1, EIO);

    const vexasim::RunResult run = app.Run({kProgram});
    EXPECT_EQ(UPDT_EXIT_INSTALL, run.status) << run.out << run.err;
    // The message shows that the record was rejected, and not that the right images came back by
    // chance.
    EXPECT_TRUE(app.Logged("is set aside"));
    EXPECT_EQ(before, vexasim::ReadTree(Volume()));
    for (const char *file : {"zImage", "rd.bin", "vendor"}) {
        EXPECT_TRUE(MtdHolds(file, kOld.at(file))) << file;
    }
}

// A repair run whose installed VERSION has no build number cannot update
// the configuration: it ends in stage C with the failure, without the
// completion, once the images are in place and the dumps removed.
TEST_F(UbiUpdateTest, ARepairRunWithoutTheInstalledBuildIsNotCompleted)
{
    // The file is there and has the other version lines, so it is the missing build number that
    // fails and not the reading.
    Appliance::WriteFile("/etc.defaults/VERSION", "majorversion=\"6\"\nminorversion=\"2\"\n");
    // This folder stands for the dumps, which the run has to remove although it ends in failure.
    Appliance::MakeDirs(std::string(kPatchDir) + "/b@ckup");
    const vexasim::RunResult run = app.Run({kProgram, "-r", "/volume1"});
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, run.status) << run.out << run.err;
    // The images are already installed at this point and stay: a failure in stage C does not roll
    // them back.
    EXPECT_EQ(0u, Progress().rfind("C:1:", 0)) << Progress();
    EXPECT_EQ(VolumeWith(kNew), vexasim::ReadTree(Volume()));
    const std::string log = Appliance::ReadFile("/var/log/vexaupdate.log");
    // The completion text is looked for in both the update log and the system log, since either
    // one would claim a finished update.
    EXPECT_EQ(std::string::npos, log.find("Congratulation!!")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to accomplish the update! (errno = -1)")) << log;
    EXPECT_FALSE(app.Logged("Congratulation!!"));
    EXPECT_TRUE(app.Logged("failed to get buildnumber from /etc.defaults/VERSION"));
    EXPECT_FALSE(Appliance::Exists(std::string(kPatchDir) + "/b@ckup"));
}

TEST_F(UbiUpdateTest, DiskCheckReadsTheRootVolume)
{
    // The patch has build 25556. An older or equal installed build passes, as does a root volume
    // without a version; only the newer 25600 is refused, with status 10.
    const struct {
        const char *name;
        int installedBuild; // 0: no VERSION on the volume
        int status;
    } cases[] = {
        {"no installed version", 0, 0},
        {"an older installed build", 25426, 0},
        {"the same build", 25556, 0},
        {"a newer installed build", 25600, 10},
    };
    rmdir("/initrd");
    const std::string root = vexasim::UbiVolumeDir("ubi0:rootfs");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the version the case before wrote, so that the state of the root volume comes
        // from this case alone.
        app.Run({"/bin/rm", "-rf", root + "/etc.defaults"});
        if (c.installedBuild) {
            // Only the build number is changed from the default release, so nothing else can
            // decide the result.
            vexasim::X86Release installed;
            installed.build = c.installedBuild;
            Appliance::MakeDirs(root + "/etc.defaults");
            Appliance::WriteFile(root + "/etc.defaults/VERSION", vexasim::PatchVersionText(installed, 1, 1));
            Appliance::WriteFile(root + "/etc.defaults/vexainfo.conf", "unique=\"" + installed.unique + "\"\n");
        }
        // The record of mount calls is emptied, so that the comparison below sees this case's
        // calls alone.
        Appliance::WriteFile("/.vexasim/ubi/calls", "");
        const vexasim::RunResult run = app.Run({kProgram, "-d", kPatchDir});
        EXPECT_EQ(c.status, run.status) << run.out << run.err;
        // The check mounts the root volume, not the patch volume, and unmounts it again for a
        // refused build as well.
        EXPECT_EQ((std::vector<std::string>{"mount -t ubifs ubi0:rootfs /tmpRoot", "umount -f /tmpRoot"}),
                  vexasim::UbiMountCalls());
        EXPECT_FALSE(Mounted("/tmpRoot"));
    }
}

} // namespace
