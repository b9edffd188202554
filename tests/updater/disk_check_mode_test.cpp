// `updater -d DIR`: the patch in DIR checked against the system installed on
// the disk, run as the real program in the appliance.
#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "updt/updater.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

constexpr const char *kUpdater = "/usr/vexa/bin/updater";
constexpr const char *kPatchDir = "/volume1/patch";

// Release 6.2.4 at build 25426, older than the patch's 25556, so the patch is acceptable unless a
// test changes something else.
const std::string kDiskVersion = "majorversion=\"6\"\nminorversion=\"2\"\nbuildphase=\"4\"\nbuildnumber=\"25426\"\n";
// The unique line must stay first: the "patch without model" case makes its file by cutting
// everything up to the first newline.
const std::string kPatchVersion = "unique=\"vexa_x86_nas4\"\nmajorversion=\"6\"\nminorversion=\"2\"\n"
                                  "buildphase=\"4\"\nbuildnumber=\"25556\"\nextractsize=\"300000\"\n"
                                  "packageextractsize=\"1000\"\nindexdbextractsize=\"10\"\n"
                                  "vexahdpackimgextractsize=\"10\"\n";

class DiskCheckModeTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::InstallUpdater(kUpdater);
        // With a fake mount nothing covers /tmpRoot, so the files WriteDisk puts there play the
        // installed system.
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        Appliance::MakeDirs(kPatchDir);
    }

    // The disk's model comes from vexainfo.conf and equals the patch's unique value, so the model
    // does not get in the way of the version checks.
    static void WriteDisk(const std::string &version)
    {
        Appliance::MakeDirs("/tmpRoot/etc.defaults");
        Appliance::WriteFile("/tmpRoot/etc.defaults/vexainfo.conf", "unique=\"vexa_x86_nas4\"\n");
        Appliance::WriteFile("/tmpRoot/etc.defaults/VERSION", version);
    }

    // The program hands the result of the analysis on as its exit status, so tests compare it with
    // the UPDT_ANALYSIS_ values directly.
    int RunCheck(const std::string &dir = kPatchDir) const { return app.Run({kUpdater, "-d", dir}).status; }

    // Arguments of each recorded call to one program, in call order and without the program's own
    // name.
    std::vector<std::vector<std::string>> Args(const std::string &path) const
    {
        std::vector<std::vector<std::string>> args;
        for (const vexasim::FakeCall &call : app.Calls(path)) {
            args.push_back(call.args);
        }
        return args;
    }
};

TEST_F(DiskCheckModeTest, RefusedWhenNotANetworkInstall)
{
    // The presence of /initrd alone makes this run count as no network install. Disk and patch are
    // both valid, so nothing else can explain the refusal.
    Appliance::WriteFile("/initrd", "");
    WriteDisk(kDiskVersion);
    Appliance::WriteFile(std::string(kPatchDir) + "/VERSION", kPatchVersion);
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunCheck());
    EXPECT_TRUE(app.Logged("Bad parameters: is network install: 0"));
    // The refusal must come before the disk is touched, so not even a mount is recorded.
    EXPECT_TRUE(app.Calls().empty());
}

TEST_F(DiskCheckModeTest, DiskWithoutReadableVersionPasses)
{
    Appliance::WriteFile(std::string(kPatchDir) + "/VERSION", kPatchVersion);
    // WriteDisk was not called, so there is no installed version to compare with, and the check
    // passes. The root is still mounted and unmounted around the attempt.
    EXPECT_EQ(0, RunCheck());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"/dev/sda1", "/tmpRoot"}}), Args("/bin/mount"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"-f", "/tmpRoot"}}), Args("/bin/umount"));
}

TEST_F(DiskCheckModeTest, PatchAgainstTheInstalledSystem)
{
    // Only a disk newer than the patch is refused on its build: 25600 against 25556 fails, while
    // an equal 25556 passes.
    struct Case {
        const char *name;
        std::string disk;
        std::string patch; // empty: no VERSION in the patch directory
        int status;
    } cases[] = {
        {"newer build", kDiskVersion, kPatchVersion, UPDT_ANALYSIS_OK},
        {"same build", "majorversion=\"6\"\nminorversion=\"2\"\nbuildphase=\"4\"\nbuildnumber=\"25556\"\n",
         kPatchVersion, UPDT_ANALYSIS_OK},
        {"disk on a newer build", "majorversion=\"6\"\nminorversion=\"2\"\nbuildphase=\"4\"\nbuildnumber=\"25600\"\n",
         kPatchVersion, UPDT_ANALYSIS_BUILD},
        // Installed afresh from the network: no step release is required.
        {"disk on 4.2", "majorversion=\"4\"\nminorversion=\"2\"\nbuildphase=\"1\"\nbuildnumber=\"3211\"\n",
         kPatchVersion, UPDT_ANALYSIS_OK},
        {"disk on major 1", "majorversion=\"1\"\nminorversion=\"9\"\nbuildphase=\"1\"\nbuildnumber=\"900\"\n",
         kPatchVersion, UPDT_ANALYSIS_MAJOR},
        {"patch without VERSION", kDiskVersion, "", UPDT_ANALYSIS_PATCH_VERSION},
        {"patch without model", kDiskVersion, kPatchVersion.substr(kPatchVersion.find('\n') + 1),
         UPDT_ANALYSIS_PATCH_UNIQUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDisk(c.disk);
        const std::string versionFile = std::string(kPatchDir) + "/VERSION";
        // Removes the previous case's file, so that an empty patch really means a directory
        // without VERSION.
        unlink(versionFile.c_str());
        if (!c.patch.empty()) {
            Appliance::WriteFile(versionFile, c.patch);
        }
        // Recorded calls add up over the cases, so the count is taken before each run. One more
        // afterwards shows that refused patches also leave the root unmounted.
        const std::size_t umounts = app.Calls("/bin/umount").size();
        EXPECT_EQ(c.status, RunCheck());
        EXPECT_EQ(umounts + 1, app.Calls("/bin/umount").size());
    }
}

TEST_F(DiskCheckModeTest, UnmountableRootExits5)
{
    vexasim::FakeSpec failing;
    // Each mount exits with status 32, while disk and patch are good, so only the mount can fail
    // the check.
    failing.responses = {{32, "", "mount: wrong fs type"}};
    app.InstallFake("/bin/mount", failing);
    WriteDisk(kDiskVersion);
    Appliance::WriteFile(std::string(kPatchDir) + "/VERSION", kPatchVersion);
    EXPECT_EQ(UPDT_EXIT_MOUNT_ROOT, RunCheck());
    EXPECT_TRUE(app.Logged("fail to mount root partition at /tmpRoot"));
    // Nothing was mounted, so nothing may be unmounted.
    EXPECT_TRUE(app.Calls("/bin/umount").empty());
}

TEST_F(DiskCheckModeTest, PatchDirectoryIsTakenWholeOrRefused)
{
    // The disk is newer than the patch, so the build refusal below can only come from a VERSION
    // that was found under the full path.
    WriteDisk("majorversion=\"6\"\nminorversion=\"2\"\nbuildphase=\"4\"\nbuildnumber=\"25600\"\n");
    // Far longer than a volume name: a cut path would name another folder.
    std::string dir = "/volume1/" + std::string(246, 'p');
    // "/volume1/" has 9 characters and 246 more make 255, the longest argument the option takes.
    ASSERT_EQ(255u, dir.size());
    Appliance::MakeDirs(dir);
    Appliance::WriteFile(dir + "/VERSION", kPatchVersion);
    EXPECT_EQ(UPDT_ANALYSIS_BUILD, RunCheck(dir));

    const std::string tooLong = dir + "q";
    // At 256 bytes the argument must be refused, not shortened. Dropping the final "q" would name
    // the existing directory and give UPDT_ANALYSIS_BUILD instead.
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, RunCheck(tooLong));
    EXPECT_TRUE(app.Logged("argument of option [d] is longer than 255 bytes"));
}

TEST_F(DiskCheckModeTest, UbiPlatformMountsTheRootVolume)
{
    // The check is called inside the test process here, so no command line fills gRun. The reset
    // has to come before the fields are set, or it would wipe them.
    RunStateReset();
    PlatformChoose(0, 1);
    // Without this the check would refuse the run before mounting, as in
    // RefusedWhenNotANetworkInstall.
    gRun.isNetworkInstall = 1;
    std::snprintf(gRun.szDiskCheckDir, sizeof(gRun.szDiskCheckDir), "%s", kPatchDir);
    WriteDisk("majorversion=\"6\"\nminorversion=\"2\"\nbuildphase=\"4\"\nbuildnumber=\"25600\"\n");
    Appliance::WriteFile(std::string(kPatchDir) + "/VERSION", kPatchVersion);
    EXPECT_EQ(UPDT_ANALYSIS_BUILD, RunDiskCheck());
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"-t", "ubifs", "ubi0:rootfs", "/tmpRoot"}}), Args("/bin/mount"));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"-f", "/tmpRoot"}}), Args("/bin/umount"));

    vexasim::FakeSpec failing;
    failing.responses = {{1, "", ""}};
    // Replaces the working fake. The platform and gRun settings from above still hold for the
    // second call.
    app.InstallFake("/bin/mount", failing);
    EXPECT_EQ(UPDT_EXIT_MOUNT_ROOT, RunDiskCheck());
    EXPECT_TRUE(app.Logged("Fail to mount ubifs root on [/tmpRoot]"));
}

// The root is the platform's: the UBI volume only where the UBI switch
// chooses the UBI platform, the system partition on x86 even when the
// appliance also carries the UBI switch.
TEST_F(DiskCheckModeTest, TheRootMountedIsThatOfThePlatform)
{
    const std::vector<std::string> partition = {"/dev/sda1", "/tmpRoot"};
    const std::vector<std::string> volume = {"-t", "ubifs", "ubi0:rootfs", "/tmpRoot"};
    // usbBoot decides first: with both switches on, the partition is mounted. The volume needs
    // ubifs on and usbBoot off, and with both off the partition is used again.
    const struct {
        const char *name;
        int usbBoot, ubifs;
        std::vector<std::string> mount;
    } cases[] = {
        {.name = "UBI", .usbBoot = 0, .ubifs = 1, .mount = volume},
        {.name = "x86 with the UBI switch", .usbBoot = 1, .ubifs = 1, .mount = partition},
        {.name = "x86", .usbBoot = 1, .ubifs = 0, .mount = partition},
        {.name = "RedBoot", .usbBoot = 0, .ubifs = 0, .mount = partition},
    };
    WriteDisk(kDiskVersion);
    Appliance::WriteFile(std::string(kPatchDir) + "/VERSION", kPatchVersion);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's run state before the next platform is chosen.
        RunStateReset();
        PlatformChoose(c.usbBoot, c.ubifs);
        gRun.isNetworkInstall = 1;
        std::snprintf(gRun.szDiskCheckDir, sizeof(gRun.szDiskCheckDir), "%s", kPatchDir);
        EXPECT_EQ(UPDT_EXIT_OK, RunDiskCheck());
        // Guards the back() below, which is undefined on an empty list.
        ASSERT_FALSE(Args("/bin/mount").empty());
        // Calls pile up over the cases, so the last one belongs to the run just made.
        EXPECT_EQ(c.mount, Args("/bin/mount").back());
    }
}

} // namespace
