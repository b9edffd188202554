// Named lock files under "/tmp/lock/".
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/proc.h"

namespace {

using vexasim::Appliance;
using vlibctest::LockHolder;
using vlibctest::OtherProcessCanTake;

// The error code, like the lock table, outlives a single test in this process, so it is cleared
// first; otherwise a code left by an earlier test could satisfy a check here.
class FileLockTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { VLIBCErrorCodeSet(0); }
    // The lock table is process-wide: no test leaves a hold behind.
    void TearDown() override { VLIBCFileUnlockAll(); }
};

// These are the files behind bits 0x40 and 0x800. The tests below join such a bit with flock's
// operation in the low bits: 0x46 is 0x40 with LOCK_EX (2) and LOCK_NB (4), and 0x805 is 0x800
// with LOCK_SH (1) and LOCK_NB.
const char kSmb[] = "/tmp/lock/lock_smb";
const char kVexainfo[] = "/tmp/lock/lock_vexainfo";

// Uses the steady clock, so a change of the system time during a wait cannot distort the limits
// the tests check.
double SecondsOf(const std::function<void()> &fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bit is unsigned because the highest one, 0x80000000, does not fit a signed int.
struct LockFile {
    unsigned int bit;
    const char *name;
};

// The entries cover each bit from 0x10 to 0x80000000 once. The four bits below are left for the
// flock operation, which is how a single argument can carry both. A new lock file would need a
// free bit, and there is none left.
const LockFile kLockFiles[] = {
    {0x800, "lock_vexainfo"},
    {0x10, "lock_pw"},
    {0x20, "lock_gr"},
    {0x80, "lock_rc"},
    {0x100, "lock_host"},
    {0x40, "lock_smb"},
    {0x200, "lock_exports"},
    {0x400, "lock_nw"},
    {0x1000, "lock_apple"},
    {0x2000, "lock_snmp"},
    {0x4000, "lock_win"},
    {0x8000, "lock_tapebkp"},
    {0x10000, "lock_connect"},
    {0x20000, "lock_usbidmap"},
    {0x40000, "lock_duseruid"},
    {0x80000, "lock_dusergid"},
    {0x100000, "lock_fstab"},
    {0x200000, "lock_hotswap"},
    {0x400000, "lock_space"},
    {0x800000, "lock_ttys1"},
    {0x1000000, "lock_srvmgr"},
    {0x2000000, "lock_vexamount"},
    {0x4000000, "lock_lunbkptask"},
    {0x8000000, "lock_lunbkp_env"},
    {0x10000000, "lock_pkg"},
    {0x20000000, "lock_ftp_currlog"},
    {0x40000000, "lock_sshd_refernce"},
    {0x80000000, "lock_sftp_currlog"},
};

TEST_F(FileLockTest, CheckDirMakesTheFolderAndEveryLockFile)
{
    // No mask of ours: the modes are the library's own.
    const mode_t mask = umask(0);
    const int rc = VLIBCFileLockCheckDir();
    // Put back before the assertion, which leaves the test at once on failure and would otherwise
    // leave the whole process with an empty mask.
    umask(mask);
    ASSERT_EQ(0, rc);
    struct stat st;
    // lstat does not follow links, so a link to a directory would not pass as the lock folder.
    ASSERT_EQ(0, lstat("/tmp/lock", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    for (const LockFile &f : kLockFiles) {
        const std::string path = std::string("/tmp/lock/") + f.name;
        ASSERT_EQ(0, lstat(path.c_str(), &st)) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
        EXPECT_EQ(0644u, st.st_mode & 07777) << path;
    }
}

// Asking from another process is needed because the library counts holds within its own process. A
// refused shared attempt proves that the hold is exclusive.
TEST_F(FileLockTest, EachBitLocksItsOwnFile)
{
    for (const LockFile &f : kLockFiles) {
        const std::string path = std::string("/tmp/lock/") + f.name;
        ASSERT_EQ(0, VLIBCFileLock(f.bit | VLIBC_LOCK_EX, 0)) << f.name;
        EXPECT_FALSE(OtherProcessCanTake(path, LOCK_SH)) << f.name;
        // Checks that the bit did not lock more than its own file, with lock_nw as the sample.
        // When lock_nw itself is the file under test it is rightly busy, hence the exception for
        // 0x400.
        EXPECT_TRUE(OtherProcessCanTake("/tmp/lock/lock_nw", LOCK_EX) || f.bit == 0x400) << f.name;
        ASSERT_EQ(0, VLIBCFileUnlock(f.bit)) << f.name;
        EXPECT_TRUE(OtherProcessCanTake(path, LOCK_EX)) << f.name;
    }
}

// The time-out is in seconds. One second must be waited out nearly in full, and the upper limit of
// 1.8 leaves room for a slow machine while still excluding a second full wait. Zero means a single
// attempt without waiting.
TEST_F(FileLockTest, ABusyLockFailsAfterItsTimeOut)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    LockHolder holder(kSmb, LOCK_EX);
    ASSERT_TRUE(holder.held());
    struct Case {
        int timeout;
        double atLeast, atMost;
    };
    for (const Case &c : {Case{1, 0.95, 1.8}, Case{0, 0.0, 0.2}}) {
        VLIBCErrorCodeSet(0);
        int rc = 0;
        const double took = SecondsOf([&] { rc = VLIBCFileLock(0x46, c.timeout); });
        EXPECT_EQ(-1, rc) << c.timeout;
        EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet()) << c.timeout;
        EXPECT_GE(took, c.atLeast) << c.timeout;
        EXPECT_LE(took, c.atMost) << c.timeout;
    }
}

TEST_F(FileLockTest, ALockFreedDuringTheTimeOutIsTaken)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    // The holder lets go by itself after 300000 microseconds, that is 0.3 s. That time may already
    // be running when the measurement starts, so the lower limit below is only 0.2 s, and the
    // upper one of 2 s shows that the call did not sit out its 5 s.
    LockHolder holder(kSmb, LOCK_EX, 300000);
    ASSERT_TRUE(holder.held());
    int rc = -1;
    const double took = SecondsOf([&] { rc = VLIBCFileLock(0x46, 5); });
    EXPECT_EQ(0, rc);
    EXPECT_GE(took, 0.2);
    EXPECT_LT(took, 2.0);
    EXPECT_FALSE(OtherProcessCanTake(kSmb, LOCK_SH));
}

// INT_MAX seconds added to the present time must not overflow into a deadline that has already
// passed, and -1 means waiting without limit. Both would show the same fault, giving up at once,
// so they share the check.
TEST_F(FileLockTest, LongTimeOutsKeepWaiting)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    for (const int timeout : {INT_MAX, -1}) {
        auto holder = std::make_unique<LockHolder>(kSmb, LOCK_EX);
        ASSERT_TRUE(holder->held());
        // The wait happens in a child so that the test can watch it from outside and then release
        // the lock it is waiting for.
        const pid_t waiter = fork();
        if (waiter == 0) {
            // Leaves without running the test framework's cleanup a second time in the child. Its
            // end also drops the lock it got, so the next round starts with a free file.
            _exit(VLIBCFileLock(0x46, timeout) == 0 ? 0 : 1);
        }
        usleep(300000);
        int status = 0;
        // With WNOHANG a result of 0 means the child is still running, so after 0.3 s it is still
        // waiting for the lock.
        EXPECT_EQ(0, waitpid(waiter, &status, WNOHANG)) << timeout << ": gave up at once";
        holder.reset();
        ASSERT_EQ(waiter, waitpid(waiter, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << timeout;
    }
}

// The operation is given without LOCK_NB here. Handed to flock as it is, it would block until the
// holder lets go, and the time-out of 1 s would have no effect.
TEST_F(FileLockTest, ABlockingOperationStillKeepsTheTimeOut)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    // Let go after 3 s, so that a blocking flock would end too.
    LockHolder holder(kSmb, LOCK_EX, 3000000);
    ASSERT_TRUE(holder.held());
    int rc = 0;
    const double took = SecondsOf([&] { rc = VLIBCFileLock(0x40 | LOCK_EX, 1); });
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    EXPECT_LE(took, 1.8);
}

// Only -1 stands for an endless wait. The lock is free, so the failure must come from the value
// itself, and the other process shows that nothing was taken on the way.
TEST_F(FileLockTest, OtherNegativeTimeOutsFailWithoutAnAttempt)
{
    EXPECT_EQ(-1, VLIBCFileLock(0x806, -2));
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    EXPECT_TRUE(OtherProcessCanTake(kVexainfo, LOCK_EX));
}

TEST_F(FileLockTest, SharedHoldsGoTogether)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    LockHolder holder(kSmb, LOCK_SH);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(0, VLIBCFileLock(0x45, 0));
    // Our own shared hold is dropped first, so the refusal of the exclusive request that follows
    // is due to the other process alone.
    EXPECT_EQ(0, VLIBCFileUnlock(0x45));
    EXPECT_EQ(-1, VLIBCFileLock(0x46, 0));
}

// Waiting could not help, because the hold in the way is our own and would not be released while
// we wait. The call therefore has to fail well before its 5 s are over.
TEST_F(FileLockTest, ExclusiveOverOurOwnSharedHoldFailsAtOnce)
{
    ASSERT_EQ(0, VLIBCFileLock(0x805, 5));
    int rc = 0;
    const double took = SecondsOf([&] { rc = VLIBCFileLock(0x806, 5); });
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    EXPECT_LT(took, 0.2);
    // Still held shared, exactly once.
    EXPECT_TRUE(OtherProcessCanTake(kVexainfo, LOCK_SH));
    EXPECT_FALSE(OtherProcessCanTake(kVexainfo, LOCK_EX));
    // A single release must free the file: if the failed exclusive request had been counted as a
    // hold, the lock would still be taken afterwards.
    EXPECT_EQ(0, VLIBCFileUnlock(0x800));
    EXPECT_TRUE(OtherProcessCanTake(kVexainfo, LOCK_EX));
}

// Three requests make a count of 3, and the two releases in the loop bring it to 1. The file stays
// closed even to shared holders all that time, so the nested shared request did not weaken the
// exclusive lock. The third release ends the hold.
TEST_F(FileLockTest, HoldsAreCountedWithinTheProcess)
{
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    ASSERT_EQ(0, VLIBCFileLock(0x805, 0)) << "a shared request inside an exclusive hold";
    for (int release = 0; release < 2; ++release) {
        EXPECT_EQ(0, VLIBCFileUnlock(0x800));
        EXPECT_FALSE(OtherProcessCanTake(kVexainfo, LOCK_SH)) << "after release " << release + 1;
    }
    EXPECT_EQ(0, VLIBCFileUnlock(0x806)) << "operation bits are ignored";
    EXPECT_TRUE(OtherProcessCanTake(kVexainfo, LOCK_EX));
    EXPECT_EQ(0, VLIBCFileUnlock(0x800)) << "a lock not held is ignored";
}

// 0x846 asks for lock_smb, which we hold once already, and lock_vexainfo, which is busy. The
// failure has to take back exactly what the call itself added, so the count for lock_smb must
// return to 1 and not drop to 0 or stay at 2.
TEST_F(FileLockTest, AFailedCallHoldsOnlyWhatItHeldBefore)
{
    ASSERT_EQ(0, VLIBCFileLock(0x46, 0));
    {
        LockHolder holder(kVexainfo, LOCK_EX);
        ASSERT_TRUE(holder.held());
        EXPECT_EQ(-1, VLIBCFileLock(0x846, 0));
        EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
        EXPECT_EQ(-1, VLIBCFileLock(0x806 | 0x400, 0));
        EXPECT_TRUE(OtherProcessCanTake("/tmp/lock/lock_nw", LOCK_EX)) << "the free lock was not kept";
    }
    // Our one earlier hold of lock_smb is all that is left.
    EXPECT_EQ(0, VLIBCFileUnlock(0x40));
    EXPECT_TRUE(OtherProcessCanTake(kSmb, LOCK_EX));
}

// lock_smb is held twice here. If that count survived the call, the new lock would make it 3 and
// the single unlock at the end would leave the file taken.
TEST_F(FileLockTest, UnlockAllForgetsEveryHold)
{
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    ASSERT_EQ(0, VLIBCFileLock(0x46, 0));
    ASSERT_EQ(0, VLIBCFileLock(0x46, 0));
    EXPECT_EQ(0, VLIBCFileUnlockAll());
    EXPECT_TRUE(OtherProcessCanTake(kVexainfo, LOCK_EX));
    EXPECT_TRUE(OtherProcessCanTake(kSmb, LOCK_EX));
    // Counts start again from nothing.
    ASSERT_EQ(0, VLIBCFileLock(0x46, 0));
    EXPECT_EQ(0, VLIBCFileUnlock(0x40));
    EXPECT_TRUE(OtherProcessCanTake(kSmb, LOCK_EX));
}

// The process has used the old folder before it is deleted. A lock on a descriptor of a deleted
// file would look fine from inside but exclude nobody, so the last check goes through the path
// from another process.
TEST_F(FileLockTest, ARemovedLockFolderIsMadeAgain)
{
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    ASSERT_EQ(0, VLIBCFileUnlock(0x800));
    ASSERT_EQ(0, system("rm -rf /tmp/lock"));
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    // Asking for one lock brings back the whole set of files, not only the one requested.
    for (const LockFile &f : kLockFiles) {
        EXPECT_TRUE(Appliance::Exists(std::string("/tmp/lock/") + f.name)) << f.name;
    }
    EXPECT_FALSE(OtherProcessCanTake(kVexainfo, LOCK_SH));
}

// Among lock files that are there, one removed is made again, and one that
// is no longer a regular file is refused, not taken for the lock file.
TEST_F(FileLockTest, ALockFileGoneAmongTheOthersIsMadeAgain)
{
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    ASSERT_EQ(0, unlink("/tmp/lock/lock_pw"));
    // Asks for lock_vexainfo and lock_smb only; lock_pw must come back although nobody requested
    // it.
    ASSERT_EQ(0, VLIBCFileLock(0x846, 0));
    ASSERT_EQ(0, VLIBCFileUnlock(0x840));
    struct stat st;
    ASSERT_EQ(0, lstat("/tmp/lock/lock_pw", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));

    ASSERT_EQ(0, unlink("/tmp/lock/lock_gr"));
    // The directory stands where lock_gr belongs. That lock is not requested either, yet the whole
    // call is refused, and the directory is neither replaced nor removed.
    ASSERT_EQ(0, mkdir("/tmp/lock/lock_gr", 0755));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCFileLock(0x846, 0));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    ASSERT_EQ(0, lstat("/tmp/lock/lock_gr", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The shell commands prepare a path that somebody else has set up before the library gets there. A
// bad folder gives the folder error and a bad lock file the open error.
TEST_F(FileLockTest, PlantedFolderOrFilesAreRefused)
{
    struct Case {
        const char *name;
        const char *setUp;
        int code;
    };
    const Case cases[] = {
        {"folder is a link", "mkdir /tmp/elsewhere && ln -s /tmp/elsewhere /tmp/lock", VLIBC_ERR_LOCK_DIR},
        {"folder of another user", "mkdir /tmp/lock && chown 1000 /tmp/lock", VLIBC_ERR_LOCK_DIR},
        {"folder is a file", "touch /tmp/lock", VLIBC_ERR_LOCK_DIR},
        {"lock file links to a missing file",
         "mkdir /tmp/lock && ln -s /tmp/elsewhere/made /tmp/lock/lock_smb && mkdir /tmp/elsewhere", VLIBC_ERR_OPEN},
        {"lock file links to a file",
         "mkdir /tmp/lock /tmp/elsewhere && echo keep > /tmp/elsewhere/f && "
         "ln -s /tmp/elsewhere/f /tmp/lock/lock_vexainfo",
         VLIBC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        // Both folders are cleared first because a link or a foreign file from the previous row
        // would decide the outcome of the next one.
        ASSERT_EQ(0, system(("rm -rf /tmp/lock /tmp/elsewhere && " + std::string(c.setUp)).c_str())) << c.name;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCFileLock(0x846, 0)) << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
        EXPECT_FALSE(Appliance::Exists("/tmp/elsewhere/lock_pw")) << c.name;
        // Opening a dangling link with creation allowed makes its target. The target's folder
        // exists in that row, so the file would appear here if the link were followed.
        EXPECT_FALSE(Appliance::Exists("/tmp/elsewhere/made")) << c.name;
        if (Appliance::Exists("/tmp/elsewhere/f")) {
            // An existing target must also keep its content, so it may not be truncated on the way
            // to the refusal.
            EXPECT_EQ("keep\n", Appliance::ReadFile("/tmp/elsewhere/f")) << c.name;
        }
    }
}

// The targets of a process's descriptors, from an "ls -l" of its fd folder.
std::map<std::string, std::string> Descriptors(const std::string &listing)
{
    std::map<std::string, std::string> fds;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t arrow = line.find(" -> ");
        // A line ending in "64 3 -> /dev/null" gives the key "3" and the value "/dev/null". The
        // "total" line has no arrow; the search then runs over the whole line, and the check below
        // drops it.
        const size_t name = line.rfind(' ', arrow - 1);
        if (arrow != std::string::npos && name != std::string::npos) {
            fds[line.substr(name + 1, arrow - name - 1)] = line.substr(arrow + 4);
        }
    }
    return fds;
}

// Returns only the targets, since an inherited descriptor may have another number in the child.
// The listing must have been written to the file before this is called.
std::set<std::string> OurTargets()
{
    std::set<std::string> targets;
    for (const auto &[fd, target] : Descriptors(vexasim::Appliance::ReadFile("/tmp/fds.self"))) {
        targets.insert(target);
    }
    return targets;
}

// What the child of each exec function has open, as its /proc entry shows,
// while we hold two locks: no lock file, and no pipe that the call made.
TEST_F(FileLockTest, NoChildKeepsALockDescriptor)
{
    // The parent of the shell that system starts is this process, so $PPID lists our own
    // descriptors. It runs before any lock is taken, which gives a baseline without lock files.
    ASSERT_EQ(0, system("ls -l /proc/$PPID/fd > /tmp/fds.self"));
    const std::set<std::string> before = OurTargets();
    ASSERT_EQ(0, VLIBCFileLock(0x806, 0));
    ASSERT_EQ(0, VLIBCFileLock(0x45, 0));

    // The argument after an "sh -c" script becomes its $0, so the same script writes a separate
    // file for each function, such as /tmp/fds.execv. The exec makes ls replace the shell, so the
    // listing shows the descriptors of the started process itself.
    const char *const kList = "exec ls -l /proc/self/fd > /tmp/fds.$0";
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(kList),
                    const_cast<char *>("execv"), nullptr};
    EXPECT_EQ(0, VLIBCExecv("/bin/sh", argv, 1));
    EXPECT_EQ(0, VLIBCExec("/bin/sh", "-c", kList, "exec", nullptr));
    EXPECT_EQ(0, VLIBCExecl("/bin/sh", VLIBC_FORK_NULL_STDIO, "-c", kList, "execl", static_cast<char *>(nullptr)));
    EXPECT_EQ(0, VLIBCProcTimedExecWithEnv(5, "/bin/sh", "-c", kList, "timed", static_cast<char *>(nullptr)));

    for (const char *which : {"execv", "exec", "execl", "timed"}) {
        const std::string listing = Appliance::ReadFile(std::string("/tmp/fds.") + which);
        const std::map<std::string, std::string> fds = Descriptors(listing);
        // Descriptor 1 is left out because the script redirects it to the listing. A missing
        // descriptor is compared as an empty string, so it fails with the listing shown instead of
        // throwing.
        EXPECT_EQ("/dev/null", fds.count("0") ? fds.at("0") : "") << which << ":\n" << listing;
        EXPECT_EQ("/dev/null", fds.count("2") ? fds.at("2") : "") << which << ":\n" << listing;
        for (const auto &[fd, target] : fds) {
            EXPECT_EQ(std::string::npos, target.find("/tmp/lock")) << which << ":\n" << listing;
            if (target.rfind("pipe:", 0) == 0) {
                // The test may itself have been started with pipes, and a child may inherit those.
                // The target's name includes the pipe's own number, so one made by the call cannot
                // be mistaken for one from the baseline.
                EXPECT_TRUE(before.count(target)) << which << " got a new pipe:\n" << listing;
            }
        }
    }
}

} // namespace
