// Space locks between processes of the appliance: the first lock makes its
// file and semaphore, a held lock times out for the next process, a killed
// holder releases it, and a semaphore set that was made without its value
// neither deadlocks a caller nor stays behind.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "appliance_test.h"
#include "child_process.h"
#include "vexa/lock.h"
#include "vlibc/error_state.h"

namespace {

using Clock = std::chrono::steady_clock;
using storage_test::InChild;

// Exercises locks that are System V semaphores, found through ftok on a lock file: value 1 means
// free and 0 means held. The lock returns the semaphore's id, which the unlock takes back. Because
// the sets belong to the system and not to a process, child processes compete with the test for
// the same lock. Making a set and giving it its value are two steps, and the later tests stop
// between them on purpose.
constexpr const char *kVgLockFile = "/tmp/space/lock/action_lvm_vg.lock";

// Reads without waiting and gives -1 if the set is gone. A 0 has two meanings: a held lock, or a
// new set whose value was never set.
int SemValue(int semid)
{
    return semctl(semid, 0, GETVAL);
}

using SpaceLockTest = vexasim::ApplianceTest;

// The semaphore set of the VG lock as another process makes it, before it
// sets the value: the id, or -1.
int MakeSetOfTheVgLock()
{
    // ftok needs an existing file, so the folder and the file come first. IPC_EXCL makes semget
    // fail if the set is already there, so a valid id is always a fresh set.
    vexasim::Appliance::MakeDirs("/tmp/space/lock");
    vexasim::Appliance::WriteFile(kVgLockFile, "");
    return semget(ftok(kVgLockFile, 0), 1, IPC_CREAT | IPC_EXCL | 0666);
}

TEST_F(SpaceLockTest, FirstLockMakesItsFileAndASemaphoreOfValueOne)
{
    // Neither the folder nor the file exists yet, so the lock call must make both.
    ASSERT_FALSE(app.Exists("/tmp/space/lock"));
    const int semid = VEXASpaceLock(SPACE_LOCK_LVM_VG, 10);
    ASSERT_GE(semid, 0);
    EXPECT_TRUE(app.Exists(kVgLockFile));
    // Without IPC_CREAT semget only finds an existing set, so equal ids prove that the lock used
    // this file and project id 0 for its key.
    EXPECT_EQ(semid, semget(ftok(kVgLockFile, 0), 1, 0));
    EXPECT_EQ(0, SemValue(semid));
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
    EXPECT_EQ(1, SemValue(semid));

    // The same set serves the next lock of the bit.
    EXPECT_EQ(semid, VEXASpaceLock(SPACE_LOCK_LVM_VG, 10));
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
}

TEST_F(SpaceLockTest, OnlyBitsOfTheTableNameALock)
{
    // None of these names exactly one lock: 0 has no bit, 0x3 has two, 0x800 lies outside the
    // table and -1 has all bits set.
    for (int bit : {0, 0x3, 0x800, -1}) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(-1, VEXASpaceLock(bit, 1));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(nullptr, VEXASpaceLockFileGet(bit));
    }
    EXPECT_STREQ("/tmp/space/lock/action_iscsi_snapshot_progress.lock",
                 VEXASpaceLockFileGet(SPACE_LOCK_ISCSI_SNAPSHOT_PROGRESS));
    EXPECT_EQ(-1, VEXASpaceUnlock(-1));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(SpaceLockTest, SecondProcessFailsWithTimeoutWhileTheLockIsHeld)
{
    const int semid = VEXASpaceLock(SPACE_LOCK_BATCH, 10);
    ASSERT_GE(semid, 0);
    // Taken before the child starts, so the time measured contains its full wait of one second.
    const auto start = Clock::now();
    const int status = InChild(
        [] { return VEXASpaceLock(SPACE_LOCK_BATCH, 1) == -1 && VLIBCErrorCodeGet() == VLIBC_ERR_TIMEOUT ? 0 : 1; });
    EXPECT_EQ(0, status);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
    // Another lock is not held by the first.
    EXPECT_EQ(0, InChild([] { return VEXASpaceLock(SPACE_LOCK_SERVICE, 1) >= 0 ? 0 : 1; }));
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
    // The same request that timed out above now succeeds, so it was the held lock that stopped it.
    EXPECT_EQ(0, InChild([] { return VEXASpaceLock(SPACE_LOCK_BATCH, 1) >= 0 ? 0 : 1; }));
}

TEST_F(SpaceLockTest, KilledHolderReleasesTheLock)
{
    // The pipe tells the test when the child has the lock; without it the parent could try first
    // and win.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t holder = fork();
    if (holder == 0) {
        const char held = VEXASpaceLock(SPACE_LOCK_LVM_VG, SPACE_LOCK_NO_LIMIT) >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &held, 1);
        // Keeps the holder alive with the lock until the signal arrives. It never unlocks by
        // itself.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early ends the read with 0 bytes and
    // does not leave it waiting forever.
    close(ready[1]);
    char held = 0;
    ASSERT_EQ(1, read(ready[0], &held, 1));
    close(ready[0]);
    ASSERT_EQ('y', held);
    // A limit of 0 fails at once when the lock is held, so this proves the holder has it without
    // slowing the test.
    EXPECT_EQ(-1, VEXASpaceLock(SPACE_LOCK_LVM_VG, 0));
    kill(holder, SIGKILL);
    // Once the child has been reaped its exit is complete, and the kernel has undone its semaphore
    // operations.
    waitpid(holder, nullptr, 0);

    const int semid = VEXASpaceLock(SPACE_LOCK_LVM_VG, 2);
    EXPECT_GE(semid, 0);
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
}

TEST_F(SpaceLockTest, SetMadeWithoutItsValueIsMadeAgainInsteadOfWaitedOn)
{
    // A maker that died between making the set and setting its value.
    const int halfMade = MakeSetOfTheVgLock();
    ASSERT_GE(halfMade, 0);
    ASSERT_EQ(0, SemValue(halfMade));

    const auto start = Clock::now();
    // The limit of 30 seconds is far above the 10 allowed below, so waiting until the timeout
    // cannot pass for a repair.
    const int semid = VEXASpaceLock(SPACE_LOCK_LVM_VG, 30);
    ASSERT_GE(semid, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(app.Logged("was made but never set"));
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
    EXPECT_EQ(1, SemValue(semid));
}

TEST_F(SpaceLockTest, SetWhoseValueWasSetIsUsedAsItIs)
{
    const int made = MakeSetOfTheVgLock();
    ASSERT_GE(made, 0);
    // Finishes the second step of the making, so this set is free and differs from the half-made
    // one only in its value.
    ASSERT_EQ(0, semctl(made, 0, SETVAL, 1));

    const auto start = Clock::now();
    // The same id shows that the set was kept, and the short time that no repair wait took place.
    EXPECT_EQ(made, VEXASpaceLock(SPACE_LOCK_LVM_VG, 30));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(app.Logged("was made but never set"));
}

TEST_F(SpaceLockTest, SetWhoseValueCannotBeSetIsRemoved)
{
    // A seccomp filter cannot be taken off again, so it is set in a child and ends with it. The
    // set and the log outlast the child, and the test inspects them afterwards.
    const int status = InChild([] {
        // SETVAL (16) refused, whatever version flag the C library adds.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_semctl, 0, 4),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xff),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SETVAL, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog prog = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
        // Without extra rights a process may install a filter only after PR_SET_NO_NEW_PRIVS. The
        // 2 keeps a filter that could not be installed apart from a lock that wrongly succeeded.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
            return 2;
        }
        return VEXASpaceLock(SPACE_LOCK_LVM_VG, 1) == -1 ? 0 : 1;
    });
    ASSERT_EQ(0, status);
    EXPECT_TRUE(app.Logged("semctl fail (/tmp/space/lock/action_lvm_vg.lock)"));
    // A set left here would hold 0 and look like a held lock to the next caller.
    EXPECT_EQ(-1, semget(ftok(kVgLockFile, 0), 1, 0)) << "the half-made set stayed";

    // This process has no filter, so the lock can make a new set and give it its value.
    const int semid = VEXASpaceLock(SPACE_LOCK_LVM_VG, 1);
    EXPECT_GE(semid, 0);
    EXPECT_EQ(0, VEXASpaceUnlock(semid));
}

} // namespace
