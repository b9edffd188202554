// The extended stat: basic fields, the creation time (real or synthesized),
// the caseless lookup and the refusals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "platform/xstat.h"
#include "vlibc/file.h"

namespace {

using namespace filetest;

// Stands in for the kernel: passes the call on, records its flags, and can
// report the creation time as unset or fail.
struct FakeKernel {
    // Holds what PlatformXstatHookSet returned in SetUp. Call forwards to it, so it has to be
    // filled before a stat reaches the fake.
    static inline PlatformXstatFn real = nullptr;
    // One entry per call in order, so tests can check both how many kernel calls were made and
    // what each asked for.
    static inline std::vector<unsigned int> flagsSeen;
    static inline bool crtimeZero = false;
    static inline bool fail = false;

    // Has the hook's signature, so the functions under test reach it in place of the real call.
    // The switches are static because a plain function pointer carries no object.
    static int Call(int kind, const char *path, int fd, unsigned int flags, VEXASTAT *st)
    {
        // Recorded before the failure switch is looked at, so a call that is made to fail is
        // counted too.
        flagsSeen.push_back(flags);
        if (fail) {
            errno = EIO;
            return -1;
        }
        int ret = real(kind, path, fd, flags, st);
        // Only a successful record is changed; on failure the return value and errno of the real
        // call pass through untouched.
        if (ret == 0 && crtimeZero) {
            st->st_crtime = {0, 0};
        }
        return ret;
    }
};

class ExtendedStatTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        FakeKernel::real = PlatformXstatHookSet(FakeKernel::Call);
        // The fake's state is static and outlives a test, so each test starts by resetting it.
        FakeKernel::flagsSeen.clear();
        FakeKernel::crtimeZero = false;
        FakeKernel::fail = false;
    }
    void TearDown() override { PlatformXstatHookSet(nullptr); }

    // A file whose access, modification times are set (the change time is now).
    static void MakeFile(const char *path, time_t atime, time_t mtime)
    {
        Write(path, "x");
        // The nanoseconds differ (5 and 7), so a mix-up of the two times would show even where the
        // seconds are close.
        struct timespec times[2] = {{atime, 5}, {mtime, 7}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, path, times, 0));
    }
};

TEST_F(ExtendedStatTest, BasicFieldsAndTheRealCreationTime)
{
    // Both set times lie beyond the upper bound checked below, so an access or modification time
    // passed off as the creation time would fail the test.
    MakeFile("/etc/f", 2000000000, 2000000001);
    VEXASTAT st;
    ASSERT_EQ(0, VLIBCFileStat("/etc/f", VEXAST_BASIC_STATS | VEXAST_CRTIME, &st));
    struct stat ref = StatOf("/etc/f");
    EXPECT_EQ(ref.st_ino, st.st.st_ino);
    EXPECT_EQ(ref.st_dev, st.st.st_dev);
    EXPECT_EQ(ref.st_mode, st.st.st_mode);
    EXPECT_EQ(ref.st_size, st.st.st_size);
    EXPECT_EQ(2000000000, st.st.st_atim.tv_sec);
    EXPECT_EQ(7, st.st.st_mtim.tv_nsec);
    // The file was made just now; its times were set into the future since.
    EXPECT_GT(st.st_crtime.tv_sec, 1700000000);
    EXPECT_LT(st.st_crtime.tv_sec, 2000000000);
    // Both groups of fields are asked for in one request; a creation time that is set needs no
    // second call.
    EXPECT_EQ(1u, FakeKernel::flagsSeen.size());

    // The record still holds the inode from the first call, so reading 0 afterwards shows that the
    // call resets it.
    ASSERT_EQ(0, VLIBCFileStat("/etc/f", VEXAST_CRTIME, &st));
    EXPECT_EQ(0, st.st.st_ino) << "basic fields are filled only when asked";
}

// With no creation time from the kernel, the earliest set time of the file takes its place. A time
// of 0 counts as unset: with access 0 and modification 2000 the result is 2000, not 0.
TEST_F(ExtendedStatTest, UnsetCreationTimeIsSynthesized)
{
    struct Case {
        const char *name;
        time_t atime;
        time_t mtime;
        unsigned int flags;
        time_t crtime; // 0: the change time (now)
        // The flags of each expected kernel call, in order. A request for VEXAST_CRTIME alone
        // brings no other times to choose from, hence the second call for the basic fields.
        std::vector<unsigned int> calls;
    } cases[] = {
        {"earliest is the access time",
         1000,
         2000,
         VEXAST_BASIC_STATS | VEXAST_CRTIME,
         1000,
         {VEXAST_BASIC_STATS | VEXAST_CRTIME}},
        {"earliest is the modification time",
         3000,
         2000,
         VEXAST_BASIC_STATS | VEXAST_CRTIME,
         2000,
         {VEXAST_BASIC_STATS | VEXAST_CRTIME}},
        {"unset access time is passed over",
         0,
         2000,
         VEXAST_BASIC_STATS | VEXAST_CRTIME,
         2000,
         {VEXAST_BASIC_STATS | VEXAST_CRTIME}},
        {"without basic fields a second call gets them",
         1000,
         2000,
         VEXAST_CRTIME,
         1000,
         {VEXAST_CRTIME, VEXAST_BASIC_STATS}},
    };
    FakeKernel::crtimeZero = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MakeFile("/etc/f", c.atime, c.mtime);
        // Cleared after the file is made, so only the calls of the stat under test are compared.
        FakeKernel::flagsSeen.clear();
        VEXASTAT st;
        ASSERT_EQ(0, VLIBCFileStat("/etc/f", c.flags, &st));
        EXPECT_EQ(c.crtime, st.st_crtime.tv_sec);
        EXPECT_EQ(c.calls, FakeKernel::flagsSeen);
    }
}

TEST_F(ExtendedStatTest, CaselessLookup)
{
    Write("/etc/Conf/Share.INI", "x");
    // The target is relative and spelled exactly, so it resolves inside /etc/Conf.
    ASSERT_EQ(0, symlink("Share.INI", "/etc/Conf/Link"));
    const ino_t ino = StatOf("/etc/Conf/Share.INI").st_ino;
    VEXASTAT st;

    // Folder and file name both differ in case from what is on disk. The caller does not pass
    // VEXAST_IS_CASELESS; the caseless form adds it.
    ASSERT_EQ(0, VLIBCFileStatCaseless("/etc/conf/share.ini", VEXAST_BASIC_STATS, &st));
    EXPECT_EQ(ino, st.st.st_ino);
    EXPECT_EQ(VEXAST_BASIC_STATS | VEXAST_IS_CASELESS, FakeKernel::flagsSeen.back());
    // The stat form follows the link and so yields the inode of Share.INI, while the lstat form
    // below stops at the link itself.
    ASSERT_EQ(0, VLIBCFileStatCaseless("/ETC/CONF/LINK", VEXAST_BASIC_STATS, &st));
    EXPECT_EQ(ino, st.st.st_ino);
    ASSERT_EQ(0, VLIBCFileLstatCaseless("/etc/conf/link", VEXAST_BASIC_STATS, &st));
    EXPECT_TRUE(S_ISLNK(st.st.st_mode));
    ASSERT_EQ(0, VLIBCFileLstat("/etc/Conf/Link", VEXAST_BASIC_STATS, &st));
    EXPECT_TRUE(S_ISLNK(st.st.st_mode));

    FakeKernel::crtimeZero = true;
    FakeKernel::flagsSeen.clear();
    ASSERT_EQ(0, VLIBCFileStatCaseless("/etc/conf/share.ini", VEXAST_CRTIME, &st));
    EXPECT_EQ((std::vector<unsigned int>{VEXAST_CRTIME | VEXAST_IS_CASELESS, VEXAST_BASIC_STATS | VEXAST_IS_CASELESS}),
              FakeKernel::flagsSeen)
        << "the second call keeps the caseless lookup";

    ClearError();
    EXPECT_EQ(-1, VLIBCFileStat("/etc/conf/share.ini", VEXAST_BASIC_STATS, &st));
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet()) << "only the caseless forms ignore case";
    ClearError();
    EXPECT_EQ(-1, VLIBCFileStatCaseless("/etc/conf/none.ini", VEXAST_BASIC_STATS, &st));
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet());
}

TEST_F(ExtendedStatTest, DescriptorForm)
{
    Write("/etc/f", "abc");
    int fd = open("/etc/f", O_RDONLY);
    ASSERT_GE(fd, 0);
    VEXASTAT st;
    EXPECT_EQ(0, VLIBCFileFstat(fd, VEXAST_BASIC_STATS | VEXAST_CRTIME, &st));
    EXPECT_EQ(3, st.st.st_size);
    EXPECT_NE(0, st.st_crtime.tv_sec);
    ClearError();
    // A descriptor has no name to look up, so the flag is refused here, with a different code from
    // the one the path forms give in Refusals.
    EXPECT_EQ(-1, VLIBCFileFstat(fd, VEXAST_BASIC_STATS | VEXAST_IS_CASELESS, &st));
    EXPECT_EQ(VLIBC_ERR_NOT_SUPPORTED, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Invaild Argument (!(flags & VEXAST_IS_CASELESS))=[0]"));
    close(fd);
}

TEST_F(ExtendedStatTest, Refusals)
{
    VEXASTAT st;
    struct timespec ts;
    struct Case {
        const char *name;
        std::function<int()> call;
        int code;
        // The failed condition as it appears in the log, or nullptr where the call fails without
        // an argument check.
        const char *logged;
    } cases[] = {
        {"stat without path", [&] { return VLIBCFileStat(nullptr, 1, &st); }, VLIBC_ERR_BAD_ARGUMENT,
         "(((void *)0) != szFilePath)"},
        {"stat without record", [&] { return VLIBCFileStat("/etc", 1, nullptr); }, VLIBC_ERR_BAD_ARGUMENT,
         "(((void *)0) != pSt)"},
        {"stat with the caseless flag", [&] { return VLIBCFileStat("/etc", 1 | VEXAST_IS_CASELESS, &st); },
         VLIBC_ERR_BAD_ARGUMENT, "(!(flags & VEXAST_IS_CASELESS))"},
        {"lstat with the caseless flag", [&] { return VLIBCFileLstat("/etc", 1 | VEXAST_IS_CASELESS, &st); },
         VLIBC_ERR_BAD_ARGUMENT, "(!(flags & VEXAST_IS_CASELESS))"},
        {"fstat of -1", [&] { return VLIBCFileFstat(-1, 1, &st); }, VLIBC_ERR_BAD_ARGUMENT, "(0 <= fd)"},
        {"fstat without record", [&] { return VLIBCFileFstat(0, 1, nullptr); }, VLIBC_ERR_BAD_ARGUMENT,
         "(NULL != pSt)"},
        {"crtime without path", [&] { return VLIBCFileCrtimeGet(nullptr, nullptr, 0, &ts); }, VLIBC_ERR_BAD_ARGUMENT,
         "(((void *)0) != szFilePath)"},
        {"crtime without out", [&] { return VLIBCFileCrtimeGet("/etc", nullptr, 0, nullptr); }, VLIBC_ERR_BAD_ARGUMENT,
         "(NULL != pTimeSpec)"},
        {"missing file", [&] { return VLIBCFileStat("/etc/none", 1, &st); }, VLIBC_ERR_READ, nullptr},
        {"crtime of a missing file", [&] { return VLIBCFileCrtimeGet("/etc/none", nullptr, 0, &ts); }, VLIBC_ERR_READ,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Error and log are cleared for each case because some share the same text: the lstat case
        // would otherwise pass on the line left by the stat case before it.
        ClearError();
        app.ClearLog();
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        if (c.logged) {
            EXPECT_TRUE(app.Logged(std::string("Invaild Argument ") + c.logged + "=[0]"));
        }
    }
    // The folder exists, so the failure can only come from the fake. It is set after the table so
    // that the cases above reach the real call.
    FakeKernel::fail = true;
    ClearError();
    EXPECT_EQ(-1, VLIBCFileStat("/etc", 1, &st));
    EXPECT_EQ(VLIBC_ERR_READ, VLIBCErrorCodeGet()) << "the kernel call failed";
}

TEST_F(ExtendedStatTest, CrtimeGet)
{
    MakeFile("/etc/f", 1000, 2000);
    struct timespec ts;
    // Without a record from the caller, the basic fields are requested along with the creation
    // time, ready for synthesis.
    ASSERT_EQ(0, VLIBCFileCrtimeGet("/etc/f", nullptr, 0, &ts));
    EXPECT_GT(ts.tv_sec, 1700000000) << "the real creation time";
    EXPECT_EQ(VEXAST_CRTIME | VEXAST_BASIC_STATS, FakeKernel::flagsSeen.back());

    FakeKernel::crtimeZero = true;
    ASSERT_EQ(0, VLIBCFileCrtimeGet("/etc/f", nullptr, 0, &ts));
    EXPECT_EQ(1000, ts.tv_sec) << "synthesized from the call's own record";

    // These times differ from the file's own 1000 and 2000, so a result of 500 can only come from
    // this record.
    VEXASTAT held{};
    held.st.st_atim = {500, 0};
    held.st.st_mtim = {600, 0};
    held.st.st_ctim = {700, 0};
    FakeKernel::flagsSeen.clear();
    ASSERT_EQ(0, VLIBCFileCrtimeGet("/ETC/F", &held, 1, &ts));
    EXPECT_EQ(500, ts.tv_sec) << "synthesized from the record the caller holds";
    // The held record makes the basic fields needless: one call, for the creation time alone. The
    // third argument of 1 is what adds the caseless flag and lets /ETC/F find the file.
    EXPECT_EQ((std::vector<unsigned int>{VEXAST_CRTIME | VEXAST_IS_CASELESS}), FakeKernel::flagsSeen);
}

} // namespace
