// The whole normal update on a simulated x86 appliance whose boot partition
// is a real ext2 file system: the program itself for the successful run, and
// the run sequence in this process (with the pauses shortened) for the
// failures and the options.
#include <elf.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "install/install_int.h"
#include "run/run_int.h"
#include "updt/analysis.h"
#include "updt/boot.h"
#include "updt/updater.h"
#include "vlibc/conf.h"
#include "vlibc/pause.h"
#include "x86_appliance.h"

namespace {

#ifdef VEXA_UPDATER_DEBUG_SPLIT
// Whether the ELF program holds a section of that name.
bool HasSection(const std::string &elf, const std::string &name)
{
    Elf64_Ehdr eh;
    if (elf.size() < sizeof(eh)) {
        return false;
    }
    std::memcpy(&eh, elf.data(), sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        return false;
    }
    const auto header = [&](size_t i, Elf64_Shdr *sh) {
        const size_t at = eh.e_shoff + i * eh.e_shentsize;
        if (at + sizeof(*sh) > elf.size()) {
            return false;
        }
        std::memcpy(sh, elf.data() + at, sizeof(*sh));
        return true;
    };
    Elf64_Shdr names;
    if (!header(eh.e_shstrndx, &names)) {
        return false;
    }
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        const size_t at = names.sh_offset + (header(i, &sh) ? sh.sh_name : elf.size());
        if (at < elf.size() && elf.compare(at, name.size() + 1, name.c_str(), name.size() + 1) == 0) {
            return true;
        }
    }
    return false;
}
#endif

using namespace updater::internal;

using vexasim::Appliance;
using Files = std::map<std::string, std::string>;

constexpr const char *kPatch = vexasim::kSamplePatchDir;
constexpr const char *kProgram = "/volume1/upd@te/updater";
constexpr const char *kHostTool = "/.vexasim/host/usr/bin/";

const vexasim::BootImages kOldImages = {
    {"zImage", "old kernel image\n"}, {"rd.bin", "old ramdisk image\n"}, {"vendor", "old vendor data\n"}};

std::vector<std::chrono::microseconds> gPauses;
std::function<void()> gBeforeReadBack; // run in the pause before a read-back

void CountPause(std::chrono::microseconds pause)
{
    gPauses.push_back(pause);
    if (pause == std::chrono::seconds(5) && gBeforeReadBack) {
        gBeforeReadBack();
    }
    usleep(5000);
}

int SemValue()
{
    const int id = semget(VEXA_BOOT_SEM_KEY, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

// A tool of this machine back at its appliance path after a test replaced it.
void RestoreTool(const std::string &path, const std::string &name)
{
    unlink(path.c_str());
    ASSERT_EQ(0, symlink((kHostTool + name).c_str(), path.c_str())) << path;
}

class NormalUpdateTest : public vexasim::ApplianceTest {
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
        vlibc::PauseHookSet(&CountPause);
    }
    void TearDown() override
    {
        vlibc::PauseHookSet(nullptr);
        chdir("/");
        VEXABootLock();
        part_.reset();
        umount2("/volume1", MNT_DETACH);
    }

    // A fresh installed system, old boot partition and sample patch.
    void Prepare(const vexasim::SamplePatchSpec &spec = {})
    {
        ASSERT_EQ(0, chdir("/"));
        app.Run({"/bin/sh", "-c", "rm -rf /volume1/* /tmpRoot /tmp/update.* /var/log/vexaupdate.log"});
        RestoreTool("/bin/cp", "cp");
        RestoreTool("/usr/bin/xz", "xz");
        vexasim::WriteInstalledX86System(app);
        // Only the old images and their list on the partition.
        ClearBootPartition();
        vexasim::WriteBootPartition(part_->DevPath(), kOldImages);
        bootBefore_ = vexasim::ReadBootPartition(part_->DevPath());
        tar_ = vexasim::WriteSamplePatch(app, kPatch, spec);
        Appliance::MakeDirs(std::string(kPatch) + "/b@ckup");
        Appliance::WriteFile(std::string(kPatch) + "/b@ckup/mtd0.img", "a partition dump\n");
        app.ClearLog();
    }

    void ClearBootPartition()
    {
        Appliance::MakeDirs("/tmp/bootmnt", 0777);
        ASSERT_EQ(0, mount(part_->DevPath().c_str(), "/tmp/bootmnt", "ext2", 0, nullptr));
        app.Run({"/bin/sh", "-c", "rm -rf /tmp/bootmnt/*"});
        umount("/tmp/bootmnt");
    }

    // The run sequence in this process, as main starts it.
    int RunInProcess(const std::function<void()> &options = {})
    {
        RunStateReset();
        PlatformChoose(VEXAManutilIsUsbBoot(), VLIBCConfSupportUbifsVolume());
        gRun.isNetworkInstall = access("/initrd", F_OK) != 0 ? 1 : 0;
        if (options) {
            options();
        }
        gPauses.clear();
        return RunNormalUpdate(kProgram);
    }

    static std::string Progress() { return Appliance::ReadFile("/tmp/update.progress"); }
    static std::string UpdateLog()
    {
        return Appliance::Exists("/var/log/vexaupdate.log") ? Appliance::ReadFile("/var/log/vexaupdate.log") : "";
    }
    Files Boot() const { return vexasim::ReadBootPartition(part_->DevPath()); }

    // The patch's images and a list of exactly them, in the table's order.
    static Files NewBoot(const vexasim::BootImages &images)
    {
        Files files(images.begin(), images.end());
        std::string list;
        for (const char *name : {"zImage", "rd.bin", "vendor"}) {
            if (images.count(name)) {
                list += vexasim::ChecksumLineFor(kPatch, name).Text() + "\n";
            }
        }
        files["checksum.vexa"] = list;
        return files;
    }

    static bool Staged()
    {
        for (const char *name : {"VexaUpgrade.tar", "VexaUpgrade.tar.gz", "VexaUpgradePackages",
                                 "VexaUpgradeIndexdb.tgz", "VexaUpgradeVexahdpackImg.tgz"}) {
            if (Appliance::Exists(std::string("/volume1/") + name)) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<vexasim::BootPartition> part_;
    Files bootBefore_;
    std::string tar_;
};

TEST_F(NormalUpdateTest, TheProgramUpdatesTheAppliance)
{
    Prepare();
    const vexasim::SamplePatchSpec spec;
    const vexasim::RunResult run = app.Run({kProgram});
    ASSERT_EQ(0, run.status) << run.out << run.err;

    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
    const std::string log = UpdateLog();
    EXPECT_NE(std::string::npos, log.find("\tUpgrade from version 6.2.4.25426 to version 6.2.4.25556\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\tCongratulation!! The update has been completed!!\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("Failed to accomplish")) << log;

    EXPECT_EQ(NewBoot(spec.images), Boot());
    EXPECT_EQ(bootBefore_, vexasim::ReadTree("/volume1/vexab@ckup"));
    EXPECT_EQ(tar_, Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
    EXPECT_EQ("a package\n", Appliance::ReadFile("/volume1/VexaUpgradePackages/photo.vpk"));
    EXPECT_EQ("the index database\n", Appliance::ReadFile("/volume1/VexaUpgradeIndexdb.tgz"));
    EXPECT_EQ("the hard-disk pack\n", Appliance::ReadFile("/volume1/VexaUpgradeVexahdpackImg.tgz"));
    const Files migration = vexasim::ReadTree("/tmpRoot/.vexa/patch");
    EXPECT_EQ(4u, migration.size());
    for (const char *name : {"zImage", "rd.bin", "updater", "VERSION"}) {
        EXPECT_EQ(Appliance::ReadFile(std::string(kPatch) + "/" + name), migration.at(name)) << name;
    }
#ifdef VEXA_UPDATER_DEBUG_SPLIT
    // The program of the patch, copied for system migration, is the shipped
    // one: its code without its debug information.
    EXPECT_TRUE(HasSection(migration.at("updater"), ".text"));
    EXPECT_FALSE(HasSection(migration.at("updater"), ".debug_info"));
#endif
    EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));
    EXPECT_EQ(1, SemValue());
    EXPECT_FALSE(part_->MountedOn("/tmp/bootmnt"));
    EXPECT_TRUE(app.Logged("This is X86 platform"));
}

TEST_F(NormalUpdateTest, AShortVolumeGetsTheArchiveMovedInstead)
{
    vexasim::SamplePatchSpec spec;
    spec.extractKb = 200 * 1024; // more than the 96 MB volume holds
    Prepare(spec);
    const std::string archive = Appliance::ReadFile(std::string(kPatch) + "/hda1.tgz");
    ASSERT_EQ(0, RunInProcess());
    EXPECT_EQ(archive, Appliance::ReadFile("/volume1/VexaUpgrade.tar.gz"));
    EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();
}

// What a failed or optioned run leaves on the boot partition.
enum class BootAfter { Unchanged, New };

TEST_F(NormalUpdateTest, FailuresAndOptions)
{
    struct Case {
        const char *name;
        std::function<void(Appliance &, vexasim::SamplePatchSpec &)> patch = nullptr; // before the patch is written
        std::function<void(Appliance &)> arrange = nullptr;                           // after it
        std::function<void()> options = nullptr;
        int code = UPDT_EXIT_OK;
        int rounds = 0;     // read-backs, each after a pause of 5 s
        const char *record; // the final progress record's start
        BootAfter boot = BootAfter::Unchanged;
        bool staged = false;
        bool backup = false;    // "vexab@ckup" made
        bool dumpsGone = false; // "b@ckup" removed
        std::vector<const char *> logged = {};
        std::vector<const char *> notLogged = {};
    };
    const auto cksumFailing = [](int failures) {
        return [failures](Appliance &) {
            rename("/usr/bin/cksum", "/usr/bin/cksum.real");
            Appliance::InstallScript("/usr/bin/cksum", "n=$(cat /.vexasim/cksum.count 2>/dev/null || echo 0)\n"
                                                       "echo $((n + 1)) > /.vexasim/cksum.count\n"
                                                       "[ \"$n\" -lt " +
                                                           std::to_string(failures) +
                                                           " ] && exit 1\n"
                                                           "exec /usr/bin/cksum.real \"$@\"\n");
            unlink("/.vexasim/cksum.count");
        };
    };
    const Case cases[] = {
        {
            .name = "a patch without rd.bin",
            .patch = [](Appliance &, vexasim::SamplePatchSpec &s) { s.images.erase("rd.bin"); },
            .code = UPDT_EXIT_PATCH_INFO,
            .record = "P:-19:",
            .logged = {"Lake of rd.bin for upgrade", "fail to initialize patch info"},
        },
        {
            .name = "the backup fails",
            .arrange = [](Appliance &) { Appliance::WriteFile("/volume1/vexab@ckup", "a file in the way\n"); },
            .code = UPDT_EXIT_BACKUP,
            .record = "P:-15:",
            .logged = {"failed to backup images"},
        },
        {
            .name = "a copy into the boot partition fails",
            .arrange =
                [](Appliance &) {
                    unlink("/bin/cp");
                    Appliance::InstallScript("/bin/cp", "[ \"$2\" = /volume1/upd@te/rd.bin ] && exit 1\n"
                                                        "exec /.vexasim/host/usr/bin/cp \"$@\"\n");
                },
            .code = UPDT_EXIT_INSTALL,
            .record = "P:-16:",
            .backup = true,
            .logged = {"fail to install patch.", "failed to install images"},
        },
        {
            .name = "four failed verifications, then a good one",
            .arrange = cksumFailing(4),
            .rounds = 5,
            .record = "R:0:",
            .boot = BootAfter::New,
            .staged = true,
            .backup = true,
            .dumpsGone = true,
            .logged = {"failed to verify images, retry 3"},
            .notLogged = {"failed to verify images, retry 4"},
        },
        {
            .name = "five failed verifications",
            .arrange = cksumFailing(5),
            .code = UPDT_EXIT_VERIFY,
            .rounds = 5,
            .record = "P:-21:",
            .backup = true,
            .dumpsGone = true,
            .logged = {"failed to verify images, retry 4", "Failed to accomplish the update! (errno = 21)"},
        },
        {
            .name = "the decompressor's child killed",
            .arrange =
                [](Appliance &) {
                    unlink("/usr/bin/xz");
                    Appliance::InstallScript("/usr/bin/xz", "kill -9 $PPID\n");
                },
            .code = UPDT_EXIT_STAGING,
            .rounds = 1,
            .record = "C:-26:",
            .backup = true,
            .dumpsGone = true,
            .logged = {"Fail to move/extract hda1 and packages!!"},
        },
        {
            .name = "a patch for another model",
            .patch = [](Appliance &, vexasim::SamplePatchSpec &s) { s.release.unique = "vexa_x86_nas6"; },
            .code = UPDT_ANALYSIS_MODEL,
            .record = "A:-12:",
            .logged = {"fail to analyze, error = 12"},
        },
        {
            .name = "a group update: no analysis, staging or configuration update",
            .patch = [](Appliance &, vexasim::SamplePatchSpec &s) { s.release.unique = "vexa_x86_nas6"; },
            .options = [] { gRun.isGroupUpdate = 1; },
            .rounds = 1,
            .record = "R:0:",
            .boot = BootAfter::New,
            .dumpsGone = true,
            .notLogged = {"fail to analyze", "Original info before upgrade"},
        },
        {
            .name = "a group update ends at the first failed verification, without rollback",
            .arrange = cksumFailing(5),
            .options = [] { gRun.isGroupUpdate = 1; },
            .code = UPDT_EXIT_VERIFY,
            .rounds = 1,
            .record = "P:-21:",
            .boot = BootAfter::New,
            .logged = {"failed to verify images, retry 0"},
            .notLogged = {"failed to verify images, retry 1"},
        },
        {
            .name = "a network install: no configuration update",
            .arrange = [](Appliance &) { rmdir("/initrd"); },
            .rounds = 1,
            .record = "R:0:",
            .boot = BootAfter::New,
            .staged = true,
            .backup = true,
            .dumpsGone = true,
            .logged = {"Congratulation!! The update has been completed!!"},
            .notLogged = {"Original info before upgrade"},
        },
        {
            .name = "a repair run: no analysis, verification or staging",
            .patch = [](Appliance &, vexasim::SamplePatchSpec &s) { s.release.build = 25426; },
            .arrange = cksumFailing(100),
            .options = [] { gRun.isRepair = 1; },
            .record = "R:0:",
            .backup = true,
            .dumpsGone = true,
            .notLogged = {"failed to verify images", "fail to analyze"},
        },
        {
            .name = "the MTD driver's buffer refused",
            .arrange = [](Appliance &) { vexasim::SetMtdBufferAnswer(1, EPERM); },
            .code = UPDT_EXIT_MTD_BUFFER,
            .record = "A:-23:",
            .logged = {"fail to malloc mtd driver buffer"},
        },
        {
            .name = "the fresh mount before a read-back fails",
            .arrange = [](Appliance &) { gBeforeReadBack = [] { rename("/dev/vexaboot2", "/dev/vexaboot2.away"); }; },
            .code = UPDT_EXIT_VERIFY,
            .rounds = 1,
            .record = "P:-21:",
            .boot = BootAfter::New,
            .backup = true,
            .dumpsGone = true,
            .logged = {"fail to unlock boot partition"},
            .notLogged = {"failed to verify images"},
        },
        {
            // The configuration update cannot run: no completion.
            .name = "the installed release unreadable for the configuration update",
            .arrange = [](Appliance &) { gBeforeReadBack = [] { unlink("/etc.defaults/VERSION"); }; },
            .code = UPDT_EXIT_FAILURE,
            .rounds = 1,
            .record = "C:1:",
            .boot = BootAfter::New,
            .staged = true,
            .backup = true,
            .dumpsGone = true,
            .logged = {"failed to get buildnumber from /etc.defaults/VERSION"},
            .notLogged = {"Original info before upgrade", "Congratulation!!"},
        },
        {
            .name = "a RedBoot appliance without a flash directory",
            .options = [] { PlatformChoose(0, 0); },
            .code = UPDT_EXIT_FLASH_DIR,
            .record = "P:-18:",
            .logged = {"This is junior", "fail to get partition info"},
        },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vexasim::SamplePatchSpec spec;
        if (c.patch) {
            c.patch(app, spec);
        }
        Prepare(spec);
        Appliance::WriteFile("/volume1/VexaUpgrade.tar.gz", "staged by an earlier run\n");
        if (c.arrange) {
            c.arrange(app);
        }
        EXPECT_EQ(c.code, RunInProcess(c.options));
        gBeforeReadBack = nullptr;
        if (Appliance::Exists("/dev/vexaboot2.away")) {
            rename("/dev/vexaboot2.away", "/dev/vexaboot2");
        }
        // A rollback also takes away what an earlier run had staged, and a
        // run that stages the archive replaces its earlier form.
        const bool rolledBack = (c.code == UPDT_EXIT_VERIFY || c.code == UPDT_EXIT_STAGING) && !gRun.isGroupUpdate;
        EXPECT_EQ(!rolledBack && !c.staged, Appliance::Exists("/volume1/VexaUpgrade.tar.gz"));
        EXPECT_EQ(0u, Progress().rfind(c.record, 0)) << Progress();
        EXPECT_EQ(c.rounds, std::count(gPauses.begin(), gPauses.end(), std::chrono::seconds(5)));
        // A repair run of the installed build keeps the installed list and
        // replaces the lines of the images it copied.
        if (std::string(c.name).rfind("a repair run", 0) == 0) {
            const Files boot = Boot();
            const std::string &list = boot.at("checksum.vexa");
            for (const auto &[name, bytes] : spec.images) {
                EXPECT_EQ(bytes, boot.at(name)) << name;
                EXPECT_NE(std::string::npos, list.find(vexasim::ChecksumLineFor(kPatch, name).Text() + "\n")) << list;
            }
            // The three new lines and the totals line: no old image line.
            EXPECT_EQ(4, std::count(list.begin(), list.end(), '\n')) << list;
        } else {
            EXPECT_EQ(c.boot == BootAfter::New ? NewBoot(spec.images) : bootBefore_, Boot());
        }
        // An earlier run's staged archive is gone after a rollback or a
        // successful staging, and left alone by runs that stage nothing.
        if (c.staged) {
            EXPECT_EQ(tar_, Appliance::ReadFile("/volume1/VexaUpgrade.tar"));
        } else {
            EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
        }
        EXPECT_EQ(c.backup, Appliance::Exists("/volume1/vexab@ckup/zImage"));
        EXPECT_EQ(c.dumpsGone, !Appliance::Exists(std::string(kPatch) + "/b@ckup"));
        EXPECT_EQ(1, SemValue());
        EXPECT_FALSE(part_->MountedOn("/tmp/bootmnt"));
        for (const char *text : c.logged) {
            EXPECT_TRUE(app.Logged(text)) << text;
        }
        for (const char *text : c.notLogged) {
            EXPECT_FALSE(app.Logged(text)) << text;
        }
        if (c.code != 0) {
            EXPECT_NE(std::string::npos,
                      UpdateLog().find("Failed to accomplish the update! (errno = " + std::to_string(c.code) + ")"));
        }
        // The working folder is given back.
        char cwd[256];
        EXPECT_STREQ("/", getcwd(cwd, sizeof(cwd)));
        if (Appliance::Exists("/usr/bin/cksum.real")) {
            rename("/usr/bin/cksum.real", "/usr/bin/cksum");
        }
        unlink("/sys/class/mtd/buffer/reserve_errno");
    }
}

} // namespace

namespace {

TEST_F(NormalUpdateTest, AnotherTargetVolumeReceivesTheBackupAndTheStagedFiles)
{
    Prepare();
    Appliance::MakeDirs("/volume2");
    ASSERT_EQ(0, RunInProcess([] { std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "/volume2"); }));
    EXPECT_EQ(tar_, Appliance::ReadFile("/volume2/VexaUpgrade.tar"));
    EXPECT_EQ("a package\n", Appliance::ReadFile("/volume2/VexaUpgradePackages/photo.vpk"));
    EXPECT_EQ(bootBefore_, vexasim::ReadTree("/volume2/vexab@ckup"));
    EXPECT_FALSE(Staged());
    EXPECT_FALSE(Appliance::Exists("/volume1/vexab@ckup"));
    app.Run({"/bin/rm", "-rf", "/volume2"});
}

// "vexab@ckup" keeps the copies of an earlier release, which pass their
// list, and the partition's images do not match its list (a repair run of
// another build keeps the old list): a failed installation must put back
// what this run found on the partition. A record of the run that saved
// those copies, on another installed build, changes nothing.
TEST_F(NormalUpdateTest, AFailedInstallPutsBackThePartitionAsThisRunFoundIt)
{
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "with the record of the earlier run" : "without a record");
        Prepare();
        const std::string saved = "/volume1/vexab@ckup";
        const std::string earlierList = vexasim::WriteEarlierReleaseCopies(saved).at("checksum.vexa");
        if (record) {
            vexasim::WriteRunRecord(saved, "25426", "24922", {"zImage", "rd.bin", "vendor"},
                                    {"zImage", "rd.bin", "vendor", "checksum.vexa"});
        }
        ASSERT_EQ(0, mount(part_->DevPath().c_str(), "/tmp/bootmnt", "ext2", 0, nullptr));
        Appliance::WriteFile("/tmp/bootmnt/checksum.vexa", earlierList);
        umount("/tmp/bootmnt");
        const Files before = Boot();
        ASSERT_NE(bootBefore_, before);
        unlink("/bin/cp");
        Appliance::InstallScript("/bin/cp", "[ \"$2\" = /volume1/upd@te/rd.bin ] && exit 1\n"
                                            "exec /.vexasim/host/usr/bin/cp \"$@\"\n");

        EXPECT_EQ(UPDT_EXIT_INSTALL, RunInProcess());
        EXPECT_EQ(before, Boot());
        EXPECT_FALSE(Appliance::Exists(saved + "/run.record")) << "the restore ended the run";
    }
}

// Two I/O errors in one run: the copy of the vendor data (an image the patch
// need not carry) fails, leaving an empty copy or none, and then the kernel
// cannot be installed. The restore puts back only what the run replaced or
// was replacing: the vendor data it never reached stays as it is. A run
// after that finishes the update.
TEST_F(NormalUpdateTest, AFailedCopyAndAFailedInstallLeaveWhatTheRunNeverReached)
{
    const struct {
        const char *name;
        const char *copyOfVendor; // what the failing copy does before its status
    } cases[] = {
        {"an I/O error leaves an empty copy", ": > \"$3/vendor\"; exit 1"},
        {"a full volume leaves no copy", "exit 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        unlink("/bin/cp");
        Appliance::InstallScript("/bin/cp", std::string("[ \"$2\" = /tmp/bootmnt/vendor ] && { ") + c.copyOfVendor +
                                                "; }\n"
                                                "[ \"$2\" = /volume1/upd@te/zImage ] && exit 1\n"
                                                "exec /.vexasim/host/usr/bin/cp \"$@\"\n");
        EXPECT_EQ(UPDT_EXIT_INSTALL, RunInProcess());
        EXPECT_EQ(bootBefore_, Boot());
        RestoreTool("/bin/cp", "cp");
        ASSERT_EQ(0, RunInProcess()) << "the update by hand";
        EXPECT_EQ(NewBoot(vexasim::SamplePatchSpec().images), Boot());
        EXPECT_EQ(bootBefore_.at("vendor"), Appliance::ReadFile("/volume1/vexab@ckup/vendor"))
            << "the vendor data saved is the installed one";
    }
}

// The record of a stopped run of this update whose copies were changed
// since: over a partition that shows no run acted on it, it is set aside and
// the update goes on; over one the stopped run had begun to write (the
// patch's kernel in place, or the kernel cut short) the run stops and says
// what to do, and doing it finishes the update.
TEST_F(NormalUpdateTest, ARecordWithChangedCopiesIsNoDeadEnd)
{
    const std::string saved = "/volume1/vexab@ckup";
    const struct {
        const char *name;
        std::size_t kernelBytes; // of the patch's kernel on the partition; 0: the old one
        bool whole;
    } cases[] = {
        {"nothing written yet", 0, false},
        {"the kernel already written", 0, true},
        {"the kernel cut short", 10, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Prepare();
        for (const auto &[name, bytes] : bootBefore_) {
            Appliance::WriteFile(saved + "/" + name, bytes);
        }
        vexasim::WriteRunRecord(saved, "25556", "25426", {"zImage", "rd.bin", "vendor"},
                                {"zImage", "rd.bin", "vendor", "checksum.vexa"});
        Appliance::WriteFile(saved + "/rd.bin", "a changed ramdisk\n");
        if (c.whole || c.kernelBytes > 0) {
            const std::string kernel = Appliance::ReadFile(std::string(kPatch) + "/zImage");
            ASSERT_EQ(0, mount(part_->DevPath().c_str(), "/tmp/bootmnt", "ext2", 0, nullptr));
            Appliance::WriteFile("/tmp/bootmnt/zImage", c.whole ? kernel : kernel.substr(0, c.kernelBytes));
            umount("/tmp/bootmnt");
            EXPECT_EQ(UPDT_EXIT_BACKUP, RunInProcess());
            const std::string message = Appliance::ReadFile("/tmp/update.message");
            EXPECT_NE(std::string::npos, message.find("Remove " + saved + "/run.record")) << message;
            EXPECT_TRUE(app.Logged("cannot be trusted"));
            unlink((saved + "/run.record").c_str());
        }
        ASSERT_EQ(0, RunInProcess());
        EXPECT_EQ(NewBoot(vexasim::SamplePatchSpec().images), Boot());
    }
}

TEST_F(NormalUpdateTest, ThePatchsBootLoaderScriptRunsFromTheUpdateDirectory)
{
    Prepare();
    // Its own exit status does not matter.
    Appliance::WriteFile(std::string(kPatch) + "/uboot_do_upd.sh", "pwd > /volume1/uboot.ran\nexit 3\n");
    ASSERT_EQ(0, RunInProcess());
    EXPECT_EQ(std::string(kPatch) + "\n", Appliance::ReadFile("/volume1/uboot.ran"));
    EXPECT_FALSE(app.Logged("Skip bootloader update"));
}

} // namespace
