// A normal update killed with SIGKILL at points spread over its whole run
// (as a power cut would stop it), then started again as a person would: the
// second run must finish the update as if nothing had happened, on each
// platform. Each kill point is exact: a tool the updater starts kills it
// after doing part of its work, or a preloaded kill point stops it when it
// logs a text, begins its pause or writes a progress record (kill_point.h).
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "crash_states.h"
#include "flash_fixtures.h"
#include "kill_point.h"
#include "mtd_fixtures.h"
#include "ubi_appliance.h"
#include "updt/boot.h"
#include "x86_appliance.h"

namespace {

using vexasim::Appliance;
using Files = std::map<std::string, std::string>;

constexpr const char *kPatch = vexasim::kSamplePatchDir;
constexpr const char *kProgram = "/volume1/upd@te/updater";

// What the folder of saved copies holds before the first run, beside the
// installed images: nothing, the copies an earlier release left (without,
// or with the record of the run on another build that saved them), a
// record of this very update cut in the middle over such copies, or a whole
// record of this update over them, which the partition or flash does not
// bear out.
enum class Before { Nothing, StaleCopies, StaleCopiesWithRecord, TornRecord, ForeignRecord };

// Where the first run is stopped: by a tool it starts (the tool's path, the
// text its arguments contain, and the part of its work it does first), or
// by the preloaded kill point `at`.
struct KillPoint {
    const char *name;
    const char *tool = nullptr;
    const char *match = "";
    const char *partial = "";
    const char *at = nullptr;
    int count = 1;
    Before before = Before::Nothing;
};

// The copy of the installed ramdisk into "vexab@ckup" (x86 and UBI), cut
// after 8 bytes.
const KillPoint kBackupOfRdBin = {.name = "backup_of_rd_bin",
                                  .tool = "/bin/cp",
                                  .match = "/tmp/bootmnt/rd.bin /volume1/vexab@ckup ",
                                  .partial = "head -c 8 \"$2\" > \"$3/rd.bin\""};
const KillPoint kBackupOfRdBinBesideATornRecord = {.name = "backup_of_rd_bin_beside_a_torn_record",
                                                   .tool = kBackupOfRdBin.tool,
                                                   .match = kBackupOfRdBin.match,
                                                   .partial = kBackupOfRdBin.partial,
                                                   .before = Before::TornRecord};

// The record of the run is written in one go into a file of its own,
// renamed into place: stopped there, the folder has only that file.
const KillPoint kRecordWrite = {.name = "record_of_the_run_written", .at = "record:installed=25426"};

// Leaves in `dir` what `before` names, with stale copies of `stale` (file
// name to bytes) and, for the record of this update, the copies named.
void ArrangeSavedCopies(Before before, const std::string &dir, const Files &stale,
                        const std::vector<std::string> &planned)
{
    if (before == Before::Nothing) {
        return;
    }
    std::vector<std::string> names;
    for (const auto &[name, bytes] : stale) {
        Appliance::WriteFile(dir + "/" + name, bytes);
        names.push_back(name);
    }
    if (before == Before::StaleCopiesWithRecord) {
        vexasim::WriteRunRecord(dir, "25426", "24922", planned, names);
    }
    if (before == Before::ForeignRecord) {
        vexasim::WriteRunRecord(dir, "25556", "25426", planned, names);
    }
    if (before == Before::TornRecord) {
        const std::string whole = vexasim::WriteRunRecord(dir, "25556", "25426", planned, names);
        Appliance::WriteFile(dir + "/run.record", whole.substr(0, whole.size() / 2));
    }
}

void PrintTo(const KillPoint &p, std::ostream *os)
{
    *os << p.name;
}

std::string PointName(const testing::TestParamInfo<KillPoint> &info)
{
    return info.param.name;
}

// Points of stage C and R that every platform passes.
const KillPoint kPayloadExtraction = {.name = "payload_extraction",
                                      .tool = "/usr/bin/xz",
                                      .match = "-cd",
                                      .partial = "/.vexasim/real/usr/bin/xz \"$@\" | head -c 6000"};
const KillPoint kPackagesMove = {.name = "payload_packages_move", .tool = "/bin/mv", .match = "upd@te/packages "};
const KillPoint kIndexdbMove = {.name = "payload_indexdb_move", .tool = "/bin/mv", .match = "indexdb.tgz"};
const KillPoint kHdpackMove = {.name = "payload_hdpack_move", .tool = "/bin/mv", .match = "vexahdpack_img.tgz"};
// The first every-run step of the configuration update logs its result.
const KillPoint kConfigurationUpdate = {.name = "configuration_update", .at = "log:UpdateUnlinkManUtil, err:"};
const KillPoint kCompletion = {.name = "completion_log", .at = "log:Congratulation!!"};
const KillPoint kDumpRemoval = {.name = "dump_folder_removal", .tool = "/bin/rm", .match = "upd@te/b@ckup"};
// Stage C begins: the new images are written and verified, the payload
// not yet staged. A failed staging would still roll them back, so the
// record of the run is there for the next run to finish from.
const KillPoint kStagingBegun = {.name = "staging_begun", .at = "record:C:0:"};

// The decompressor writes a part of the archive and fails: the staging
// ends with 26 after the new boot images were verified, and the rollback
// puts the installed ones back.
void FailExtraction()
{
    unlink("/usr/bin/xz");
    Appliance::InstallScript("/usr/bin/xz", "/.vexasim/host/usr/bin/xz \"$@\" | head -c 6000\nexit 1\n");
}

// The decompressor whole again.
void HealExtraction()
{
    ASSERT_EQ(0, unlink("/usr/bin/xz"));
    ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/xz", "/usr/bin/xz"));
}

// The first run, stopped at the point, and what it left for the second.
vexasim::RunResult RunKilled(const Appliance &app, const KillPoint &p)
{
    if (p.at) {
        return vexasim::RunKilledAt(app, {kProgram}, p.at, p.count);
    }
    vexasim::InstallKillingTool(p.tool, p.match, p.partial);
    vexasim::RunResult run = app.Run({kProgram});
    vexasim::RestoreTool(p.tool);
    return run;
}

std::string Progress()
{
    return Appliance::ReadFile("/tmp/update.progress");
}

// A run stopped as stage C begins, then a run whose staging fails: the
// first leaves its record, the second ends with 26 after its rollback.
void StopBeforeStagingThenFailStaging(const Appliance &app, const std::string &record)
{
    const vexasim::RunResult first = RunKilled(app, kStagingBegun);
    EXPECT_TRUE(first.signaled) << first.status;
    EXPECT_TRUE(Appliance::Exists(record)) << "the stopped run left its record";
    FailExtraction();
    const vexasim::RunResult second = app.Run({kProgram});
    EXPECT_EQ(26, second.status) << second.out << second.err;
    EXPECT_EQ(0u, Progress().rfind("C:-26:", 0)) << Progress();
}

// What every platform's second run must have staged: the archive extracted
// whole and the other archives moved, with nothing left of another form.
void ExpectPayloadStagedWhole(const std::string &tar)
{
    EXPECT_EQ(tar, Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
    EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar.gz"));
    EXPECT_EQ(Files({{"photo.vpk", "a package\n"}}), vexasim::ReadTree("/volume1/VexaUpgradePackages"));
    EXPECT_EQ("the index database\n", Appliance::ReadFile("/volume1/VexaUpgradeIndexdb.tgz"));
    EXPECT_EQ("the hard-disk pack\n", Appliance::ReadFile("/volume1/VexaUpgradeVexahdpackImg.tgz"));
}

// The first run stopped where it was meant to, and the second finished.
void ExpectKilledThenCompleted(const vexasim::RunResult &first, const vexasim::RunResult &second)
{
    EXPECT_TRUE(first.signaled) << "the first run was not stopped at its kill point: exit " << first.status << "\n"
                                << first.err;
    ASSERT_EQ(0, second.status) << second.out << second.err;
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
    EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));
}

// The patch's images and a list of exactly them, as the boot partition or
// the patch volume holds them after the update.
Files NewBootFiles(const vexasim::BootImages &images)
{
    Files files(images.begin(), images.end());
    std::string list;
    for (const char *name : {"zImage", "rd.bin", "vendor"}) {
        list += vexasim::ChecksumLineFor(kPatch, name).Text() + "\n";
    }
    files["checksum.vexa"] = list;
    return files;
}

// --- x86: the boot partition --------------------------------------------

const vexasim::BootImages kOldImages = {
    {"zImage", "old kernel image\n"}, {"rd.bin", "old ramdisk image\n"}, {"vendor", "old vendor data\n"}};

class X86KillTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        part_ = std::make_unique<vexasim::BootPartition>(app);
        if (!part_->Ok()) {
            GTEST_SKIP() << "no loop device on this machine: " << part_->Why();
        }
        Appliance::MakeDirs("/volume1");
        ASSERT_EQ(0, mount("tmpfs", "/volume1", "tmpfs", 0, "size=96m")) << std::strerror(errno);
        // The installed root of the system-migration copy is a folder here.
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        vexasim::WriteInstalledX86System(app);
        vexasim::WriteBootPartition(part_->DevPath(), kOldImages);
        tar_ = vexasim::WriteSamplePatch(app, kPatch, spec_);
        // What an unfinished run of an earlier patch staged: the next boot
        // must find none of it beside or inside this patch's payload.
        Appliance::WriteFile("/volume1/VexaUpgrade.tar.gz", "an earlier patch's archive\n");
        Appliance::WriteFile("/volume1/VexaUpgradePackages/old.spk", "an earlier patch's package\n");
    }
    void TearDown() override
    {
        // A killed run leaves the boot partition mounted, as a crashed
        // program would; a later run may have mounted it over that.
        while (part_ && part_->Ok() && part_->MountedOn("/tmp/bootmnt") && umount("/tmp/bootmnt") == 0) {
        }
        part_.reset();
        umount2("/volume1", MNT_DETACH);
    }

    std::unique_ptr<vexasim::BootPartition> part_;
    vexasim::SamplePatchSpec spec_;
    std::string tar_;
};

class KilledX86UpdateTest : public X86KillTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledX86UpdateTest, TheNextRunCompletesTheUpdate)
{
    const std::string saved = "/volume1/vexab@ckup";
    ArrangeSavedCopies(GetParam().before, saved, vexasim::WriteEarlierReleaseCopies(saved),
                       {"zImage", "rd.bin", "vendor"});
    const vexasim::RunResult first = RunKilled(app, GetParam());
    const vexasim::RunResult second = app.Run({kProgram});
    ExpectKilledThenCompleted(first, second);
    EXPECT_EQ(NewBootFiles(spec_.images), vexasim::ReadBootPartition(part_->DevPath()));
    ExpectPayloadStagedWhole(tar_);
    const Files migration = vexasim::ReadTree("/tmpRoot/.vexa/patch");
    for (const char *name : {"zImage", "rd.bin", "updater", "VERSION"}) {
        EXPECT_EQ(Appliance::ReadFile(std::string(kPatch) + "/" + name), migration.at(name)) << name;
    }
    const int sem = semget(VEXA_BOOT_SEM_KEY, 1, 0);
    EXPECT_EQ(1, sem < 0 ? -1 : semctl(sem, 0, GETVAL)) << "the boot lock is free";
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledX86UpdateTest,
    testing::Values(KillPoint{.name = "analysis_system_partition_size", .tool = "/sbin/sfdisk", .match = "-N1"},
                    kBackupOfRdBin, kRecordWrite,
                    KillPoint{.name = "write_of_zImage",
                              .tool = "/bin/cp",
                              .match = "upd@te/zImage /tmp/bootmnt/zImage ",
                              .partial = "head -c 10 \"$2\" > \"$3\""},
                    KillPoint{.name = "write_of_zImage_over_stale_copies",
                              .tool = "/bin/cp",
                              .match = "upd@te/zImage /tmp/bootmnt/zImage ",
                              .partial = "head -c 10 \"$2\" > \"$3\"",
                              .before = Before::StaleCopies},
                    KillPoint{.name = "write_of_zImage_over_stale_copies_with_record",
                              .tool = "/bin/cp",
                              .match = "upd@te/zImage /tmp/bootmnt/zImage ",
                              .partial = "head -c 10 \"$2\" > \"$3\"",
                              .before = Before::StaleCopiesWithRecord},
                    KillPoint{.name = "write_of_zImage_over_a_foreign_record",
                              .tool = "/bin/cp",
                              .match = "upd@te/zImage /tmp/bootmnt/zImage ",
                              .partial = "head -c 10 \"$2\" > \"$3\"",
                              .before = Before::ForeignRecord},
                    kBackupOfRdBinBesideATornRecord,
                    KillPoint{.name = "write_of_rd_bin",
                              .tool = "/bin/cp",
                              .match = "upd@te/rd.bin /tmp/bootmnt/rd.bin ",
                              .partial = "head -c 10 \"$2\" > \"$3\""},
                    KillPoint{.name = "write_of_vendor",
                              .tool = "/bin/cp",
                              .match = "upd@te/vendor /tmp/bootmnt/vendor ",
                              .partial = "head -c 10 \"$2\" > \"$3\""},
                    KillPoint{.name = "checksum_list_install",
                              .tool = "/bin/cp",
                              .match = " /tmp/bootmnt/checksum.vexa ",
                              .partial = "head -c 30 \"$2\" > \"$3\""},
                    KillPoint{.name = "sync_after_the_write", .tool = "/bin/sync"},
                    KillPoint{.name = "verification_pause", .at = "sleep:5"},
                    KillPoint{
                        .name = "verification_read_back", .tool = "/usr/bin/cksum", .match = "/tmp/bootmnt/rd.bin"},
                    kStagingBegun, kPayloadExtraction, kPackagesMove, kIndexdbMove, kHdpackMove,
                    KillPoint{.name = "system_migration_copy",
                              .tool = "/bin/cp",
                              .match = "upd@te/rd.bin /tmpRoot/.vexa/patch ",
                              .partial = "head -c 5 \"$2\" > \"$3/rd.bin\""},
                    kConfigurationUpdate, kCompletion, kDumpRemoval),
    PointName);

// The images a later run writes into the boot partition (or the patch
// volume) come out with a byte more, so that every read-back fails and the
// run rolls back.
void CorruptImageCopies()
{
    unlink("/bin/cp");
    Appliance::InstallScript("/bin/cp", "case \" $* \" in\n"
                                        "*\" /volume1/upd@te/\"*\" /tmp/bootmnt/\"*)\n"
                                        "  { cat \"$2\"; echo; } > \"$3\"; exit 0;;\n"
                                        "esac\n"
                                        "exec /.vexasim/host/usr/bin/cp \"$@\"\n");
}

// The copy tool whole again.
void HealImageCopies()
{
    ASSERT_EQ(0, unlink("/bin/cp"));
    ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/cp", "/bin/cp"));
}

// A run stopped while it wrote the new kernel leaves a partition that no
// longer matches its list. The next run must not take that for the old
// images: its rollback has to put back what the stopped run had saved.
TEST_F(X86KillTest, ARollbackAfterAnInterruptedWriteRestoresTheImagesBeforeIt)
{
    const Files before = vexasim::ReadBootPartition(part_->DevPath());
    const vexasim::RunResult first = RunKilled(app, {.name = "write_of_rd_bin",
                                                     .tool = "/bin/cp",
                                                     .match = "upd@te/rd.bin /tmp/bootmnt/rd.bin ",
                                                     .partial = "head -c 10 \"$2\" > \"$3\""});
    EXPECT_TRUE(first.signaled) << first.status;
    CorruptImageCopies();
    const vexasim::RunResult second = app.Run({kProgram});
    EXPECT_EQ(21, second.status) << second.out << second.err;
    EXPECT_EQ(0u, Progress().rfind("P:-21:", 0)) << Progress();
    EXPECT_EQ(before, vexasim::ReadBootPartition(part_->DevPath()));
}

// A run stopped once the new images were verified, before its payload was
// staged, leaves its record: the next run keeps the copies it vouches for,
// and when that run's staging fails, its rollback puts back the images
// installed before the first run, not the ones the first run wrote.
TEST_F(X86KillTest, ARollbackAfterARunStoppedBeforeItsStagingRestoresTheImagesBeforeIt)
{
    const Files before = vexasim::ReadBootPartition(part_->DevPath());
    StopBeforeStagingThenFailStaging(app, "/volume1/vexab@ckup/run.record");
    EXPECT_EQ(before, vexasim::ReadBootPartition(part_->DevPath()));
    EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup/run.record"));
}

// The first run stopped by the tool of the kill point, its pauses skipped:
// the five rounds of images that never verify wait for nothing.
void RunKilledWithoutPauses(const Appliance &app, const KillPoint &p)
{
    vexasim::InstallKillingTool(p.tool, p.match, p.partial);
    const vexasim::RunResult run = vexasim::RunWithoutPauses(app, {kProgram});
    vexasim::RestoreTool(p.tool);
    EXPECT_TRUE(run.signaled) << "the first run was not stopped in its rollback: exit " << run.status << "\n"
                              << run.err;
}

// The copies of the saved images (and of the saved list) back into the
// boot partition or patch volume: stopped before the first wrote anything,
// or each cut short.
const KillPoint kRollbackBegun = {
    .name = "rollback_begun", .tool = "/bin/cp", .match = "/volume1/vexab@ckup/zImage /tmp/bootmnt/zImage "};
const KillPoint kRestoreOfZImage = {.name = "restore_of_zImage",
                                    .tool = "/bin/cp",
                                    .match = "/volume1/vexab@ckup/zImage /tmp/bootmnt/zImage ",
                                    .partial = "head -c 10 \"$2\" > \"$3\""};
const KillPoint kRestoreOfRdBin = {.name = "restore_of_rd_bin",
                                   .tool = "/bin/cp",
                                   .match = "/volume1/vexab@ckup/rd.bin /tmp/bootmnt/rd.bin ",
                                   .partial = "head -c 10 \"$2\" > \"$3\""};
const KillPoint kRestoreOfVendor = {.name = "restore_of_vendor",
                                    .tool = "/bin/cp",
                                    .match = "/volume1/vexab@ckup/vendor /tmp/bootmnt/vendor ",
                                    .partial = "head -c 3 \"$2\" > \"$3\""};
const KillPoint kRestoreOfTheList = {.name = "restore_of_the_list",
                                     .tool = "/bin/cp",
                                     .match = "/volume1/vexab@ckup/checksum.vexa /tmp/bootmnt/checksum.vexa ",
                                     .partial = "head -c 30 \"$2\" > \"$3\""};

// A run whose images never verify, stopped in the rollback after its fifth
// round, then a run with a copy tool that works: the second finishes the
// update, and the copies it leaves are of the images installed before the
// first run, not the ones it wrote wrong.
class KilledX86RollbackTest : public X86KillTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledX86RollbackTest, TheNextRunCompletesTheUpdate)
{
    const Files installed = vexasim::ReadBootPartition(part_->DevPath());
    CorruptImageCopies();
    RunKilledWithoutPauses(app, GetParam());
    HealImageCopies();
    const vexasim::RunResult second = vexasim::RunWithoutPauses(app, {kProgram});
    ASSERT_EQ(0, second.status) << second.out << second.err;
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
    EXPECT_EQ(NewBootFiles(spec_.images), vexasim::ReadBootPartition(part_->DevPath()));
    EXPECT_EQ(installed, vexasim::ReadTree("/volume1/vexab@ckup"));
    ExpectPayloadStagedWhole(tar_);
}

INSTANTIATE_TEST_SUITE_P(KillPoints, KilledX86RollbackTest,
                         testing::Values(kRollbackBegun, kRestoreOfZImage, kRestoreOfRdBin, kRestoreOfVendor,
                                         kRestoreOfTheList),
                         PointName);

// --- UBI: the patch volume and the MTD partitions -------------------------

const vexasim::BootImages kUbiOld = {
    {"zImage", "old kernel image\n"}, {"rd.bin", "old ramdisk image\n"}, {"vendor", "old vendor data\n"}};
// Longer than a page, so that a part written is a part of a page.
const vexasim::BootImages kUbiNew = {{"zImage", std::string(700, 'K') + "new kernel\n"},
                                     {"rd.bin", std::string(1500, 'R') + "new ramdisk\n"},
                                     {"vendor", "new vendor data\n"}};

class UbiKillTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        vexasim::WriteInstalledUbiSystem(app, kUbiOld);
        vexasim::SamplePatchSpec spec;
        spec.images = kUbiNew;
        tar_ = vexasim::WriteSamplePatch(app, kPatch, spec);
    }

    std::string tar_;
};

class KilledUbiUpdateTest : public UbiKillTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledUbiUpdateTest, TheNextRunCompletesTheUpdate)
{
    const std::string saved = "/volume1/vexab@ckup";
    ArrangeSavedCopies(GetParam().before, saved, vexasim::WriteEarlierReleaseCopies(saved),
                       {"zImage", "rd.bin", "vendor"});
    const vexasim::RunResult first = RunKilled(app, GetParam());
    const vexasim::RunResult second = app.Run({kProgram});
    ExpectKilledThenCompleted(first, second);
    EXPECT_EQ(NewBootFiles(kUbiNew), vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch")));
    for (const auto &[file, bytes] : kUbiNew) {
        EXPECT_TRUE(vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(bytes))
            << file << " in its MTD partition";
    }
    ExpectPayloadStagedWhole(tar_);
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/proc/mounts").find(" /tmp/bootmnt "));
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledUbiUpdateTest,
    testing::Values(
        kBackupOfRdBin, kRecordWrite,
        KillPoint{.name = "erase_of_the_zImage_partition",
                  .tool = "/usr/vexa/bin/flash_erase",
                  .match = "/dev/mtd3",
                  .partial = "/.vexasim/real/usr/vexa/bin/flash_erase \"$@\""},
        KillPoint{.name = "erase_of_the_zImage_partition_over_stale_copies",
                  .tool = "/usr/vexa/bin/flash_erase",
                  .match = "/dev/mtd3",
                  .partial = "/.vexasim/real/usr/vexa/bin/flash_erase \"$@\"",
                  .before = Before::StaleCopies},
        KillPoint{.name = "erase_of_the_zImage_partition_over_stale_copies_with_record",
                  .tool = "/usr/vexa/bin/flash_erase",
                  .match = "/dev/mtd3",
                  .partial = "/.vexasim/real/usr/vexa/bin/flash_erase \"$@\"",
                  .before = Before::StaleCopiesWithRecord},
        KillPoint{.name = "erase_of_the_zImage_partition_over_a_foreign_record",
                  .tool = "/usr/vexa/bin/flash_erase",
                  .match = "/dev/mtd3",
                  .partial = "/.vexasim/real/usr/vexa/bin/flash_erase \"$@\"",
                  .before = Before::ForeignRecord},
        kBackupOfRdBinBesideATornRecord,
        KillPoint{
            .name = "write_of_the_rd_bin_partition",
            .tool = "/usr/vexa/bin/nandwrite",
            .match = "/dev/mtd4",
            .partial =
                "head -c 700 \"$3\" > /tmp/part.bin; /.vexasim/real/usr/vexa/bin/nandwrite \"$1\" \"$2\" /tmp/part.bin"},
        KillPoint{.name = "copy_of_vendor_into_the_volume",
                  .tool = "/bin/cp",
                  .match = "upd@te/vendor /tmp/bootmnt/vendor ",
                  .partial = "head -c 3 \"$2\" > \"$3\""},
        KillPoint{.name = "checksum_list_install",
                  .tool = "/bin/cp",
                  .match = " /tmp/bootmnt/checksum.vexa ",
                  .partial = "head -c 30 \"$2\" > \"$3\""},
        KillPoint{.name = "verification_of_the_volume", .tool = "/usr/bin/cksum", .match = "/tmp/bootmnt/rd.bin"},
        KillPoint{.name = "verification_of_the_MTD_copies", .tool = "/usr/vexa/bin/nanddump", .match = "/dev/mtd4"},
        kStagingBegun, kPayloadExtraction, kPackagesMove, kIndexdbMove, kHdpackMove, kConfigurationUpdate, kCompletion,
        kDumpRemoval),
    PointName);

// As on x86: a run stopped while it copied the new vendor data into the
// volume, then a run whose kernel partition reads back wrong and rolls back.
TEST_F(UbiKillTest, ARollbackAfterAnInterruptedWriteRestoresTheImagesBeforeIt)
{
    const Files before = vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch"));
    const vexasim::RunResult first = RunKilled(app, {.name = "copy_of_vendor_into_the_volume",
                                                     .tool = "/bin/cp",
                                                     .match = "upd@te/vendor /tmp/bootmnt/vendor ",
                                                     .partial = "head -c 3 \"$2\" > \"$3\""});
    EXPECT_TRUE(first.signaled) << first.status;
    vexasim::CorruptKernelWrites();
    const vexasim::RunResult second = app.Run({kProgram});
    EXPECT_EQ(21, second.status) << second.out << second.err;
    EXPECT_EQ(before, vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch")));
    for (const auto &[file, bytes] : kUbiOld) {
        EXPECT_TRUE(vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(bytes))
            << file << " in its MTD partition";
    }
}

TEST_F(UbiKillTest, ARollbackAfterARunStoppedBeforeItsStagingRestoresTheImagesBeforeIt)
{
    const Files before = vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch"));
    StopBeforeStagingThenFailStaging(app, "/volume1/vexab@ckup/run.record");
    EXPECT_EQ(before, vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch")));
    for (const auto &[file, bytes] : kUbiOld) {
        EXPECT_TRUE(vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(bytes))
            << file << " in its MTD partition";
    }
    EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup/run.record"));
}

// As on x86, with images that come out wrong in the volume: the rollback
// stopped while it writes a saved image back into its MTD partition or into
// the volume.
class KilledUbiRollbackTest : public UbiKillTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledUbiRollbackTest, TheNextRunCompletesTheUpdate)
{
    const Files installed = vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch"));
    CorruptImageCopies();
    const vexasim::RunResult first = RunKilled(app, GetParam());
    EXPECT_TRUE(first.signaled) << "the first run was not stopped in its rollback: exit " << first.status << "\n"
                                << first.err;
    HealImageCopies();
    const vexasim::RunResult second = app.Run({kProgram});
    ASSERT_EQ(0, second.status) << second.out << second.err;
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
    EXPECT_EQ(NewBootFiles(kUbiNew), vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch")));
    for (const auto &[file, bytes] : kUbiNew) {
        EXPECT_TRUE(vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(bytes))
            << file << " in its MTD partition";
    }
    EXPECT_EQ(installed, vexasim::ReadTree("/volume1/vexab@ckup"));
    ExpectPayloadStagedWhole(tar_);
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledUbiRollbackTest,
    testing::Values(KillPoint{.name = "rollback_begun", .at = "log:failed to verify images"},
                    KillPoint{.name = "restore_of_the_zImage_partition",
                              .tool = "/usr/vexa/bin/nandwrite",
                              .match = "vexab@ckup/zImage",
                              .partial = "head -c 5 \"$3\" > /tmp/part.bin; /.vexasim/real/usr/vexa/bin/nandwrite "
                                         "\"$1\" \"$2\" /tmp/part.bin"},
                    kRestoreOfZImage, kRestoreOfRdBin,
                    KillPoint{.name = "restore_of_the_vendor_partition",
                              .tool = "/usr/vexa/bin/nandwrite",
                              .match = "vexab@ckup/vendor"},
                    kRestoreOfVendor, kRestoreOfTheList),
    PointName);

// --- RedBoot: six partitions of one flash chip -------------------------

constexpr uint32_t kBlock = 0x1000;
constexpr uint32_t kChipSize = 0x1C000;
constexpr const char *kChip = "/.vexasim/flash/chip.img";

// Bytes that differ from image to image and from byte to byte.
std::string Pattern(const std::string &seed, std::size_t length)
{
    std::string bytes(length, '\0');
    uint32_t x = 2166136261u;
    for (char c : seed) {
        x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    for (char &b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    return bytes;
}

// The installed flash: where each partition lies and what it holds.
struct FlashPart {
    const char *name;
    uint32_t base;
    uint32_t size;
    uint32_t length;
};
constexpr FlashPart kFlash[] = {
    {"RedBoot", 0x0, 0x4000, 0x2800},           {"zImage", 0x4000, 0x8000, 0x6000},
    {"rd.gz", 0xC000, 0xC000, 0x7000},          {"vendor", 0x18000, 0x2000, 0x800},
    {"RedBoot Config", 0x1A000, 0x1000, 0x100}, {"FIS Directory", 0x1B000, 0x1000, 6 * 256},
};

// Dumps of another unit's flash of the same layout, as a patch folder
// reused from it may hold them: one per partition of its size, the
// directory's of the same entries.
Files AnotherFlashsDumps()
{
    Files dumps;
    std::string dir;
    for (const FlashPart &p : kFlash) {
        dir += vexasim::FisEntryBytes(p.name, p.base, p.size, p.length);
    }
    for (const FlashPart &p : kFlash) {
        std::string bytes =
            std::string(p.name) == "FIS Directory" ? dir : Pattern("another unit's " + std::string(p.name), p.length);
        bytes.resize(p.size, '\xFF');
        dumps[std::string("mtd_") + p.name] = bytes;
    }
    return dumps;
}

class RedBootKillTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/volume1");
        ASSERT_EQ(0, mount("tmpfs", "/volume1", "tmpfs", 0, "size=64m")) << std::strerror(errno);
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        vexasim::WriteInstalledX86System(app);
        app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "0\n");
        spec_.images["RedBoot.msys"] = Pattern("new RedBoot", 0x3000);
        spec_.images["zImage"] = Pattern("new zImage", 0x7000);
        spec_.images["rd.bin"] = Pattern("new rd.bin", 0x9000);
    }
    void TearDown() override { umount2("/volume1", MNT_DETACH); }

    // A fresh installed flash, patch and volume.
    void Prepare()
    {
        app.Run({"/bin/sh", "-c", "rm -rf /volume1/* /tmpRoot /tmp/update.*"});
        tar_ = vexasim::WriteSamplePatch(app, kPatch, spec_);
        vexasim::AddMtdChip(kChip, kChipSize);
        std::string chip(kChipSize, '\xFF');
        std::string dir;
        for (const FlashPart &p : kFlash) {
            dir += vexasim::FisEntryBytes(p.name, p.base, p.size, p.length);
        }
        for (const FlashPart &p : kFlash) {
            const std::string data = std::string(p.name) == "FIS Directory" ? dir : Pattern(p.name, p.length);
            chip.replace(p.base, data.size(), data);
        }
        Appliance::WriteFile(kChip, chip, 0600);
        for (std::size_t i = 0; i < std::size(kFlash); ++i) {
            vexasim::AddMtdWindow(static_cast<int>(i), kFlash[i].name, kChip, kFlash[i].base, kFlash[i].size, kBlock);
        }
    }

    // The chip and its six windows as they are now.
    static std::string Flash()
    {
        std::string flash = vexasim::MtdContent(5) + Appliance::ReadFile(kChip);
        for (int i = 0; i < 6; ++i) {
            flash += vexasim::MtdAttribute(i, "offset") + "/" + vexasim::MtdAttribute(i, "size") + ";";
        }
        return flash;
    }

    // The flash after an update that nothing interrupted.
    std::string UninterruptedFlash()
    {
        Prepare();
        const vexasim::RunResult run = app.Run({kProgram});
        EXPECT_EQ(0, run.status) << run.out << run.err;
        const std::string flash = Flash();
        Prepare();
        return flash;
    }

    // The first run stopped at the point, then a second run: it ends as an
    // uninterrupted update would.
    void ExpectTheNextRunCompletes(const KillPoint &point)
    {
        const std::string expected = UninterruptedFlash();
        ArrangeSavedCopies(point.before, std::string(kPatch) + "/b@ckup", AnotherFlashsDumps(),
                           {"zImage", "rd.gz", "vendor"});
        const vexasim::RunResult first = RunKilled(app, point);
        const vexasim::RunResult second = app.Run({kProgram});
        ExpectKilledThenCompleted(first, second);
        EXPECT_TRUE(expected == Flash())
            << "the flash directory, the chip and the partitions as after an uninterrupted update";
        ExpectPayloadStagedWhole(tar_);
    }

    vexasim::SamplePatchSpec spec_;
    std::string tar_;
};

class KilledRedBootUpdateTest : public RedBootKillTest, public testing::WithParamInterface<KillPoint> {};

TEST_P(KilledRedBootUpdateTest, TheNextRunCompletesTheUpdate)
{
    ExpectTheNextRunCompletes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledRedBootUpdateTest,
    testing::Values(
        KillPoint{.name = "dump_of_the_zImage_partition",
                  .tool = "/bin/dd",
                  .match = "if=/dev/mtd1 ",
                  .partial = "/.vexasim/real/bin/dd \"$@\" count=1 2>/dev/null"},
        KillPoint{.name = "dump_of_the_zImage_partition_beside_a_torn_record",
                  .tool = "/bin/dd",
                  .match = "if=/dev/mtd1 ",
                  .partial = "/.vexasim/real/bin/dd \"$@\" count=1 2>/dev/null",
                  .before = Before::TornRecord},
        kRecordWrite,
        KillPoint{
            .name = "write_of_zImage_over_another_flashs_dumps", .at = "record:P:64:", .before = Before::StaleCopies},
        KillPoint{.name = "write_of_zImage_over_another_flashs_dumps_with_record",
                  .at = "record:P:64:",
                  .before = Before::StaleCopiesWithRecord},
        KillPoint{.name = "write_of_zImage_over_another_flashs_dumps_with_a_record_of_this_update",
                  .at = "record:P:64:",
                  .before = Before::ForeignRecord},
        KillPoint{.name = "erase_of_the_rd_gz_partition", .at = "log:Try to Write MTD Partition(/dev/mtd2)"},
        // The progress records after the first chunk of each image:
        // 60 + 40 x bytes written and verified / twice the three images.
        KillPoint{.name = "write_of_zImage", .at = "record:P:64:"},
        KillPoint{.name = "write_of_rd_gz", .at = "record:P:82:"},
        KillPoint{.name = "verification_of_rd_gz", .at = "log:Try to Verify MTD Partition(/dev/mtd2)"},
        KillPoint{.name = "entry_of_rd_gz_rewritten", .at = "log:Finish updating [rd.gz]"}, kStagingBegun,
        kPayloadExtraction, kPackagesMove, kIndexdbMove, kHdpackMove,
        KillPoint{.name = "system_migration_copy",
                  .tool = "/bin/cp",
                  .match = "upd@te/zImage /tmpRoot/.vexa/patch ",
                  .partial = "head -c 5 \"$2\" > \"$3/zImage\""},
        kConfigurationUpdate, kCompletion, kDumpRemoval),
    PointName);

// A kernel two blocks larger than its partition takes them from the
// ramdisk's, which moves up; the directory is rewritten one entry at a time,
// the kernel's first. From the kernel's entry to the ramdisk's, the
// directory has the grown kernel overlap the ramdisk where it was: the
// next run puts the flash back from the stopped run's dumps and updates it
// from there.
class KilledGrownKernelUpdateTest : public KilledRedBootUpdateTest {
protected:
    void SetUp() override
    {
        KilledRedBootUpdateTest::SetUp();
        spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    }
};

TEST_P(KilledGrownKernelUpdateTest, TheNextRunCompletesTheUpdate)
{
    ExpectTheNextRunCompletes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, KilledGrownKernelUpdateTest,
    testing::Values(
        KillPoint{.name = "dump_of_the_rd_gz_partition",
                  .tool = "/bin/dd",
                  .match = "if=/dev/mtd2 ",
                  .partial = "/.vexasim/real/bin/dd \"$@\" count=1 2>/dev/null"},
        kRecordWrite,
        KillPoint{.name = "entry_of_zImage_rewritten_over_another_flashs_dumps",
                  .at = "log:Finish updating [zImage]",
                  .before = Before::StaleCopies},
        KillPoint{.name = "entry_of_zImage_rewritten_over_another_flashs_dumps_with_record",
                  .at = "log:Finish updating [zImage]",
                  .before = Before::StaleCopiesWithRecord},
        KillPoint{.name = "entry_of_zImage_rewritten_beside_a_torn_record",
                  .at = "log:Finish updating [zImage]",
                  .before = Before::TornRecord},
        // The kernel's window grown over the ramdisk's first blocks.
        KillPoint{.name = "erase_of_the_grown_zImage", .at = "log:Try to Erase MTD Partition(/dev/mtd1)"},
        KillPoint{.name = "verification_of_the_grown_zImage", .at = "log:Try to Verify MTD Partition(/dev/mtd1)"},
        // Between the two entries, and while the ramdisk moves.
        KillPoint{.name = "entry_of_zImage_rewritten", .at = "log:Finish updating [zImage]"},
        KillPoint{.name = "erase_of_the_moved_rd_gz", .at = "log:Try to Erase MTD Partition(/dev/mtd2)"},
        KillPoint{.name = "write_of_the_moved_rd_gz", .at = "log:Try to Write MTD Partition(/dev/mtd2)"},
        KillPoint{.name = "verification_of_the_moved_rd_gz", .at = "log:Try to Verify MTD Partition(/dev/mtd2)"},
        KillPoint{.name = "entry_of_rd_gz_rewritten", .at = "log:Finish updating [rd.gz]"},
        KillPoint{.name = "write_of_vendor", .at = "log:Try to Write MTD Partition(/dev/mtd3)"}, kStagingBegun,
        kPayloadExtraction, kCompletion, kDumpRemoval),
    PointName);

// As on x86: a run stopped while it wrote the kernel, then a run whose
// ramdisk cannot be written and rolls back: the flash comes back as it was
// before the first run, from the dumps that run took.
// Stopped inside the kernel's write, and after its directory entry was
// rewritten with the new data length.
TEST_F(RedBootKillTest, ARollbackAfterAnInterruptedWriteRestoresTheFlashBeforeIt)
{
    for (const char *at : {"record:P:64:", "log:Finish updating [zImage]"}) {
        SCOPED_TRACE(at);
        Prepare();
        const std::string before = Flash();
        const vexasim::RunResult first = vexasim::RunKilledAt(app, {kProgram}, at);
        EXPECT_TRUE(first.signaled) << first.status;
        vexasim::InjectMtdFault(2, "write", 3, EIO);
        const vexasim::RunResult second = app.Run({kProgram});
        EXPECT_EQ(20, second.status) << second.out << second.err;
        EXPECT_TRUE(before == Flash()) << "the flash directory, the chip and the partitions as before the first run";
    }
}

// As on x86, with the kernel grown into the ramdisk's blocks by the first
// run: the rollback puts back the geometry and the bytes of the dumps.
TEST_F(RedBootKillTest, ARollbackAfterARunStoppedBeforeItsStagingRestoresTheFlashBeforeIt)
{
    spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    Prepare();
    const std::string before = Flash();
    StopBeforeStagingThenFailStaging(app, std::string(kPatch) + "/b@ckup/run.record");
    EXPECT_TRUE(before == Flash()) << "the flash directory, the chip and the partitions as before the first run";
    EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));
}

// A volume with room to extract the system archive, but not beside what a
// stopped extraction left of it: the part must go before the room is
// judged, or the next run moves the archive and the part stays beside it.
TEST_F(RedBootKillTest, AnExtractionStoppedOnANearlyFullVolumeIsDoneAgainWhole)
{
    spec_.padBytes = 3 * 1024 * 1024;
    Prepare();
    struct statfs fs;
    ASSERT_EQ(0, statfs("/volume1", &fs));
    const long long freeKb = static_cast<long long>(fs.f_bsize) * static_cast<long long>(fs.f_bavail) / 1024;
    // Room to spare: 1000 KB beside the archive's size and the reserve.
    const long long extractKb = freeKb - 1000 - 10240 - spec_.packageKb - 20;
    Appliance::WriteFile(std::string(kPatch) + "/VERSION",
                         vexasim::PatchVersionText(spec_.release, extractKb, spec_.packageKb));

    const vexasim::RunResult first = RunKilled(app, {.name = "payload_extraction",
                                                     .tool = "/usr/bin/xz",
                                                     .match = "-cd",
                                                     .partial = "/.vexasim/real/usr/bin/xz \"$@\" | head -c 2000000"});
    EXPECT_TRUE(first.signaled) << first.status;
    ASSERT_TRUE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
    const vexasim::RunResult second = app.Run({kProgram});
    ASSERT_EQ(0, second.status) << second.out << second.err;
    EXPECT_FALSE(app.Logged("Move hda1.tgz to VexaUpgrade.tar.gz"));
    ExpectPayloadStagedWhole(tar_);
}

// A run stopped between the grown kernel's entry and the ramdisk's, then
// its dumps or its record damaged: without every partition's bytes and the
// directory as they were, vouched for by the record of the run that took
// them, the flash cannot be put back. The next run refuses, writes nothing
// and leaves the dumps as they are.
TEST_F(RedBootKillTest, ADirectoryLeftOverlappingWithoutWholeDumpsIsRefusedUntouched)
{
    spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    const std::string dumps = std::string(kPatch) + "/b@ckup";
    struct Case {
        const char *name;
        std::string damage; // shell text run on the appliance after the first run
    } cases[] = {
        {.name = "no dumps", .damage = "rm -rf " + dumps},
        // Whole dumps, but nothing says which run took them.
        {.name = "the record missing", .damage = "rm " + dumps + "/run.record"},
        {.name = "a dump missing", .damage = "rm " + dumps + "/mtd_rd.gz"},
        {.name = "a dump a byte short", .damage = "truncate -s -1 " + dumps + "/mtd_zImage"},
        {.name = "a dump a byte long", .damage = "echo >> " + dumps + "/mtd_vendor"},
        {.name = "the dumped directory missing", .damage = "rm '" + dumps + "/mtd_FIS Directory'"},
        {.name = "the dumped directory a block short", .damage = "truncate -s 2048 '" + dumps + "/mtd_FIS Directory'"},
        // Dumps taken again of the flash as the stopped run left it.
        {.name = "the dumped directory overlapping", .damage = "cp /dev/mtd5 '" + dumps + "/mtd_FIS Directory'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        const std::string before = Flash();
        Files old;
        for (int i = 0; i < 6; ++i) {
            old[std::string("mtd_") + kFlash[i].name] = vexasim::MtdContent(i);
        }
        const vexasim::RunResult first = vexasim::RunKilledAt(app, {kProgram}, "log:Finish updating [zImage]");
        EXPECT_TRUE(first.signaled) << first.status;
        Files dumped = vexasim::ReadTree(dumps);
        EXPECT_EQ(1u, dumped.erase("run.record")) << "the stopped run recorded its dumps";
        EXPECT_EQ(old, dumped) << "the stopped run dumped every partition as it was";
        ASSERT_EQ(0, app.Run({"/bin/sh", "-c", c.damage}).status) << c.damage;
        const std::string stopped = Flash();
        EXPECT_NE(before, stopped);
        const Files left = vexasim::ReadTree(dumps);

        app.ClearLog();
        const vexasim::RunResult second = app.Run({kProgram});
        EXPECT_EQ(19, second.status) << second.out << second.err;
        EXPECT_EQ(0u, Progress().rfind("P:-19:", 0)) << Progress();
        EXPECT_TRUE(app.Logged("partitions [zImage] and [rd.gz] overlap in the flash directory: an earlier update "
                               "was interrupted, restore the flash from /volume1/upd@te/b@ckup"));
        EXPECT_TRUE(stopped == Flash()) << "the second run wrote nothing";
        EXPECT_EQ(left, vexasim::ReadTree(dumps));
        EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
    }
}

// A run stopped while it wrote the kernel (its partition partly written, or
// erased), then a dump it took damaged: the kernel's partition holds
// neither what the record says it held nor the patch's image. Dumped anew,
// the cut partition would be taken for the installed kernel, and a rollback
// would write it back. The next run refuses before it writes anything and
// says what to do; doing it finishes the update. A run stopped before the
// kernel's erase left the flash as the record describes it: its dumps are
// taken anew and the update completes.
TEST_F(RedBootKillTest, DamagedDumpsBesideAPartitionCutShortAreRefused)
{
    const std::string dumps = std::string(kPatch) + "/b@ckup";
    const std::string expected = UninterruptedFlash();
    struct Case {
        const char *name;
        const char *at;     // where the first run is stopped
        std::string damage; // shell text run on the appliance after it
        bool refused;
    } cases[] = {
        {.name = "the kernel partly written, a dump a byte short",
         .at = "record:P:64:",
         .damage = "truncate -s -1 " + dumps + "/mtd_rd.gz",
         .refused = true},
        {.name = "the kernel partly written, a byte of its own dump changed",
         .at = "record:P:64:",
         .damage = "printf X | dd of=" + dumps + "/mtd_zImage bs=1 seek=100 conv=notrunc status=none",
         .refused = true},
        {.name = "the kernel erased, its dump missing",
         .at = "log:Try to Write MTD Partition(/dev/mtd1)",
         .damage = "rm " + dumps + "/mtd_zImage",
         .refused = true},
        {.name = "nothing written yet, a dump missing",
         .at = "log:Try to Erase MTD Partition(/dev/mtd1)",
         .damage = "rm " + dumps + "/mtd_rd.gz",
         .refused = false},
    };
    bool prepared = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!prepared) {
            Prepare();
        }
        prepared = false;
        const vexasim::RunResult first = vexasim::RunKilledAt(app, {kProgram}, c.at);
        EXPECT_TRUE(first.signaled) << first.status;
        ASSERT_EQ(0, app.Run({"/bin/sh", "-c", c.damage}).status) << c.damage;
        const std::string stopped = Flash();
        const Files left = vexasim::ReadTree(dumps);

        const vexasim::RunResult second = vexasim::RunWithoutPauses(app, {kProgram});
        if (c.refused) {
            EXPECT_EQ(15, second.status) << second.out << second.err;
            EXPECT_EQ(0u, Progress().rfind("P:-15:", 0)) << Progress();
            const std::string message =
                Appliance::Exists("/tmp/update.message") ? Appliance::ReadFile("/tmp/update.message") : "";
            EXPECT_NE(std::string::npos, message.find("Remove " + dumps + "/run.record")) << message;
            EXPECT_TRUE(stopped == Flash()) << "the second run wrote nothing";
            EXPECT_EQ(left, vexasim::ReadTree(dumps));
            ASSERT_EQ(0, unlink((dumps + "/run.record").c_str()));
            const vexasim::RunResult third = vexasim::RunWithoutPauses(app, {kProgram});
            ASSERT_EQ(0, third.status) << third.out << third.err;
        } else {
            ASSERT_EQ(0, second.status) << second.out << second.err;
        }
        EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
        EXPECT_TRUE(expected == Flash()) << "the flash as after an uninterrupted update";
        ExpectPayloadStagedWhole(tar_);
    }
}

// The restore itself stopped: at the kernel's erase its entry still
// overlaps the ramdisk, at the ramdisk's the directory is the old one over
// a ramdisk whose first blocks hold the kernel, and at its end the flash is
// the old one. A third run completes the update from each.
TEST_F(RedBootKillTest, ARestoreStoppedInTheMiddleIsTakenUpByTheNextRun)
{
    spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    const std::string expected = UninterruptedFlash();
    bool prepared = true;
    for (const char *at : {"log:VEXAMTDErasePartition(/dev/mtd1)", "log:VEXAMTDErasePartition(/dev/mtd2)",
                           "log:the flash is restored as it was"}) {
        SCOPED_TRACE(at);
        if (!prepared) {
            Prepare();
        }
        prepared = false;
        const vexasim::RunResult first = vexasim::RunKilledAt(app, {kProgram}, "log:Finish updating [zImage]");
        const vexasim::RunResult second = vexasim::RunKilledAt(app, {kProgram}, at);
        EXPECT_TRUE(first.signaled) << first.status;
        EXPECT_TRUE(second.signaled) << "the restore was not stopped: exit " << second.status;
        const vexasim::RunResult third = app.Run({kProgram});
        ExpectKilledThenCompleted(second, third);
        EXPECT_TRUE(expected == Flash()) << "the flash as after an uninterrupted update";
    }
}

// A restore that cannot be made, or whose partition reads back other than
// its dump, ends the run before anything new is written; the dumps stay,
// and the next run completes the update.
TEST_F(RedBootKillTest, ARestoreThatFailsKeepsTheDumpsForTheNextRun)
{
    spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    const std::string expected = UninterruptedFlash();
    struct Case {
        const char *name;
        bool eraseRefused = false;   // the ramdisk's partition refuses its erase once
        bool readsBackWrong = false; // the dump written onto the ramdisk's partition gets a byte cleared
    } cases[] = {
        {.name = "an erase refused", .eraseRefused = true},
        {.name = "a partition that reads back wrong", .readsBackWrong = true},
    };
    bool prepared = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!prepared) {
            Prepare();
        }
        prepared = false;
        const vexasim::RunResult first = vexasim::RunKilledAt(app, {kProgram}, "log:Finish updating [zImage]");
        EXPECT_TRUE(first.signaled) << first.status;
        const Files dumps = vexasim::ReadTree(std::string(kPatch) + "/b@ckup");
        if (c.eraseRefused) {
            vexasim::InjectMtdFault(2, "erase", 1, EIO);
        }
        if (c.readsBackWrong) {
            ASSERT_EQ(0, unlink("/bin/dd"));
            Appliance::InstallScript("/bin/dd", "/.vexasim/host/usr/bin/dd \"$@\" || exit $?\n"
                                                "case \" $* \" in\n"
                                                "*\" of=/dev/mtd2 bs=131072 \"*)\n"
                                                "  printf '\\000' | /.vexasim/host/usr/bin/dd of=/dev/mtd2 bs=1 "
                                                "seek=100 conv=notrunc 2>/dev/null;;\n"
                                                "esac\n");
        }
        app.ClearLog();
        const vexasim::RunResult second = app.Run({kProgram});
        EXPECT_EQ(20, second.status) << second.out << second.err;
        EXPECT_EQ(0u, Progress().rfind("P:-20:", 0)) << Progress();
        EXPECT_TRUE(app.Logged("fail to restore the flash from /volume1/upd@te/b@ckup"));
        EXPECT_FALSE(app.Logged("Try to Erase MTD Partition")) << "nothing new was written";
        EXPECT_EQ(dumps, vexasim::ReadTree(std::string(kPatch) + "/b@ckup"));
        if (c.readsBackWrong) {
            ASSERT_EQ(0, unlink("/bin/dd"));
            ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/dd", "/bin/dd"));
        }

        const vexasim::RunResult third = app.Run({kProgram});
        ASSERT_EQ(0, third.status) << third.out << third.err;
        EXPECT_TRUE(expected == Flash()) << "the flash as after an uninterrupted update";
        ExpectPayloadStagedWhole(tar_);
    }
}

// --- A power cut at any point ---------------------------------------------
//
// The same runs under the crash model of a power cut (crash_states.h): at
// every point, what lasts on the volume and on the boot partition or patch
// volume must leave the appliance something to boot from, or the update
// something to take up again.

using vexasim::CrashState;

// Whether every file of the set is whole in the folder with these bytes.
bool HoldsSet(const CrashState &state, const std::string &dir, const Files &set)
{
    for (const auto &[name, bytes] : set) {
        if (state.File(dir + "/" + name) != bytes) {
            return false;
        }
    }
    return true;
}

// What the next boot installs from: the staged payload, whole.
std::string StagedPayloadMissing(const CrashState &state, const std::string &tar)
{
    std::string missing;
    if (state.File("/volume1/VexaUpgrade.tar") != tar) {
        missing += " VexaUpgrade.tar";
    }
    if (state.File("/volume1/VexaUpgradePackages/photo.vpk") != "a package\n") {
        missing += " VexaUpgradePackages";
    }
    if (state.File("/volume1/VexaUpgradeIndexdb.tgz") != "the index database\n") {
        missing += " VexaUpgradeIndexdb.tgz";
    }
    if (state.File("/volume1/VexaUpgradeVexahdpackImg.tgz") != "the hard-disk pack\n") {
        missing += " VexaUpgradeVexahdpackImg.tgz";
    }
    return missing;
}

// What a run of the same patch stages again: the archive in the update
// folder, each other file there or under its staged name.
bool PatchStillStageable(const CrashState &state, const Files &patch)
{
    if (state.File(std::string(kPatch) + "/hda1.tgz") != patch.at("hda1.tgz")) {
        return false;
    }
    const std::pair<const char *, const char *> moved[] = {{"packages/photo.vpk", "VexaUpgradePackages/photo.vpk"},
                                                           {"indexdb.tgz", "VexaUpgradeIndexdb.tgz"},
                                                           {"vexahdpack_img.tgz", "VexaUpgradeVexahdpackImg.tgz"}};
    for (const auto &[source, staged] : moved) {
        const std::string &bytes = patch.at(source);
        if (state.File(std::string(kPatch) + "/" + source) != bytes &&
            state.File(std::string("/volume1/") + staged) != bytes) {
            return false;
        }
    }
    return true;
}

// The judgement of one state of an x86 or UBI run: the boot files hold the
// installed set, or the new one with the payload to install (or the patch
// to stage it again), or else the record of the run and the copies it
// saved are there to put the installed set back.
std::string JudgeBootState(const CrashState &state, const std::string &bootDir, const Files &installed,
                           const Files &updated, const std::string &tar, const Files &patch)
{
    if (HoldsSet(state, bootDir, installed)) {
        return "";
    }
    if (HoldsSet(state, bootDir, updated)) {
        const std::string missing = StagedPayloadMissing(state, tar);
        return missing.empty() || PatchStillStageable(state, patch)
                   ? ""
                   : "the new boot images last, the payload to install and the patch to stage it do not:" + missing;
    }
    const std::string saved = "/volume1/vexab@ckup";
    const std::optional<std::string> record = state.File(saved + "/run.record");
    if (!record || record->empty()) {
        return "the boot files hold neither set, and the record of the run is gone";
    }
    if (!HoldsSet(state, saved, installed)) {
        return "the boot files hold neither set, and the saved copies are not whole";
    }
    return "";
}

// A run that reported success: the payload lasts when it ends.
void ExpectPayloadLastsAtTheEnd(const vexasim::SyncRecording &rec, const std::string &tar)
{
    const std::vector<CrashState> states = rec.States();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ("", StagedPayloadMissing(states.back(), tar))
        << "a power cut right after the success: " << states.back().point << "\n"
        << states.back().Describe();
}

// Runs the update under the sync recorder, with the exit status it must
// end with, and judges every state a power cut may leave on the roots.
std::unique_ptr<vexasim::SyncRecording> RunUnderPowerCuts(const Appliance &app, std::vector<vexasim::SyncRoot> roots,
                                                          int status,
                                                          const std::function<std::string(const CrashState &)> &judge,
                                                          const char *what)
{
    auto rec = std::make_unique<vexasim::SyncRecording>(std::move(roots));
    const vexasim::RunResult run = app.Run({kProgram}, "", 300, rec->RunEnv());
    rec->Stop();
    EXPECT_EQ(status, run.status) << run.out << run.err;
    for (const std::string &failure : rec->Check(judge)) {
        ADD_FAILURE() << failure;
    }
    // Each sync makes something last: a second sync of what one before it
    // synced is a wait for the disk that buys nothing.
    for (const vexasim::SyncEvent &idle : rec->IdleSyncs()) {
        ADD_FAILURE() << "a sync that makes nothing last: " << idle.Text();
    }
    std::printf("%s: %d syncs\n", what, rec->Syncs());
    return rec;
}

// The copies a run saves beside its record (the folder `dir`, in the
// volume) last by one sync of the volume, the barrier before the record
// takes its name: none is synced on its own.
void ExpectTheCopiesLastByOneBarrier(const vexasim::SyncRecording &rec, const std::string &dir)
{
    const std::vector<vexasim::SyncEvent> events = rec.Events();
    const std::string record = "/volume1/" + dir + "/run.record";
    const auto named = std::find_if(events.begin(), events.end(), [&](const vexasim::SyncEvent &e) {
        return e.kind == 'R' && e.fields.size() >= 2 && e.fields[1] == record;
    });
    ASSERT_NE(named, events.end()) << "no record of the run";
    int barriers = 0;
    for (auto e = events.begin(); e != named; ++e) {
        const bool inVolume = !e->fields.empty() && (e->fields[0] == "0" || e->fields[0] == "*");
        if (e->kind == 'S' && inVolume) {
            ++barriers;
        }
        if (e->kind == 'F' && inVolume && e->fields.size() >= 3 && e->fields[1].starts_with(dir + "/") &&
            !e->fields[1].starts_with(dir + "/run.record")) {
            ADD_FAILURE() << "a copy synced on its own: " << e->Text();
        }
    }
    EXPECT_EQ(1, barriers) << "syncs of the volume before the record takes its name";
}

Files TreeOfPatch()
{
    return vexasim::ReadTree(kPatch);
}

// --- The next run from each state ---------------------------------------
//
// What the appliance runs after the cut: the update again from the patch
// folder, on the files the state holds. A cut reboots the appliance, so
// /tmp starts empty, and a fault the test planted for the cut run (a
// decompressor or a flash that fails) is gone.

// Makes `dir` hold what the state holds under `root` (the path programs
// reach it by): nothing else, and a torn file empty, the worst a cut may
// leave of it. The file system's own "lost+found" stays.
void RestoreRoot(const CrashState &state, const std::string &root, const std::string &dir)
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename() != "lost+found") {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
    const std::string prefix = root + "/";
    for (auto it = state.entries.lower_bound(prefix);
         it != state.entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string path = dir + it->first.substr(root.size());
        if (it->second.folder) {
            Appliance::MakeDirs(path);
        } else if (it->first != std::string(kPatch) + "/updater") {
            Appliance::WriteFile(path, it->second.torn ? "" : state.File(it->first).value_or(""));
        }
    }
}

// The volume as the state holds it, with the patch folder as the test made
// it (what a person copies again before running the update again).
void RestoreVolume(const CrashState &state, const Files &patch)
{
    RestoreRoot(state, "/volume1", "/volume1");
    for (const auto &[name, bytes] : patch) {
        if (name != "updater") {
            Appliance::WriteFile(std::string(kPatch) + "/" + name, bytes);
        }
    }
    Appliance::InstallUpdater(std::string(kPatch) + "/updater");
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/tmp", ec)) {
        if (entry.path() != "/tmp/bootmnt") {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }
}

// Runs the update again from each state but the last (the finished run's):
// `restore` puts the boot files of the state in place. It must end as an
// uncut update does: `unlikeAnUncutRun` says what of the boot files (and of
// the copies saved beside them) is not as an uncut update leaves it, "" when
// all is.
void ExpectTheNextRunEndsAsAnUncutOne(Appliance &app, const vexasim::SyncRecording &rec, const Files &patch,
                                      const std::string &tar, const std::function<void(const CrashState &)> &restore,
                                      const std::function<std::string(const CrashState &)> &unlikeAnUncutRun)
{
    std::vector<CrashState> states = rec.States();
    if (!states.empty()) {
        states.pop_back();
    }
    for (const CrashState &state : states) {
        SCOPED_TRACE("the next run after a power cut " + state.point);
        RestoreVolume(state, patch);
        restore(state);
        app.ClearLog();
        const vexasim::RunResult run = vexasim::RunWithoutPauses(app, {kProgram});
        if (run.status != 0) {
            std::string log;
            for (const vexasim::LogLine &line : app.LogLines()) {
                log += line.message + "\n";
            }
            ADD_FAILURE() << "exit " << run.status << "\n"
                          << run.out << run.err << log << "from the state:\n"
                          << state.Describe();
            continue;
        }
        EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
        EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));
        EXPECT_EQ("", unlikeAnUncutRun(state)) << "from the state:\n" << state.Describe();
        ExpectPayloadStagedWhole(tar);
    }
    std::printf("the next run tried from %zu states\n", states.size());
}

// The same on the boot partition or the patch volume: `bootFilesNew` says
// what of the new images is missing after the run, and the copies must be
// those saved of the images installed before the cut run (or of the new
// ones, when the state held them whole): a later rollback puts back what
// they hold.
void ExpectTheNextRunFinishesFromEachState(Appliance &app, const vexasim::SyncRecording &rec, const Files &patch,
                                           const std::string &tar, const Files &installed, const Files &updated,
                                           const std::function<void(const CrashState &)> &restore,
                                           const std::function<std::string()> &bootFilesNew)
{
    ExpectTheNextRunEndsAsAnUncutOne(app, rec, patch, tar, restore, [&](const CrashState &state) {
        std::string unlike = bootFilesNew();
        const Files copies = vexasim::ReadTree("/volume1/vexab@ckup");
        if (!(copies == installed || (copies == updated && HoldsSet(state, "/tmp/bootmnt", updated)))) {
            unlike += "\nthe saved copies are not those of the installed images:\n" + ::testing::PrintToString(copies);
        }
        return unlike;
    });
}

class X86PowerCutTest : public X86KillTest {
protected:
    void SetUp() override
    {
        X86KillTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        installed_ = vexasim::ReadBootPartition(part_->DevPath());
        patch_ = TreeOfPatch();
    }

    // The update run under power cuts, judged as the next boot finds each
    // state.
    std::unique_ptr<vexasim::SyncRecording> Run(int status, const char *what)
    {
        return RunUnderPowerCuts(
            app, {{"/volume1"}, {"/tmp/bootmnt", "", true}}, status,
            [&](const CrashState &state) {
                return JudgeBootState(state, "/tmp/bootmnt", installed_, NewBootFiles(spec_.images), tar_, patch_);
            },
            what);
    }

    // The update run again from the states of a recorded run: the boot
    // partition written as each state holds it.
    void ExpectTheNextRunFinishes(const vexasim::SyncRecording &rec)
    {
        ExpectTheNextRunFinishesFromEachState(
            app, rec, patch_, tar_, installed_, NewBootFiles(spec_.images),
            [&](const CrashState &state) {
                Appliance::MakeDirs("/tmp/bootmnt");
                ASSERT_EQ(0, mount(part_->DevPath().c_str(), "/tmp/bootmnt", "ext2", MS_SILENT, nullptr))
                    << std::strerror(errno);
                RestoreRoot(state, "/tmp/bootmnt", "/tmp/bootmnt");
                ASSERT_EQ(0, umount("/tmp/bootmnt")) << std::strerror(errno);
            },
            [&] {
                return vexasim::ReadBootPartition(part_->DevPath()) == NewBootFiles(spec_.images)
                           ? ""
                           : "the boot partition does not hold the new images";
            });
    }

    Files installed_;
    Files patch_;
};

// The first update makes the folder of saved copies; a second finds it.
TEST_F(X86PowerCutTest, EveryStateOfAFirstAndASecondUpdateRecovers)
{
    for (const char *what : {"x86 first update", "x86 second update"}) {
        SCOPED_TRACE(what);
        const auto rec = Run(0, what);
        ExpectPayloadLastsAtTheEnd(*rec, tar_);
        ExpectTheCopiesLastByOneBarrier(*rec, "vexab@ckup");
        ExpectTheNextRunFinishes(*rec);
        // The second update starts from the installed new release.
        installed_ = vexasim::ReadBootPartition(part_->DevPath());
        tar_ = vexasim::WriteSamplePatch(app, kPatch, spec_);
        patch_ = TreeOfPatch();
    }
}

// Images that never verify are rolled back after the fifth round: until
// the saved images are lasting on the boot partition again, the record of
// the run stays.
TEST_F(X86PowerCutTest, EveryStateOfARollbackRecovers)
{
    // The folder of saved copies is there from an earlier update.
    Appliance::MakeDirs("/volume1/vexab@ckup");
    CorruptImageCopies();
    const auto rec = Run(21, "x86 rollback");
    EXPECT_TRUE(HoldsSet(rec->States().back(), "/tmp/bootmnt", installed_));
    HealImageCopies();
    ExpectTheNextRunFinishes(*rec);
}

// A staging that fails rolls back images that were verified: the record
// of the run must last until the restore's copies do.
TEST_F(X86PowerCutTest, EveryStateOfARollbackAfterAFailedStagingRecovers)
{
    FailExtraction();
    const auto rec = Run(26, "x86 rollback after a failed staging");
    EXPECT_TRUE(HoldsSet(rec->States().back(), "/tmp/bootmnt", installed_));
    EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup/run.record"));
    HealExtraction();
    ExpectTheNextRunFinishes(*rec);
}

class UbiPowerCutTest : public UbiKillTest {
protected:
    void SetUp() override
    {
        UbiKillTest::SetUp();
        installed_ = vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch"));
        patch_ = TreeOfPatch();
    }

    // The MTD partitions keep no cache: what the flash tools wrote is on
    // the flash. The patch volume and the target volume are judged.
    std::unique_ptr<vexasim::SyncRecording> Run(int status, const char *what)
    {
        return RunUnderPowerCuts(
            app, {{"/volume1"}, {"/tmp/bootmnt", vexasim::UbiVolumeDir("ubi0:patch"), false}}, status,
            [&](const CrashState &state) {
                return JudgeBootState(state, "/tmp/bootmnt", installed_, NewBootFiles(kUbiNew), tar_, patch_);
            },
            what);
    }

    // The update run again from every state of a recorded run: the patch
    // volume as the state holds it, and the MTD partitions, which the run
    // writes whatever they hold, back to the installed images, so that
    // only the next run can put the new ones there.
    void ExpectTheNextRunFinishes(const vexasim::SyncRecording &rec)
    {
        ExpectTheNextRunFinishesFromEachState(
            app, rec, patch_, tar_, installed_, NewBootFiles(kUbiNew),
            [&](const CrashState &state) {
                RestoreRoot(state, "/tmp/bootmnt", vexasim::UbiVolumeDir("ubi0:patch"));
                for (const auto &[file, name] : {std::pair<const char *, const char *>{"zImage", "zImage"},
                                                 {"rd.bin", "rd.gz"},
                                                 {"vendor", "vendor"}}) {
                    const vexasim::UbiFlash flash;
                    vexasim::AddMtdPartition(vexasim::UbiMtdNumber(file), name, flash.partitionSize, flash.eraseSize,
                                             kUbiOld.at(file));
                }
            },
            [] {
                std::string missing;
                if (vexasim::ReadTree(vexasim::UbiVolumeDir("ubi0:patch")) != NewBootFiles(kUbiNew)) {
                    missing += " the patch volume";
                }
                for (const auto &[file, bytes] : kUbiNew) {
                    if (vexasim::MtdContent(vexasim::UbiMtdNumber(file)) != vexasim::UbiMtdBytes(bytes)) {
                        missing += " " + file + " in its MTD partition";
                    }
                }
                return missing;
            });
    }

    Files installed_;
    Files patch_;
};

TEST_F(UbiPowerCutTest, EveryStateOfAnUpdateRecovers)
{
    const auto rec = Run(0, "UBI update");
    ExpectPayloadLastsAtTheEnd(*rec, tar_);
    ExpectTheCopiesLastByOneBarrier(*rec, "vexab@ckup");
    ExpectTheNextRunFinishes(*rec);
}

// A kernel that reads back wrong from its partition rolls the update back.
TEST_F(UbiPowerCutTest, EveryStateOfARollbackRecovers)
{
    Appliance::MakeDirs("/volume1/vexab@ckup");
    vexasim::CorruptKernelWrites();
    const auto rec = Run(21, "UBI rollback");
    EXPECT_TRUE(HoldsSet(rec->States().back(), "/tmp/bootmnt", installed_));
    ASSERT_EQ(0, rename("/usr/vexa/real/nandwrite", "/usr/vexa/bin/nandwrite"));
    ExpectTheNextRunFinishes(*rec);
}

// Images that come out wrong in the volume roll the update back too: the
// rollback finds each of them neither the saved copy nor the patch's.
TEST_F(UbiPowerCutTest, EveryStateOfARollbackOfImagesWrittenWrongRecovers)
{
    Appliance::MakeDirs("/volume1/vexab@ckup");
    CorruptImageCopies();
    const auto rec = Run(21, "UBI rollback of images written wrong");
    EXPECT_TRUE(HoldsSet(rec->States().back(), "/tmp/bootmnt", installed_));
    HealImageCopies();
    ExpectTheNextRunFinishes(*rec);
}

TEST_F(UbiPowerCutTest, EveryStateOfARollbackAfterAFailedStagingRecovers)
{
    FailExtraction();
    const auto rec = Run(26, "UBI rollback after a failed staging");
    EXPECT_TRUE(HoldsSet(rec->States().back(), "/tmp/bootmnt", installed_));
    EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup/run.record"));
    for (const auto &[file, bytes] : kUbiOld) {
        EXPECT_TRUE(vexasim::MtdContent(vexasim::UbiMtdNumber(file)) == vexasim::UbiMtdBytes(bytes))
            << file << " in its MTD partition";
    }
    HealExtraction();
    ExpectTheNextRunFinishes(*rec);
}

// The flash as the appliance finds it when it starts again after the cut:
// the chip as the state holds it, and each partition where the directory on
// the chip puts it (the driver's table of partitions is made from the
// directory at boot, whatever the cut run had set), nothing locked and no
// fault planted.
void RestoreFlash(const CrashState &state)
{
    const std::optional<std::string> chip = state.File(kChip);
    ASSERT_TRUE(chip && chip->size() == kChipSize) << "the state holds no whole chip";
    unlink((std::string(kChip) + ".locked").c_str());
    Appliance::WriteFile(kChip, *chip, 0600);
    const FlashPart &directory = kFlash[std::size(kFlash) - 1];
    for (std::size_t i = 0; i < std::size(kFlash); ++i) {
        bool found = false;
        for (uint32_t at = directory.base; at + 256 <= directory.base + directory.size && (*chip)[at] != '\xFF';
             at += 256) {
            if (chip->compare(at, 16, std::string(kFlash[i].name).append(16 - std::strlen(kFlash[i].name), '\0')) !=
                0) {
                continue;
            }
            uint32_t base = 0, size = 0;
            std::memcpy(&base, chip->data() + at + 16, 4);
            std::memcpy(&size, chip->data() + at + 24, 4);
            vexasim::AddMtdWindow(static_cast<int>(i), kFlash[i].name, kChip, base, size, kBlock);
            found = true;
            break;
        }
        ASSERT_TRUE(found) << "the directory on the chip has no entry of " << kFlash[i].name;
    }
}

class RedBootPowerCutTest : public RedBootKillTest {
protected:
    // A fresh flash, patch and volume, and what an uncut update makes of
    // the flash: its chip, and the dumps a run would take of it.
    void Begin()
    {
        Prepare();
        installedChip_ = Appliance::ReadFile(kChip);
        const vexasim::RunResult uncut = vexasim::RunWithoutPauses(app, {kProgram});
        ASSERT_EQ(0, uncut.status) << uncut.out << uncut.err;
        updatedChip_ = Appliance::ReadFile(kChip);
        updatedFlash_ = Flash();
        updatedDumps_ = Dumps();
        Prepare();
        dumps_ = Dumps();
        patch_ = TreeOfPatch();
    }

    static Files Dumps()
    {
        Files dumps;
        for (std::size_t i = 0; i < std::size(kFlash); ++i) {
            dumps[std::string("mtd_") + kFlash[i].name] = vexasim::MtdContent(static_cast<int>(i));
        }
        return dumps;
    }

    // The volume and the flash's chip, which keeps no cache, are judged: a
    // record of the run stands for whole dumps of the installed flash, and
    // a flash that holds neither the installed images nor the new ones is
    // one the record and the dumps are there to put back. The flash is
    // written only after the record lasts beside the dumps, so some state
    // holds both. `flashRestored` judges, beside, a state in force while the
    // flash is written back from the dumps.
    std::unique_ptr<vexasim::SyncRecording> Run(int status, const char *what,
                                                const std::function<bool(const CrashState &)> &flashRestored = nullptr)
    {
        const std::string dir = std::string(kPatch) + "/b@ckup";
        const auto recordLasts = [&](const CrashState &state) {
            const std::optional<std::string> record = state.File(dir + "/run.record");
            return record && !record->empty();
        };
        auto rec = RunUnderPowerCuts(
            app, {{"/volume1"}, {.path = kChip, .noCache = true}}, status,
            [&](const CrashState &state) -> std::string {
                if (recordLasts(state) && !HoldsSet(state, dir, dumps_)) {
                    return "the record of the run lasts, the dumps it stands for do not";
                }
                if (flashRestored && flashRestored(state) && !recordLasts(state)) {
                    return "the flash is written back from the dumps, and the record of the run is gone";
                }
                const std::optional<std::string> chip = state.File(kChip);
                if (!chip) {
                    return "the state holds no chip";
                }
                if (*chip == installedChip_ || recordLasts(state)) {
                    return "";
                }
                if (*chip != updatedChip_) {
                    return "the flash holds neither the installed images nor the new ones, and the record of the run "
                           "is gone";
                }
                const std::string missing = StagedPayloadMissing(state, tar_);
                return missing.empty() || PatchStillStageable(state, patch_)
                           ? ""
                           : "the new images are on the flash, the payload to install and the patch to stage it do "
                             "not last:" +
                                 missing;
            },
            what);
        const std::vector<CrashState> states = rec->States();
        EXPECT_TRUE(std::any_of(states.begin(), states.end(), recordLasts))
            << "no power cut leaves the record of the run and the dumps it stands for";
        return rec;
    }

    // The update run again from every state of a recorded run, with the
    // flash as the state holds it: it ends with the flash an uncut update
    // leaves, and the dumps it worked from (kept aside as it removes them)
    // are those of the installed flash, or of the new one when the state
    // held it whole: had it rolled back, it would have put back a flash
    // that boots.
    void ExpectTheNextRunFinishes(const vexasim::SyncRecording &rec)
    {
        const std::string kept = "/.vexasim/kept-dumps";
        ASSERT_EQ(0, unlink("/bin/rm"));
        Appliance::InstallScript("/bin/rm", "if [ \"$*\" = \"-rf /volume1/upd@te/b@ckup\" ]; then\n"
                                            "  /.vexasim/host/usr/bin/rm -rf /.vexasim/kept-dumps\n"
                                            "  /.vexasim/host/usr/bin/cp -a \"$2\" /.vexasim/kept-dumps\n"
                                            "fi\n"
                                            "exec /.vexasim/host/usr/bin/rm \"$@\"\n");
        ExpectTheNextRunEndsAsAnUncutOne(
            app, rec, patch_, tar_,
            [&](const CrashState &state) {
                std::filesystem::remove_all(kept);
                RestoreFlash(state);
            },
            [&](const CrashState &state) {
                std::string unlike;
                if (updatedFlash_ != Flash()) {
                    unlike += "the flash directory, the chip and the partitions are not as after an uncut update\n";
                }
                const Files dumps = vexasim::ReadTree(kept);
                if (dumps != dumps_ && (dumps != updatedDumps_ || state.File(kChip) != updatedChip_)) {
                    unlike += "the run worked from dumps of neither the installed flash nor the new one it found\n";
                }
                return unlike;
            });
        ASSERT_EQ(0, unlink("/bin/rm"));
        ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/rm", "/bin/rm"));
    }

    std::string installedChip_;
    std::string updatedChip_;
    std::string updatedFlash_;
    Files updatedDumps_;
    Files dumps_;
    Files patch_;
};

TEST_F(RedBootPowerCutTest, EveryStateOfAnUpdateRecovers)
{
    Begin();
    const auto rec = Run(0, "RedBoot update");
    ExpectPayloadLastsAtTheEnd(*rec, tar_);
    ExpectTheCopiesLastByOneBarrier(*rec, "upd@te/b@ckup");
    ExpectTheNextRunFinishes(*rec);
}

// A kernel two blocks larger than its partition: the ramdisk's partition
// moves up for it, and the directory is rewritten an entry at a time. A cut
// between the two entries leaves them overlapping, which the next run puts
// back from the dumps before it updates.
TEST_F(RedBootPowerCutTest, EveryStateOfAGrownKernelUpdateRecovers)
{
    spec_.images["zImage"] = Pattern("larger zImage", 0xA000);
    Begin();
    const auto rec = Run(0, "RedBoot update with a grown kernel");
    ExpectPayloadLastsAtTheEnd(*rec, tar_);
    ExpectTheNextRunFinishes(*rec);
}

// The ramdisk's partition cannot be written: the flash is written back from
// the dumps.
TEST_F(RedBootPowerCutTest, EveryStateOfARollbackRecovers)
{
    Begin();
    vexasim::InjectMtdFault(2, "write", 3, EIO);
    ExpectTheNextRunFinishes(*Run(20, "RedBoot rollback"));
}

// The staging fails after the flash was written and verified: the dumps
// are written back. The rollback's writes of the dumps append their
// partition to a file of the volume that lasts from the start: the state
// the first append makes is the one in force while the flash is written
// back (nothing else changes on the volume from the first erase to the
// end of the restore but what the rollback does once it is done).
TEST_F(RedBootPowerCutTest, EveryStateOfARollbackAfterAFailedStagingRecovers)
{
    Begin();
    const std::string before = Flash();
    FailExtraction();
    Appliance::WriteFile("/volume1/flash.writes", "");
    ASSERT_EQ(0, unlink("/bin/dd"));
    Appliance::InstallScript("/bin/dd", "case \" $* \" in\n"
                                        "*\" bs=131072 \"*) echo \"$3\" >> /volume1/flash.writes;;\n"
                                        "esac\n"
                                        "exec /.vexasim/host/usr/bin/dd \"$@\"\n");
    int restoring = 0;
    const auto rec = Run(26, "RedBoot rollback after a failed staging", [&](const CrashState &state) {
        const bool marked = state.point.find(" flash.writes ") != std::string::npos;
        restoring += marked ? 1 : 0;
        return marked;
    });
    EXPECT_LT(0, restoring) << "no state is in force while the flash is written back";
    EXPECT_TRUE(before == Flash()) << "the flash directory, the chip and the partitions as before the run";
    EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));
    HealExtraction();
    ASSERT_EQ(0, unlink("/bin/dd"));
    ASSERT_EQ(0, symlink("/.vexasim/host/usr/bin/dd", "/bin/dd"));
    ExpectTheNextRunFinishes(*rec);
}

} // namespace
