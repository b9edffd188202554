// The boot lock and the mount of the boot partition, on a real ext2 file
// system behind a loop device of the simulated appliance.
#include <fcntl.h>
#include <signal.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "updt/boot.h"

namespace {

using vexasim::Appliance;

// The key every program of the appliance takes the boot lock by; written
// out, so that a wrong key in the product fails here.
constexpr key_t kBootLockKey = 0x15640735;

// The semaphore's value, or -1 when nobody made it yet.
int SemValue()
{
    // No IPC_CREAT is passed, so this looks the semaphore up without making it. A value of 1 means
    // the lock is free and 0 means a process holds it.
    const int id = semget(kBootLockKey, 1, 0);
    return id < 0 ? -1 : semctl(id, 0, GETVAL);
}

// The product's names read the other way round: VEXABootUnlock() takes the lock and mounts the
// partition, VEXABootLock() unmounts it and gives the lock back. Every test below relies on that
// direction.
class BootLockTest : public vexasim::ApplianceTest {
protected:
    // A test that fails half-way must not leave this process holding the
    // lock into the next test.
    void TearDown() override { VEXABootLock(); }

    // The switch selects USB boot, and the flag file has to exist as well, since a take in this
    // mode fails without it.
    void UsbBoot()
    {
        app.SetProcFile(SZF_SYS_HAS_DYN_MODULE, "1\n");
        app.SetProcFile(SZF_SYS_INSTALL_FLAG, "");
    }
};

// The boot partition as an ext2 file system on a loop device.
class BootPartitionTest : public BootLockTest {
protected:
    void SetUp() override
    {
        part_ = std::make_unique<vexasim::BootPartition>(app);
        // A skip in SetUp() keeps the test body from running, but TearDown() still follows; its
        // release then finds nothing held, which counts as success.
        if (!part_->Ok()) {
            GTEST_SKIP() << "no loop device on this machine: " << part_->Why();
        }
    }
    void TearDown() override
    {
        // The release unmounts the partition, so it comes before the object behind the loop device
        // is destroyed.
        BootLockTest::TearDown();
        part_.reset();
    }
    const vexasim::BootPartition &part() const { return *part_; }

private:
    std::unique_ptr<vexasim::BootPartition> part_;
};

TEST_F(BootLockTest, UsbBootSwitchReadsTheKernelInteger)
{
    struct Case {
        const char *name;
        const char *content; // nullptr: the kernel has no such switch
        int expected;
        const char *logged;
    } cases[] = {
        {"no switch", nullptr, 0, "VEXAManutilIsUsbBoot("},
        {"on", "1\n", 1, nullptr},
        {"off", "0\n", 0, nullptr},
        {"other value", "2\n", 2, nullptr},
        {"not a number", "yes\n", 0, "fgets failed for SZF_SYS_HAS_DYN_MODULE"},
    };
    for (const Case &c : cases) {
        // Each case starts with an empty log, so a match cannot come from the case before it.
        app.ClearLog();
        if (c.content) {
            app.SetProcFile(SZF_SYS_HAS_DYN_MODULE, c.content);
        } else {
            app.RemoveProcFile(SZF_SYS_HAS_DYN_MODULE);
        }
        EXPECT_EQ(c.expected, VEXAManutilIsUsbBoot()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        }
    }
    // The table's first case looks only for the function name; this one pins the message with the
    // full path.
    app.RemoveProcFile(SZF_SYS_HAS_DYN_MODULE);
    app.ClearLog();
    VEXAManutilIsUsbBoot();
    EXPECT_TRUE(app.Logged("failed to open /proc/sys/kernel/vexa_dyn_module"));
}

TEST_F(BootPartitionTest, TakeReleaseTakeAgain)
{
    ASSERT_EQ(0, VEXABootUnlock());
    EXPECT_EQ(0, SemValue());
    EXPECT_TRUE(part().MountedOn(VEXA_BOOT_MOUNT_POINT));
    // Written into the mounted file system as a marker: it must vanish with the unmount and come
    // back with the next mount, which a plain folder at the same path would not show.
    Appliance::WriteFile("/tmp/bootmnt/zImage", "kernel");

    ASSERT_EQ(0, VEXABootLock());
    EXPECT_EQ(1, SemValue());
    EXPECT_FALSE(part().MountedOn(VEXA_BOOT_MOUNT_POINT));
    EXPECT_FALSE(Appliance::Exists("/tmp/bootmnt/zImage"));

    ASSERT_EQ(0, VEXABootUnlock());
    EXPECT_EQ(0, SemValue());
    EXPECT_EQ("kernel", Appliance::ReadFile("/tmp/bootmnt/zImage")) << "the same file system, mounted again";
    struct stat st;
    ASSERT_EQ(0, stat(VEXA_BOOT_MOUNT_POINT, &st));

    semid_ds ds{};
    ASSERT_EQ(0, semctl(semget(kBootLockKey, 1, 0), 0, IPC_STAT, &ds));
    EXPECT_EQ(0666u, ds.sem_perm.mode & 0777u) << "every program of the appliance may take it";
    ASSERT_EQ(0, VEXABootLock());
}

TEST_F(BootPartitionTest, ASecondTakeInAnotherProcessWaitsForTheRelease)
{
    ASSERT_EQ(0, VEXABootUnlock());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Blocks while the parent holds the semaphore, so the marker file below can appear only
        // after the parent's release.
        const int rc = VEXABootUnlock();
        const int fd = open("/tmp/child-took", O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) {
            close(fd);
        }
        VEXABootLock();
        // _exit() ends the child here, so it neither runs the parent's fixture teardown nor goes
        // on with the remaining tests.
        _exit(rc == 0 ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    // With WNOHANG, waitpid() returns 0 while the child is still running; an early exit would give
    // its pid instead.
    EXPECT_EQ(0, waitpid(child, &status, WNOHANG)) << "the child must still wait";
    EXPECT_FALSE(Appliance::Exists("/tmp/child-took"));

    ASSERT_EQ(0, VEXABootLock());
    // The child takes the lock now; should it not, it is ended, not waited for.
    pid_t done = 0;
    // Polls for at most 100 x 50 ms, about 5 seconds, so a lock that is never handed over fails
    // the test instead of hanging it.
    for (int i = 0; i < 100 && done == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = waitpid(child, &status, WNOHANG);
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the release did not let the waiting process take the lock";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Appliance::Exists("/tmp/child-took"));
    // The child released before it exited, so the semaphore is back at 1, not left at 0 by its
    // take.
    EXPECT_EQ(1, SemValue());
}

TEST_F(BootPartitionTest, PartitionInUseElsewhereFailsAndLeavesTheLockReleased)
{
    // An exclusive opener of the device makes every mount of it EBUSY.
    const int holder = open(part().DevPath().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(-1, VEXABootUnlock());
    close(holder);
    // An assertion that stops the test, because the take below would block if the semaphore were
    // still 0.
    ASSERT_EQ(1, SemValue()) << "a lock left held would make the next take wait for ever";
    EXPECT_FALSE(part().MountedOn(VEXA_BOOT_MOUNT_POINT));

    EXPECT_EQ(0, VEXABootUnlock()) << "free again, the lock can be taken";
    EXPECT_EQ(0, VEXABootLock());
}

TEST_F(BootLockTest, DeviceWithoutFileSystemIsReportedAndReleased)
{
    vexasim::BootPartition part(app, "/dev/vexaboot2", "");
    if (!part.Ok()) {
        GTEST_SKIP() << "no loop device on this machine: " << part.Why();
    }
    EXPECT_EQ(-1, VEXABootUnlock());
    // The match ends at "(errno:", so the error number itself is left open.
    EXPECT_TRUE(app.Logged("failed to mount boot device /dev/vexaboot2 /tmp/bootmnt (errno:"));
    EXPECT_EQ(1, SemValue());
}

TEST_F(BootPartitionTest, MountPointMustBeAFolderOfRoot)
{
    struct Case {
        const char *name;
        void (*plant)();
    } cases[] = {
        {"link to another folder", [] { symlink("/mnt", VEXA_BOOT_MOUNT_POINT); }},
        {"plain file", [] { Appliance::WriteFile(VEXA_BOOT_MOUNT_POINT, ""); }},
        {"folder of another user",
         [] {
             // The umask may trim the mode, but the owner is what this case turns on: a real
             // folder that belongs to user 1000.
             mkdir(VEXA_BOOT_MOUNT_POINT, 0777);
             chown(VEXA_BOOT_MOUNT_POINT, 1000, 1000);
         }},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        c.plant();
        EXPECT_EQ(-1, VEXABootUnlock()) << c.name;
        EXPECT_TRUE(app.Logged("/tmp/bootmnt is not a folder owned by root")) << c.name;
        // Following the planted link would have mounted the partition on /mnt, so that folder is
        // checked as well as the mount point.
        EXPECT_FALSE(part().MountedOn("/mnt")) << c.name;
        EXPECT_FALSE(part().MountedOn(VEXA_BOOT_MOUNT_POINT)) << c.name;
        EXPECT_EQ(1, SemValue()) << c.name;
        // One of the two calls removes what was planted: unlink() the link or the file, rmdir()
        // the folder. The other fails and is ignored. A leftover would make the next mkdir() fail.
        unlink(VEXA_BOOT_MOUNT_POINT);
        rmdir(VEXA_BOOT_MOUNT_POINT);
    }
}

TEST_F(BootPartitionTest, UsbBootRaisesAndLowersTheInstallFlag)
{
    UsbBoot();
    ASSERT_EQ(0, VEXABootUnlock());
    // The flag file started out empty, so both the "1" here and the "0" after the release were
    // written by the calls under test.
    EXPECT_EQ("1", Appliance::ReadFile(SZF_SYS_INSTALL_FLAG));
    ASSERT_EQ(0, VEXABootLock());
    EXPECT_EQ("0", Appliance::ReadFile(SZF_SYS_INSTALL_FLAG));

    // Without the flag the take fails and gives the semaphore back.
    app.RemoveProcFile(SZF_SYS_INSTALL_FLAG);
    EXPECT_EQ(-1, VEXABootUnlock());
    EXPECT_TRUE(app.Logged("failed to open /proc/sys/kernel/vexa_install_flag"));
    EXPECT_EQ(1, SemValue());
    EXPECT_FALSE(part().MountedOn(VEXA_BOOT_MOUNT_POINT));
}

TEST_F(BootPartitionTest, ReleaseWithoutHoldingLeavesTheLockAlone)
{
    UsbBoot();
    ASSERT_EQ(0, VEXABootUnlock());
    ASSERT_EQ(0, VEXABootLock());
    EXPECT_EQ(0, VEXABootLock()) << "a second release is no failure";
    // A post without a matching take would raise the value to 2, and two processes could then hold
    // the lock at once.
    EXPECT_EQ(1, SemValue()) << "but posts nothing";
    EXPECT_EQ("0", Appliance::ReadFile(SZF_SYS_INSTALL_FLAG));
    // Calling Signal() directly is held to the same rule: with nothing taken it succeeds and the
    // value stays 1.
    EXPECT_EQ(0, Signal());
    EXPECT_EQ(1, SemValue());

    // Another program's mount of the partition stays.
    ASSERT_EQ(0, VEXABootUnlock());
    // The child inherits a copy of the parent's memory, including any record there of holding the
    // lock, yet its release must neither post nor unmount.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child of the holder never took the lock itself.
        _exit(VEXABootLock() == 0 && part().MountedOn(VEXA_BOOT_MOUNT_POINT) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A post by the child would show as 1 here. The parent's own release below then takes the
    // value from 0 to 1.
    EXPECT_EQ(0, SemValue()) << "still held by this process";
    EXPECT_TRUE(part().MountedOn(VEXA_BOOT_MOUNT_POINT));
    ASSERT_EQ(0, VEXABootLock());
    EXPECT_EQ(1, SemValue());
}

} // namespace
