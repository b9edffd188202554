// The progress and message records, the update log, the staged-file
// removal, the mount helpers and the command runner.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "appliance_test.h"
#include "run/run_int.h"
#include "updt/status.h"
#include "updt/updater.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

// The record writers keep their state in files at fixed paths and in the global gRun, so the
// fixture resets the run state before each test. A target volume written into gRun by one test is
// then not what the next one starts from.
class StatusTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { RunStateReset(); }
};

TEST_F(StatusTest, ProgressRecordIsOverwrittenInPlace)
{
    // A record is the letter, the number and six blanks, however wide the number is: "P:100:" and
    // six blanks make 12 bytes.
    ASSERT_EQ(0, UPDTProgressSet('P', 100));
    EXPECT_EQ("P:100:      ", Appliance::ReadFile("/tmp/update.progress"));
    // "C:0:" and its six blanks are only 10 bytes. The file is not cut, so the last two of the
    // eight blanks expected here are left from the 12-byte record before.
    ASSERT_EQ(0, UPDTProgressSet('C', 0));
    // The shorter record's blanks cover the tail of the longer one.
    EXPECT_EQ("C:0:" + std::string(8, ' '), Appliance::ReadFile("/tmp/update.progress"));
    ASSERT_EQ(0, UPDTProgressSet('P', -21));
    EXPECT_EQ("P:-21:" + std::string(6, ' '), Appliance::ReadFile("/tmp/update.progress"));
}

TEST_F(StatusTest, ProgressFileIsCreatedReadableWhateverTheUmask)
{
    // A umask of 077 would turn a plain 0644 creation into 0600, so the expected mode shows that
    // the writer sets it itself. The old umask goes back before the first assertion, because a
    // failing ASSERT leaves the test and the umask belongs to the whole process.
    const mode_t old = umask(077);
    const int rc = UPDTProgressSet('A', 0);
    umask(old);
    ASSERT_EQ(0, rc);
    struct stat st;
    ASSERT_EQ(0, stat("/tmp/update.progress", &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST_F(StatusTest, ProgressFileLinkIsNotFollowed)
{
    Appliance::WriteFile("/etc/shadow", "root:x:0\n", 0600);
    ASSERT_EQ(0, symlink("/etc/shadow", "/tmp/update.progress"));
    // The open fails on the link itself, so the target keeps its bytes and the caller gets the
    // status for a failed open.
    EXPECT_EQ(UPDT_STATUS_OPEN_FAILED, UPDTProgressSet('A', 0));
    EXPECT_EQ("root:x:0\n", Appliance::ReadFile("/etc/shadow"));
}

TEST_F(StatusTest, ProgressGivesUpWhileAnotherProcessHoldsTheLock)
{
    // The file has to exist first: the child opens it without O_CREAT.
    ASSERT_EQ(0, UPDTProgressSet('A', 10));
    // The holder keeps the lock until told to let go, so that the refusal
    // does not depend on how busy the machine is.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child opens the file itself after the fork. A flock lock belongs to the open file
        // description, so a descriptor inherited from the parent would share the lock with it.
        const int fd = open("/tmp/update.progress", O_RDONLY);
        flock(fd, LOCK_EX);
        (void)write(ready[1], "x", 1);
        char go;
        (void)read(release[0], &go, 1);
        // Leaving by _exit drops the lock with the descriptor and skips the exit handlers and
        // stdio buffers copied from the test process.
        _exit(0);
    }
    char c;
    // The byte arrives only after the child's flock call has returned, so the attempt below cannot
    // run ahead of it.
    ASSERT_EQ(1, read(ready[0], &c, 1));
    // The child is released only after this call, so a writer that waited without limit would hang
    // the test here.
    EXPECT_EQ(UPDT_STATUS_LOCK_FAILED, UPDTProgressSet('P', 50));
    ASSERT_EQ(1, write(release[1], "x", 1));
    int status;
    // Waiting for the child's end makes sure the lock is gone before the last attempt.
    waitpid(pid, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        close(fd);
    }
    // The refused record left nothing behind: still "A:10:" and its six blanks, 11 bytes.
    EXPECT_EQ("A:10:      ", Appliance::ReadFile("/tmp/update.progress"));
    EXPECT_EQ(0, UPDTProgressSet('P', 50)) << "free again once the holder is gone";
}

TEST_F(StatusTest, MessageRecordOverwritesTheStartOfTheFile)
{
    ASSERT_EQ(0, UPDTMessageSet("extramsg", "a longer first message"));
    // The second record is 16 bytes and the first was 33, so the last 17 bytes of the first, from
    // "er first" on, stay in the file.
    ASSERT_EQ(0, UPDTMessageSet("extramsg", "short"));
    EXPECT_EQ("extramsg=\"short\"er first message\"", Appliance::ReadFile("/tmp/update.message"));
}

TEST_F(StatusTest, LogLinesCarryTheirTime)
{
    UPDTLogWrite("Start of the update...");
    // A null text adds no line at all: regex_match has to cover the whole log, and the pattern has
    // room for two lines only.
    UPDTLogWrite(nullptr);
    // The percent sign must come out as written, which it would not if the text were used as a
    // format.
    UPDTLogWrite("100% done");
    const std::string log = Appliance::ReadFile("/var/log/vexaupdate.log");
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\tStart of the update\.\.\.\n)"
                                                 R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\t100% done\n)")))
        << log;
}

TEST_F(StatusTest, LogRotation)
{
    // The limit itself is still allowed: 10000 bytes stay, 10001 are cut to 0. A log over the
    // limit is emptied but remains as a file, and a missing one gives -1 and is not created.
    struct Case {
        const char *name;
        long size; // -1: no log
        int result;
        long sizeAfter;
    } cases[] = {
        {"no log", -1, -1, -1},         {"empty", 0, 0, 0},        {"exactly the limit", 10000, 0, 10000},
        {"one byte over", 10001, 0, 0}, {"far over", 50000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/var/log/vexaupdate.log");
        if (c.size >= 0) {
            Appliance::WriteFile("/var/log/vexaupdate.log", std::string(static_cast<std::size_t>(c.size), 'x'));
        }
        EXPECT_EQ(c.result, UPDTLogRotate());
        struct stat st;
        if (c.sizeAfter < 0) {
            EXPECT_NE(0, stat("/var/log/vexaupdate.log", &st));
        } else {
            ASSERT_EQ(0, stat("/var/log/vexaupdate.log", &st));
            EXPECT_EQ(c.sizeAfter, st.st_size);
        }
    }
}

TEST_F(StatusTest, RemoveUpgradeFilesTakesOnlyTheStagedFiles)
{
    // One of the staged names is a folder with a file in it, so the removal has to take its
    // contents too.
    for (const char *name : {"VexaUpgrade.tar", "VexaUpgrade.tar.gz", "VexaUpgradeIndexdb.tgz",
                             "VexaUpgradeVexahdpackImg.tgz", "VexaUpgradePackages/a.pkg", "keep.txt"}) {
        Appliance::WriteFile(std::string("/volume1/") + name, "x");
    }
    UPDTRemoveUpgradeFiles();
    for (const char *name : {"VexaUpgrade.tar", "VexaUpgrade.tar.gz", "VexaUpgradeIndexdb.tgz",
                             "VexaUpgradeVexahdpackImg.tgz", "VexaUpgradePackages"}) {
        EXPECT_FALSE(Appliance::Exists(std::string("/volume1/") + name)) << name;
    }
    EXPECT_TRUE(Appliance::Exists("/volume1/keep.txt"));

    app.ClearLog();
    UPDTRemoveUpgradeFiles();
    EXPECT_TRUE(app.LogLines().empty()) << "nothing there: nothing done, nothing logged";
}

TEST_F(StatusTest, RemoveUpgradeFilesUsesTheTargetVolume)
{
    Appliance::WriteFile("/volume2/VexaUpgrade.tar", "x");
    Appliance::WriteFile("/volume1/VexaUpgrade.tar", "x");
    // With a target volume set, the same file name on /volume1 is out of reach.
    std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "/volume2");
    UPDTRemoveUpgradeFiles();
    EXPECT_FALSE(Appliance::Exists("/volume2/VexaUpgrade.tar"));
    EXPECT_TRUE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
}

TEST_F(StatusTest, ExecuteCountsOnlyAZeroExitAsSuccess)
{
    // The commands go through a shell. "exit 3" comes back as -1 and not as 3, "kill -9 $$" ends
    // the shell by a signal so that there is no exit status, and a program that is not found
    // counts as a failure as well.
    struct Case {
        const char *cmd;
        int result;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", -1},
        {"kill -9 $$", -1},
        {"/no/such/program", -1},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        EXPECT_EQ(c.result, UPDTExecute(c.cmd)) << c.cmd;
        // Both texts have to be in the log when the command fails; after a success they must not
        // both be there.
        EXPECT_EQ(c.result != 0, app.Logged(std::string("UPDTExecute(")) &&
                                     app.Logged(std::string("failed to execute cmd=[") + c.cmd + "]"))
            << c.cmd;
    }
    EXPECT_EQ(-1, UPDTExecute(nullptr));
}

class MountTest : public StatusTest {
protected:
    // The fake has a single response, which serves repeated calls too: the test of the failing
    // mount gets 32 from it twice.
    void InstallMount(int status)
    {
        vexasim::FakeSpec spec;
        spec.responses = {{status, "", ""}};
        app.InstallFake("/bin/mount", spec);
    }
};

TEST_F(MountTest, UbifsVolumeAlreadyMountedThereIsNotMountedAgain)
{
    InstallMount(0);
    Appliance::MakeDirs("/tmp/bootmnt");
    // The entry counts as mounted because both its device and its mount point match; the root
    // volume has the same type but is no match.
    app.SetProcFile("/proc/mounts", "ubi0:rootfs / ubifs rw 0 0\nubi0:patch /tmp/bootmnt ubifs rw,relatime 0 0\n");
    EXPECT_EQ(0, UPDTMountUbifsVolume("ubi0:patch", "/tmp/bootmnt"));
    EXPECT_TRUE(app.Calls("/bin/mount").empty());
    EXPECT_TRUE(app.Logged("Ubifs root [ubi0:patch] is already mounted on [/tmp/bootmnt]"));
}

TEST_F(MountTest, UbifsVolumeIsMountedWithItsType)
{
    InstallMount(0);
    app.SetProcFile("/proc/mounts", "ubi0:rootfs / ubifs rw 0 0\n");
    EXPECT_EQ(0, UPDTMountUbifsVolume("ubi0:patch", "/tmp/bootmnt"));
    struct stat st;
    EXPECT_EQ(0, stat("/tmp/bootmnt", &st)) << "the mount point is made";
    const std::vector<vexasim::FakeCall> calls = app.Calls("/bin/mount");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-t", "ubifs", "ubi0:patch", "/tmp/bootmnt"}), calls[0].args);
}

TEST_F(MountTest, FailingMountGivesItsStatus)
{
    InstallMount(32);
    app.SetProcFile("/proc/mounts", "ubi0:rootfs / ubifs rw 0 0\n");
    // The tool's own exit status, here 32, is handed on unchanged instead of being turned into -1.
    EXPECT_EQ(32, UPDTMountUbifsVolume("ubi0:patch", "/tmp/bootmnt"));
    EXPECT_TRUE(app.Logged("Fail to mount ubifs volume [ubi0:patch] on [/tmp/bootmnt]"));

    EXPECT_EQ(32, UPDTMountRootPartition("/dev/md0"));
    EXPECT_TRUE(app.Logged("mount root partition failed. devPath=/dev/md0, path=/tmpRoot"));
}

TEST_F(MountTest, RootPartitionMountedFromAnotherDeviceIsMounted)
{
    InstallMount(0);
    Appliance::MakeDirs("/tmpRoot");
    // A mount point in use is not enough: the device differs, so the mount is still carried out.
    app.SetProcFile("/proc/mounts", "/dev/sda1 /tmpRoot ext4 rw 0 0\n");
    EXPECT_EQ(0, UPDTMountRootPartition("/dev/md0"));
    ASSERT_EQ(1u, app.Calls("/bin/mount").size());
    EXPECT_EQ((std::vector<std::string>{"/dev/md0", "/tmpRoot"}), app.Calls("/bin/mount")[0].args);

    app.SetProcFile("/proc/mounts", "/dev/md0 /tmpRoot ext4 rw 0 0\n");
    EXPECT_EQ(0, UPDTMountRootPartition("/dev/md0"));
    // The count is still the one from the first half, so the second call did not reach the tool.
    EXPECT_EQ(1u, app.Calls("/bin/mount").size()) << "already mounted from that device";
    EXPECT_TRUE(app.Logged("already mounted. dev=/dev/md0, path=/tmpRoot"));
}

TEST_F(MountTest, UmountIsForcedAndGivesItsStatus)
{
    vexasim::FakeSpec spec;
    // The responses are used in order: the first call succeeds, the second exits with 1.
    spec.responses = {{0, "", ""}, {1, "", ""}};
    app.InstallFake("/bin/umount", spec);
    EXPECT_EQ(0, UPDTUmount("/tmp/bootmnt"));
    EXPECT_EQ(1, UPDTUmount("/tmpRoot"));
    const std::vector<vexasim::FakeCall> calls = app.Calls("/bin/umount");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-f", "/tmp/bootmnt"}), calls[0].args);
    EXPECT_EQ((std::vector<std::string>{"-f", "/tmpRoot"}), calls[1].args);
}

TEST_F(MountTest, DeviceNamesAreNeverShellText)
{
    InstallMount(0);
    app.SetProcFile("/proc/mounts", "ubi0:rootfs / ubifs rw 0 0\n");
    // A shell would end the command at the semicolon and create the file. The whole string has to
    // arrive as the tool's first argument instead.
    EXPECT_EQ(0, UPDTMountRootPartition("/dev/md0; touch /tmp/owned"));
    EXPECT_FALSE(Appliance::Exists("/tmp/owned"));
    ASSERT_EQ(1u, app.Calls("/bin/mount").size());
    EXPECT_EQ("/dev/md0; touch /tmp/owned", app.Calls("/bin/mount")[0].args[0]);
}

} // namespace
