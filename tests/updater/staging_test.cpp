// Staging of the payload on the target volume and the system-migration
// copy onto the installed root.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "run/run_int.h"
#include "staging/staging_int.h"
#include "updt/staging.h"
#include "updt/updater.h"
#include "vlibc/pause.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

constexpr const char *kPatch = vexasim::kSamplePatchDir;

std::vector<std::string> gProgress; // the progress record at each pause
// Runs after the record of the current pause is stored, so gProgress.back() is the newest one. It
// is a plain function pointer, which limits tests to lambdas without captures.
void (*gOnPause)() = nullptr;

// Stands in for the real pause and ignores the requested time. The short sleep still gives a child
// process the chance to get on with its work between two records.
void RecordPause(std::chrono::microseconds)
{
    gProgress.push_back(Appliance::ReadFile("/tmp/update.progress"));
    if (gOnPause) {
        gOnPause();
    }
    usleep(20000);
}

// Each test gets an installed system, a small volume of its own and a recording pause hook. The
// run state, the progress list and the hook are globals, so SetUp puts them back to a known state
// before every test.
class StagingTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        vexasim::WriteInstalledX86System(app);
        // The limit of 32768 KB keeps the room on the volume small and predictable, whatever the
        // host has free.
        MountTmpfs("/volume1", "size=32m");
        RunStateReset();
        std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", kPatch);
        gProgress.clear();
        gOnPause = nullptr;
        vlibc::PauseHookSet(&RecordPause);
    }
    // The hook goes first, so nothing records after the test. The working directory may still be
    // the patch directory on the volume, so it is left before unmounting. Mounts are undone newest
    // first, which takes an inner mount away before the one holding it, and MNT_DETACH detaches
    // even a busy one.
    void TearDown() override
    {
        vlibc::PauseHookSet(nullptr);
        chdir("/");
        for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
            umount2(it->c_str(), MNT_DETACH);
        }
    }

    // A failed assertion here ends only this helper, not the test that called it. The directory is
    // remembered after the mount succeeded, so TearDown unmounts nothing that was never mounted.
    void MountTmpfs(const std::string &dir, const std::string &opts)
    {
        Appliance::MakeDirs(dir);
        ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str())) << dir << ": " << std::strerror(errno);
        mounted_.push_back(dir);
    }

    // The sample patch unpacked and entered; returns the unpacked archive.
    std::string Patch(const vexasim::SamplePatchSpec &spec = {})
    {
        const std::string tar = vexasim::WriteSamplePatch(app, kPatch, spec);
        // An ASSERT cannot be used in a function that returns a value, hence EXPECT. Tests that
        // run several cases have to change back to "/" before they delete this directory.
        EXPECT_EQ(0, chdir(kPatch));
        return tar;
    }

    // All sizes are in KB. With the defaults, Sizes(100) asks for 100 + 100 + 10 + 10 = 220 KB,
    // and with the reserve of 10240 for 10460 KB, which the 32 MB volume can hold; tests that want
    // extraction without forcing it rely on this.
    static UPDT_PATCH_VERSION Sizes(long long extract, long long packages = 100, long long indexdb = 10,
                                    long long hdpack = 10)
    {
        UPDT_PATCH_VERSION patch;
        std::memset(&patch, 0, sizeof(patch));
        patch.extractsize = extract;
        patch.packageextractsize = packages;
        patch.indexdbextractsize = indexdb;
        patch.vexahdpackimgextractsize = hdpack;
        return patch;
    }

    // Counts the blocks open to unprivileged users, f_bavail, and widens before multiplying so the
    // product cannot overflow 32 bits: 8192 blocks of 4096 bytes give 32768 KB. Returns -1 if
    // statfs fails.
    static long long FreeKb(const char *dir)
    {
        struct statfs fs;
        return statfs(dir, &fs) == 0 ? static_cast<long long>(fs.f_bsize) * static_cast<long long>(fs.f_bavail) / 1024
                                     : -1;
    }

    std::vector<std::string> mounted_;
};

TEST_F(StagingTest, RoomDecidesBetweenExtractingAndMoving)
{
    // A spareKb of 0 makes the need equal to the free space, which still extracts; -1 makes it one
    // KB larger, which moves the archive instead. With isExtract set, even 100000 KB too few do
    // not stop the extraction. Without sizes the need is unknown and the archive is moved.
    struct Case {
        const char *name;
        long long spareKb; // free space minus (sum + 10240); nullopt-like 1 << 40: no sizes at all
        bool forceExtract;
        bool noSizes;
        bool extracted;
        const char *logged;
    } cases[] = {
        {"exactly the room needed", 0, false, false, true, "Decompress hda1.tgz to VexaUpgrade.tar"},
        {"one KB short", -1, false, false, false, "Require "},
        {"short, but -x", -100000, true, false, true, "Decompress hda1.tgz to VexaUpgrade.tar"},
        {"no sizes in the patch", 0, false, true, false, "Bad parameters 0"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        // The previous case ended inside the patch directory, which the next command deletes along
        // with the rest of the volume.
        ASSERT_EQ(0, chdir("/"));
        // Staging clears what an earlier case staged before it judges the
        // room, so the room is measured without it.
        app.Run({"/bin/sh", "-c", "rm -rf /volume1/*"});
        // The patch lies on the same volume and takes room there, so it has to be written before
        // the free space is measured.
        const std::string tar = Patch();
        // Kept now because a move takes the file out of the patch directory.
        const std::string archive = Appliance::ReadFile(std::string(kPatch) + "/hda1.tgz");
        gRun.isExtract = c.forceExtract ? 1 : 0;
        // The rule is judged before anything is written.
        const long long others = 100 + 10 + 10;
        // Solves the room rule for the extracted size, so that the total need comes out at the
        // free space less spareKb.
        const long long extract = FreeKb("/volume1") - UPDT_STAGING_RESERVE_KB - others - c.spareKb;
        const UPDT_PATCH_VERSION patch = c.noSizes ? Sizes(0, 0, 0, 0) : Sizes(extract);

        // Moving instead of extracting is a normal outcome, so both give 0.
        ASSERT_EQ(0, StagePayload(&patch)) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        if (c.extracted) {
            EXPECT_EQ(tar, Appliance::ReadFile("/volume1/VexaUpgrade.tar")) << c.name;
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar.gz")) << c.name;
        } else {
            EXPECT_TRUE(app.Logged("Move hda1.tgz to VexaUpgrade.tar.gz")) << c.name;
            EXPECT_EQ(archive, Appliance::ReadFile("/volume1/VexaUpgrade.tar.gz")) << c.name;
            EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/hda1.tgz")) << c.name;
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar")) << c.name;
        }
        // Staging ends at 70 on either way, also when nothing was extracted and no growing file
        // could be measured.
        EXPECT_EQ("C:70:      ", Appliance::ReadFile("/tmp/update.progress")) << c.name;
    }
}

TEST_F(StagingTest, TheOtherArchivesAreMovedWhenPresent)
{
    struct Case {
        const char *name;
        bool packages;
        bool indexdb;
        bool hdpack;
    } cases[] = {
        {"all three", true, true, true},
        {"no packages", false, true, true},
        {"none", false, false, false},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        ASSERT_EQ(0, chdir("/"));
        // Removes the patch and the three optional payloads, as a file left by the case before
        // would pass for one staged by this case.
        app.Run({"/bin/rm", "-rf", "/volume1/upd@te", "/volume1/VexaUpgradePackages", "/volume1/VexaUpgradeIndexdb.tgz",
                 "/volume1/VexaUpgradeVexahdpackImg.tgz"});
        vexasim::SamplePatchSpec spec;
        spec.packages = c.packages;
        spec.indexdb = c.indexdb;
        spec.hdpack = c.hdpack;
        Patch(spec);
        const UPDT_PATCH_VERSION patch = Sizes(100);
        ASSERT_EQ(0, StagePayload(&patch)) << c.name;
        EXPECT_EQ(c.packages, Appliance::Exists("/volume1/VexaUpgradePackages/photo.vpk")) << c.name;
        EXPECT_EQ(c.indexdb, Appliance::Exists("/volume1/VexaUpgradeIndexdb.tgz")) << c.name;
        EXPECT_EQ(c.hdpack, Appliance::Exists("/volume1/VexaUpgradeVexahdpackImg.tgz")) << c.name;
        // The folder is moved, not copied, so it is gone from the patch directory after staging.
        EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/packages")) << c.name;
        // An archive the patch does not carry is skipped without a failure in the log.
        EXPECT_FALSE(app.Logged(" fail.")) << c.name;
    }
}

// What an earlier, unfinished run left under the staged names never
// stays beside or around this patch's payload: the next boot finds exactly
// what this patch stages.
TEST_F(StagingTest, WhatAnEarlierRunLeftIsClearedBeforeStaging)
{
    using Files = std::map<std::string, std::string>;
    const Files newPackages = {{"photo.vpk", "a package\n"}};
    struct Case {
        const char *name;
        // Keys are paths relative to the volume, the same form ReadTree gives back, so both maps
        // can be compared directly.
        Files left;           // on the volume before the run
        bool packages = true; // the patch carries a packages folder
    } cases[] = {
        {.name = "an earlier packages folder", .left = {{"VexaUpgradePackages/old.spk", "an old package\n"}}},
        {.name = "the archive moved by an earlier run, this one extracts",
         .left = {{"VexaUpgrade.tar.gz", "an old archive\n"}}},
        {.name = "a part of an extraction and of the other archives",
         .left = {{"VexaUpgrade.tar", "part of an old"},
                  {"VexaUpgradeIndexdb.tgz", "part of an old index"},
                  {"VexaUpgradeVexahdpackImg.tgz", "part of an old pack"}}},
        {.name = "a patch without packages over an earlier packages folder",
         .left = {{"VexaUpgradePackages/old.spk", "an old package\n"}},
         .packages = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, chdir("/"));
        app.Run({"/bin/sh", "-c", "rm -rf /volume1/*"});
        // The leftovers are written before the patch, as they would be found by a new run.
        for (const auto &[file, bytes] : c.left) {
            Appliance::WriteFile("/volume1/" + file, bytes);
        }
        vexasim::SamplePatchSpec spec;
        spec.packages = c.packages;
        const std::string tar = Patch(spec);
        // Small enough for the volume, so each case extracts and the archive has to appear as
        // VexaUpgrade.tar.
        const UPDT_PATCH_VERSION patch = Sizes(100);
        ASSERT_EQ(0, StagePayload(&patch));
        Files expected = {{"VexaUpgrade.tar", tar},
                          {"VexaUpgradeIndexdb.tgz", "the index database\n"},
                          {"VexaUpgradeVexahdpackImg.tgz", "the hard-disk pack\n"}};
        if (c.packages) {
            expected["VexaUpgradePackages/photo.vpk"] = "a package\n";
        }
        Files staged = vexasim::ReadTree("/volume1");
        // The patch directory itself lies on the volume and is not part of the payload. rfind with
        // position 0 matches only at the start of the path.
        std::erase_if(staged, [](const auto &entry) { return entry.first.rfind("upd@te/", 0) == 0; });
        // Comparing the whole tree catches a leftover under any name as well as a missing or mixed
        // file.
        EXPECT_EQ(expected, staged);
    }
}

// A run stopped in the middle of its staging moved some of the patch out of
// the update directory; started again, the run stages the whole payload,
// in the form it chooses now. What a stopped run of another patch left is
// not taken for this patch's.
TEST_F(StagingTest, ARunStoppedDuringItsStagingIsStagedWholeByTheNext)
{
    // In the first case the recorded marker matches, so the archives already moved are taken up
    // again. In the second it differs: what lies on the volume is discarded, and only the index
    // database, still in the update directory, is staged.
    struct Case {
        const char *name;
        const char *marker; // what the stopped run recorded; nullptr: the patch's VERSION
        bool restaged;      // the moved payload is this patch's
    } cases[] = {
        {.name = "this patch's run", .marker = nullptr, .restaged = true},
        {.name = "another patch's run", .marker = "buildnumber=\"25000\"\n", .restaged = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, chdir("/"));
        app.Run({"/bin/sh", "-c", "rm -rf /volume1/*"});
        const std::string tar = Patch();
        const std::string archive = Appliance::ReadFile(std::string(kPatch) + "/hda1.tgz");
        // The first run moved the archive (no sizes: it could not tell the
        // room) and everything else, then stopped before the index
        // database left the update directory.
        UPDT_PATCH_VERSION patch = Sizes(0, 0, 0, 0);
        ASSERT_EQ(0, StagePayload(&patch));
        ASSERT_EQ(archive, Appliance::ReadFile("/volume1/VexaUpgrade.tar.gz"));
        // Puts one archive back to imitate the stop. A rename is enough because both paths are on
        // the same mounted volume.
        ASSERT_EQ(0, rename("/volume1/VexaUpgradeIndexdb.tgz", (std::string(kPatch) + "/indexdb.tgz").c_str()));
        // Without a marker here, the one written by the first run stays in place.
        if (c.marker) {
            Appliance::WriteFile(std::string(kPatch) + "/.staging", c.marker);
        }

        // The second run extracts.
        gRun.isExtract = 1;
        patch = Sizes(100);
        ASSERT_EQ(0, StagePayload(&patch));
        // The next case's first run has to move the archive; with the flag still set it would
        // extract and the check for VexaUpgrade.tar.gz would fail.
        gRun.isExtract = 0;
        EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar.gz"));
        EXPECT_EQ("the index database\n", Appliance::ReadFile("/volume1/VexaUpgradeIndexdb.tgz"));
        if (c.restaged) {
            EXPECT_EQ(tar, Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
            EXPECT_EQ((std::map<std::string, std::string>{{"photo.vpk", "a package\n"}}),
                      vexasim::ReadTree("/volume1/VexaUpgradePackages"));
            EXPECT_EQ("the hard-disk pack\n", Appliance::ReadFile("/volume1/VexaUpgradeVexahdpackImg.tgz"));
        } else {
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgradePackages"));
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgradeVexahdpackImg.tgz"));
        }
    }
}

TEST_F(StagingTest, ExtractionReportsTheGrowingFileOnceAPause)
{
    Patch();
    // A decompressor that writes half of the archive, then waits until the
    // test has seen the half reported.
    Appliance::InstallScript("/usr/bin/xz", "head -c 51200 /dev/zero\n"
                                            "while [ ! -e /tmp/go ]; do sleep 0.02; done\n"
                                            "head -c 51200 /dev/zero\n");
    // Creating /tmp/go lets the script finish. The limit of 500 records, about ten seconds at 20
    // ms each, releases it even if 35 is never reported, so the test fails at sawHalf instead of
    // hanging.
    gOnPause = [] {
        if (gProgress.back().rfind("C:35:", 0) == 0 || gProgress.size() > 500) {
            Appliance::WriteFile("/tmp/go", "");
        }
    };
    gRun.isExtract = 1;
    const UPDT_PATCH_VERSION patch = Sizes(100);
    ASSERT_EQ(0, StagePayload(&patch));
    ASSERT_FALSE(gProgress.empty());
    int last = -1;
    bool sawHalf = false;
    for (const std::string &record : gProgress) {
        int value = -1;
        ASSERT_EQ(1, std::sscanf(record.c_str(), "C:%d:", &value)) << record;
        // Equal values may repeat while the file does not grow, but the number must not go back.
        EXPECT_LE(last, value) << record;
        last = value;
        sawHalf = sawHalf || value == 35;
    }
    EXPECT_TRUE(sawHalf);
    EXPECT_EQ(std::string(102400, '\0'), Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
}

TEST_F(StagingTest, AFailedSystemArchiveRemovesWhatWasStaged)
{
    // The first two cases break the extraction, one by killing the process that started the script
    // and one by a plain error status. The third has no directory to move to. All must end with
    // the same exit code and the same closing message.
    struct Case {
        const char *name;
        const char *xz; // the decompressor's body; nullptr: the real one
        const char *volume;
        bool extract;
        const char *logged;
    } cases[] = {
        {"the decompressor's child killed", "kill -9 $PPID\n", "/volume1", true,
         "Fail to move/extract hda1 and packages!!"},
        {"the decompressor fails", "echo broken >&2\nexit 1\n", "/volume1", true, "UPDTExecute(/usr/bin/xz -cd "},
        {"the move fails", nullptr, "/volume1/missing", false, "UPDTExecute(/bin/mv -f "},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        ASSERT_EQ(0, chdir("/"));
        app.Run({"/bin/rm", "-rf", "/volume1/upd@te"});
        // An earlier case may have put its script here, so the link to the real program is made
        // anew before the sample is written.
        unlink("/usr/bin/xz");
        ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/xz", "/usr/bin/xz"));
        Patch();
        // Staging must clear this leftover even though it fails later.
        Appliance::WriteFile("/volume1/VexaUpgradeIndexdb.tgz", "left by an earlier run\n");
        if (c.xz) {
            // The link is removed first so that the script takes its place and is not written
            // through it to the real program.
            unlink("/usr/bin/xz");
            Appliance::InstallScript("/usr/bin/xz", c.xz);
        }
        std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "%s", c.volume);
        gRun.isExtract = c.extract ? 1 : 0;
        const UPDT_PATCH_VERSION patch = Sizes(100);
        EXPECT_EQ(UPDT_EXIT_STAGING, StagePayload(&patch)) << c.name;
        EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        EXPECT_TRUE(app.Logged("Fail to move/extract hda1 and packages!!")) << c.name;
        EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar")) << c.name;
        // The third case stages to another directory, so the leftover directly on the volume is
        // outside what it clears.
        if (std::string(c.volume) == "/volume1") {
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgradeIndexdb.tgz")) << c.name;
        }
        // The system archive is staged first, and its failure ends the run before the others are
        // moved, so the patch still has its index database.
        EXPECT_TRUE(Appliance::Exists(std::string(kPatch) + "/indexdb.tgz")) << c.name;
    }
}

// Replaces the mount and umount programs with fakes that record their calls. /tmpRoot then stays
// an ordinary directory whose content can be read after the code has "unmounted" it. The fixture's
// own mounts use the system calls and are not affected.
class MigrationCopyTest : public StagingTest {
protected:
    void SetUp() override
    {
        StagingTest::SetUp();
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        Patch();
    }
};

TEST_F(MigrationCopyTest, CopiesTheFourFilesOntoTheInstalledRoot)
{
    Appliance::MakeDirs("/tmpRoot/.vexa/patch");
    // A file that is not among the four copied, so the exact list of names below shows that the
    // old folder was emptied.
    Appliance::WriteFile("/tmpRoot/.vexa/patch/zImage.older", "from an earlier release\n");
    SystemMigrationCopy();
    const auto copied = vexasim::ReadTree("/tmpRoot/.vexa/patch");
    std::vector<std::string> names;
    for (const auto &[name, bytes] : copied) {
        names.push_back(name);
        EXPECT_EQ(Appliance::ReadFile(std::string(kPatch) + "/" + name), bytes) << name;
    }
    // The names are in byte order, which puts the capitals of VERSION first.
    EXPECT_EQ((std::vector<std::string>{"VERSION", "rd.bin", "updater", "zImage"}), names);
    EXPECT_TRUE(app.Logged("successfully backup image for System Migration in path (/tmpRoot/.vexa/patch)."));
    const auto umounts = app.Calls("/bin/umount");
    ASSERT_EQ(1u, umounts.size());
    EXPECT_EQ((std::vector<std::string>{"-f", "/tmpRoot"}), umounts[0].args);
}

TEST_F(MigrationCopyTest, ARootWithoutRoomIsLeftAlone)
{
    // The fake mount leaves this tmpfs in place, so the copy sees a root of only 256 KB.
    MountTmpfs("/tmpRoot", "size=256k");
    Appliance::MakeDirs("/tmpRoot/.vexa/patch");
    Appliance::WriteFile("/tmpRoot/.vexa/patch/zImage", "the installed copy\n");
    SystemMigrationCopy();
    EXPECT_TRUE(app.Logged("not enough space."));
    EXPECT_TRUE(app.Logged("not enough space for backup vexa image."));
    // The room has to be checked before the old copy is removed; in the other order a full root
    // would lose the copy it had.
    EXPECT_EQ("the installed copy\n", Appliance::ReadFile("/tmpRoot/.vexa/patch/zImage"));
    EXPECT_EQ(1u, app.Calls("/bin/umount").size());
}

TEST_F(MigrationCopyTest, ARootThatCannotBeMountedIsReportedAndUnmounted)
{
    vexasim::FakeSpec failing;
    failing.responses = {{32, "", "mount: wrong fs type\n"}};
    // Takes the place of the succeeding fake from SetUp.
    app.InstallFake("/bin/mount", failing);
    SystemMigrationCopy();
    EXPECT_TRUE(app.Logged("fail to mount root partition at /tmpRoot"));
    // Nothing may be written under the mount point when no root is mounted there.
    EXPECT_FALSE(Appliance::Exists("/tmpRoot/.vexa/patch"));
    // The unmount is attempted once even after a failed mount.
    EXPECT_EQ(1u, app.Calls("/bin/umount").size());
}

} // namespace
