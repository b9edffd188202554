// The file index of a share on the appliance's own paths: the queue lines
// of each operation, the requests the file-index daemon receives, the index
// database switched on and off, and the room test.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "shares/index/index_int.h"
#include "tests/shares/fileindex_daemon.h"
#include "tests/shares/share_records.h"
#include "vexa/index.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"

namespace {

using sharetest::Desc;
using sharetest::FileIndexDaemon;
using sharetest::Rec;
using sharetest::StoreShares;
using vexasim::Appliance;
using vexasim::FakeResponse;
using vexasim::FakeSpec;

// The queue and the database live in the volume's @eaDir folder under the share's name, not inside
// the share. For /volume1/photo that is /volume1/@eaDir/photo, so a test can remove or plant
// either file without touching the share's own files.
const char kQueue[] = "/volume1/@eaDir/photo/VEXA@file_index_queue";
const char kDb[] = "/volume1/@eaDir/photo/VEXA@.fileindexdb";
const char kSqlite[] = "/usr/vexa/bin/sqlite3";
const char kSchema[] = "/usr/vexa/etc.defaults/fileindex.sql";

// The request's command and name as the daemon reads them.
struct Request {
    // Starts at -1, so a message of the wrong size cannot pass for command 0 or 1, the two values
    // the tests expect.
    int32_t command = -1;
    std::string name;
    // True when nothing but zero bytes follows the name, which shows that no stray memory went out
    // with the request.
    bool restZero = false;
};

// Splits a message into a four byte command in the host's byte order and a name that ends at its
// first zero byte. A message of any other size comes back with the defaults, so the checks on it
// fail instead of reading past its end.
Request Parse(const std::string &bytes)
{
    Request r;
    if (bytes.size() != FileIndexDaemon::kRequestSize) {
        return r;
    }
    std::memcpy(&r.command, bytes.data(), sizeof(r.command));
    // c_str() ends in a zero byte of its own, so even a name that ran to the last byte of the
    // message would stop there.
    r.name = std::string(bytes.c_str() + 4);
    // The search starts right after the name: for "photo" at byte 4 + 5 = 9. Finding no other byte
    // than zero up to the end gives npos.
    r.restZero = bytes.find_first_not_of('\0', 4 + r.name.size()) == std::string::npos;
    return r;
}

// The three shares differ in one point each: photo has the index flag on an internal volume, video
// lacks the flag, and satashare1 has the flag but lies on an external volume. A refusal can so be
// put down to a single cause.
class IndexTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/usr/vexa/etc.defaults");
        Appliance::MakeDirs("/etc.defaults");
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\nsupportfileindex=\"yes\"\n");
        Appliance::MakeDirs("/volume1/photo");
        Appliance::MakeDirs("/volume1/@eaDir/photo");
        Appliance::MakeDirs("/volume1/video");
        app.InstallFake("/usr/vexa/bin/vexaacltool");
        StoreShares({{.name = "photo", .path = "/volume1/photo", .status = VEXA_SHARE_STATUS_FILEINDEX},
                     {.name = "video", .path = "/volume1/video", .status = 0},
                     {.name = "satashare1", .path = "/volumeSATA1/satashare1", .status = VEXA_SHARE_STATUS_FILEINDEX}});
        // The support answer is remembered between calls. It is dropped here so that the test goes
        // by the vexainfo.conf written above and not by what an earlier test read.
        shares::internal::FindexSupportFlagsForget();
        VLIBCErrorCodeSet(0);
    }
    // A test may have made the answer "no"; it must not reach the tests that run afterwards.
    void TearDown() override { shares::internal::FindexSupportFlagsForget(); }
    // Puts a script at the appliance's tool path that hands its arguments to the real sqlite3, so
    // the schema is really run and the tables can be listed afterwards. With exec, the tool's exit
    // status is the script's own.
    static void InstallSqlite()
    {
        Appliance::InstallScript(kSqlite, "exec /usr/bin/sqlite3 \"$@\"\n");
        Appliance::WriteFile(kSchema, "CREATE TABLE file (path TEXT PRIMARY KEY, size INTEGER);\n");
    }
};

// Paths are queued relative to the share, so /volume1/photo/a/b.jpg becomes a/b.jpg. A rename
// depends on which side lies in #recycle: neither gives N with both paths, the new one gives A
// with the old path, the old one gives D with the new path, and both give an error and no line.
TEST_F(IndexTest, EachOperationAppendsItsLine)
{
    struct Case {
        const char *name;
        const char *path;
        const char *newPath;
        int op;
        std::string line; // empty: nothing queued
        // Zero means that the error code is not looked at, not that it must be zero.
        int code;
    } cases[] = {
        {.name = "add",
         .path = "/volume1/photo/a/b.jpg",
         .newPath = nullptr,
         .op = 1,
         .line = "a:a/b.jpg\n",
         .code = 0},
        {.name = "delete", .path = "/volume1/photo/c.jpg", .newPath = nullptr, .op = 2, .line = "d:c.jpg\n", .code = 0},
        {.name = "update", .path = "/volume1/photo/c.jpg", .newPath = nullptr, .op = 5, .line = "U:c.jpg\n", .code = 0},
        {.name = "rename",
         .path = "/volume1/photo/x.jpg",
         .newPath = "/volume1/photo/y/x.jpg",
         .op = 4,
         .line = "N:x.jpg:y/x.jpg\n",
         .code = 0},
        {.name = "into the bin",
         .path = "/volume1/photo/x.jpg",
         .newPath = "/volume1/photo/#recycle/x.jpg",
         .op = 4,
         .line = "A:x.jpg\n",
         .code = 0},
        {.name = "out of the bin",
         .path = "/volume1/photo/#recycle/x.jpg",
         .newPath = "/volume1/photo/x.jpg",
         .op = 4,
         .line = "D:x.jpg\n",
         .code = 0},
        {.name = "inside the bin",
         .path = "/volume1/photo/#recycle/x.jpg",
         .newPath = "/volume1/photo/#recycle/y.jpg",
         .op = 4,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "add in the bin",
         .path = "/volume1/photo/#recycle/x.jpg",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "#recycled is no bin",
         .path = "/volume1/photo/#recycled/x.jpg",
         .newPath = nullptr,
         .op = 1,
         .line = "a:#recycled/x.jpg\n",
         .code = 0},
        {.name = "op 7", .path = "/volume1/photo/c.jpg", .newPath = nullptr, .op = 7, .line = "", .code = 0},
        {.name = "rename without a new path",
         .path = "/volume1/photo/c.jpg",
         .newPath = nullptr,
         .op = 4,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "USB volume",
         .path = "/volumeUSB1/usbshare1/a",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "store file",
         .path = "/volume1/photo/@eaDir/a",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "volume alone",
         .path = "/volume1/",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "no share",
         .path = "/volume1/other/a",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "index off",
         .path = "/volume1/video/a.mp4",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VEXA_ERR_FINDEX_OFF},
        // A line break would make the daemon read two operations.
        {.name = "line break",
         .path = "/volume1/photo/a\nd:b.jpg",
         .newPath = nullptr,
         .op = 1,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "line break in the new path",
         .path = "/volume1/photo/a",
         .newPath = "/volume1/photo/b\nR:",
         .op = 4,
         .line = "",
         .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lines are appended, so a queue left by the row before would show up in this row's text.
        unlink(kQueue);
        VLIBCErrorCodeSet(0);
        VEXAIndexFindexAdd(c.path, c.newPath, c.op);
        if (c.code != 0) {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        }
        // An unknown operation is held to less than a refused one: for op 7 the queue's text must
        // be empty, but whether the file exists is left open.
        if (c.line.empty() && c.op != 7) {
            EXPECT_FALSE(Appliance::Exists(kQueue));
        } else {
            EXPECT_EQ(c.line, Appliance::ReadFile(kQueue));
        }
    }
}

TEST_F(IndexTest, LinesAppendAndARebuildIsQueuedOnce)
{
    // The call that creates the queue runs under a known umask, so the mode checked below does not
    // hang on the one the test was started with. The old mask is put back at once.
    const mode_t old = umask(022);
    VEXAIndexFindexAdd("/volume1/photo/a.jpg", nullptr, 1);
    umask(old);
    struct stat st {};
    ASSERT_EQ(0, stat(kQueue, &st));
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so these have to
    // be clear as well.
    EXPECT_EQ(0644u, st.st_mode & 07777);
    VEXAIndexFindexAdd("/volume1/photo", nullptr, 8);
    VEXAIndexFindexAdd("/volume1/photo/b.jpg", nullptr, 1);
    // The second rebuild is dropped although another line was queued after the first: an R:
    // anywhere in the queue counts, not just in its last line.
    VEXAIndexFindexAdd("/volume1/photo", nullptr, 8);
    EXPECT_EQ("a:a.jpg\nR:\na:b.jpg\n", Appliance::ReadFile(kQueue));

    // A rebuild the daemon has taken into its companion file counts too.
    unlink(kQueue);
    // The companion file holds a small r: where the queue would hold R:, and either one counts as
    // a rebuild still to be done.
    Appliance::WriteFile(std::string(kQueue) + ".tmp", "a:x\nr:\n");
    VEXAIndexFindexAdd("/volume1/photo", nullptr, 8);
    EXPECT_FALSE(Appliance::Exists(kQueue));
}

TEST_F(IndexTest, ALinkAtTheQueueIsNeverWrittenThrough)
{
    // The store is writable by every user: a link planted at the queue's
    // name must neither be followed nor keep the caller trying for ever.
    ASSERT_EQ(0, symlink("/etc/planted", kQueue));
    // A dangling link is the hard case: an exclusive create fails because the name exists, while a
    // plain open finds no file, so a loop that changes between the two would not end. The steady
    // clock is not moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    VEXAIndexFindexAdd("/volume1/photo/a.jpg", nullptr, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(Appliance::Exists("/etc/planted"));
    Appliance::WriteFile("/etc/victim", "root:x:0:0\n");
    unlink(kQueue);
    // The second link points at a file that exists, where following it would append a line instead
    // of creating a file. The first link has to go before, as symlink fails on a name that is
    // taken.
    ASSERT_EQ(0, symlink("/etc/victim", kQueue));
    VEXAIndexFindexAdd("/volume1/photo/a.jpg", nullptr, 1);
    EXPECT_EQ("root:x:0:0\n", Appliance::ReadFile("/etc/victim"));
}

// A request is four bytes of command and 496 bytes of name field. The name is cut to fit, and a
// null name is sent as a field full of zeros.
TEST_F(IndexTest, TheDaemonReceivesTheExact500Bytes)
{
    FileIndexDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    EXPECT_EQ(0, VEXAIndexFindexNotify("photo", 0));
    EXPECT_EQ(0, VEXAIndexFindexNotify(std::string(600, 'n').c_str(), 1));
    EXPECT_EQ(0, VEXAIndexFindexNotify(nullptr, 1));
    const auto got = daemon.Requests();
    ASSERT_EQ(3u, got.size());
    for (const std::string &bytes : got) {
        EXPECT_EQ(500u, bytes.size());
    }
    const Request on = Parse(got[0]);
    EXPECT_EQ(0, on.command);
    EXPECT_EQ("photo", on.name);
    EXPECT_TRUE(on.restZero);
    const Request longName = Parse(got[1]);
    EXPECT_EQ(1, longName.command);
    // Of the 600 letters 492 are kept, which fill bytes 4 to 495. The check on the next line then
    // covers the last four bytes, 496 to 499.
    EXPECT_EQ(std::string(492, 'n'), longName.name);
    EXPECT_TRUE(longName.restZero);
    // The raw bytes are compared because Parse would stop at the first zero and could not tell an
    // empty name from one with bytes behind it.
    EXPECT_EQ(std::string(496, '\0'), got[2].substr(4));
}

TEST_F(IndexTest, ARefusingOrAbsentDaemon)
{
    {
        // The daemon's own -3 does not reach the caller, who gets -1. The block ends the daemon's
        // life, so that the call after it finds nobody listening.
        FileIndexDaemon daemon(-3);
        ASSERT_TRUE(daemon.Ok());
        EXPECT_EQ(-1, VEXAIndexFindexNotify("photo", 0));
    }
    EXPECT_EQ(-1, VEXAIndexFindexNotify("photo", 0));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

TEST_F(IndexTest, WithoutFileIndexingNothingIsCreatedQueuedOrSent)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\nsupportfileindex=\"no\"\n");
    // Without this the "yes" remembered from before could still be used, and the file just written
    // would change nothing.
    shares::internal::FindexSupportFlagsForget();
    InstallSqlite();
    FileIndexDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    // An index that is already there shows that switching off, too, leaves the disk alone when the
    // appliance has no file indexing.
    Appliance::WriteFile(kDb, "old index");
    struct Call {
        const char *name;
        int (*run)();
    } calls[] = {
        {.name = "on", .run = [] { return VEXAShareFindexSet("photo", 1); }},
        {.name = "off", .run = [] { return VEXAShareFindexSet("photo", 2); }},
        {.name = "notify", .run = [] { return VEXAIndexFindexNotify("photo", 0); }},
        {.name = "queue",
         .run =
             [] {
                 // The queue call gives no result to compare, so the row returns the -1 the loop
                 // expects and is judged by its error code alone.
                 VEXAIndexFindexAdd("/volume1/photo/a.jpg", nullptr, 1);
                 return -1;
             }},
    };
    for (const Call &c : calls) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so every call has to set the code itself and cannot pass on the
        // one before it.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, c.run());
        EXPECT_EQ(VEXA_ERR_FINDEX_NOT_SUPPORTED, VLIBCErrorCodeGet());
    }
    EXPECT_TRUE(daemon.Requests().empty());
    EXPECT_FALSE(Appliance::Exists(kQueue));
    EXPECT_EQ("old index", Appliance::ReadFile(kDb));
    EXPECT_TRUE(app.Calls(kSqlite).empty());
}

TEST_F(IndexTest, SwitchingOnMakesTheDatabaseQueuesARebuildAndTellsTheDaemon)
{
    InstallSqlite();
    FileIndexDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    // The store folder is made when missing.
    ASSERT_EQ(0, rmdir("/volume1/@eaDir/photo"));
    ASSERT_EQ(0, VEXAShareFindexSet("photo", 1)) << std::hex << VLIBCErrorCodeGet();
    struct stat st {};
    ASSERT_EQ(0, stat(kDb, &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    // The tables are read with the host's sqlite3 directly: the one named "file" shows that the
    // schema was run into this database and not just that a file was created.
    const vexasim::RunResult tables = app.Run({"/usr/bin/sqlite3", kDb, ".tables"});
    EXPECT_EQ("file\n", tables.out);
    EXPECT_EQ("R:\n", Appliance::ReadFile(kQueue));
    auto got = daemon.Requests();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, Parse(got[0]).command);
    EXPECT_EQ("photo", Parse(got[0]).name);

    // Switching off has to clear more than the two main files: the journal sqlite keeps beside a
    // database and the daemon's companion of the queue are planted here and must go as well.
    Appliance::WriteFile(std::string(kDb) + "-journal", "j");
    Appliance::WriteFile(std::string(kQueue) + ".tmp", "a:x\n");
    ASSERT_EQ(0, VEXAShareFindexSet("photo", 2));
    for (const std::string &left :
         {std::string(kDb), std::string(kDb) + "-journal", std::string(kQueue), std::string(kQueue) + ".tmp"}) {
        EXPECT_FALSE(Appliance::Exists(left)) << left;
    }
    got = daemon.Requests();
    // The daemon's record keeps growing, so the request of the switching off is the second one,
    // with command 1.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1, Parse(got[1]).command);
}

TEST_F(IndexTest, AFailedDatabaseToolLeavesNoIndex)
{
    Appliance::WriteFile(kSchema, "CREATE TABLE file (path TEXT);\n");
    FakeSpec failing;
    failing.responses = {FakeResponse{1, "", "Error: near line 1"}};
    app.InstallFake(kSqlite, failing);
    EXPECT_EQ(-1, VEXAShareFindexSet("photo", 1));
    // A half-made database must not stay behind, and no rebuild may be queued for an index that
    // was not created. The tool is started once, without a second try.
    EXPECT_FALSE(Appliance::Exists(kDb));
    EXPECT_FALSE(Appliance::Exists(kQueue));
    EXPECT_EQ(1u, app.Calls(kSqlite).size());
}

TEST_F(IndexTest, SharesOnExternalVolumesHaveNoIndex)
{
    InstallSqlite();
    // The share is known, flagged and its folder exists, so the external volume is what is left to
    // refuse it. No @eaDir may appear on that volume.
    Appliance::MakeDirs("/volumeSATA1/satashare1");
    EXPECT_EQ(-1, VEXAShareFindexSet("satashare1", 1));
    EXPECT_FALSE(Appliance::Exists("/volumeSATA1/@eaDir"));
    EXPECT_TRUE(app.Calls(kSqlite).empty());
}

TEST_F(IndexTest, StorePathsOfAShare)
{
    char buf[4096];
    // The share is found whatever the case of the name, and the path carries the stored spelling:
    // "PHOTO" gives .../photo/... The result is the path's length without the closing zero byte.
    EXPECT_EQ(static_cast<int>(std::strlen(kDb)), VEXAShareFindexDBPathGet("PHOTO", buf, sizeof(buf)));
    EXPECT_STREQ(kDb, buf);
    EXPECT_EQ(static_cast<int>(std::strlen(kQueue)), VEXAShareFindexQueuePathGet("photo", buf, sizeof(buf)));
    EXPECT_STREQ(kQueue, buf);
    EXPECT_EQ(-1, VEXAShareFindexQueuePathGet("photo", buf, 0));
    // The text has to match the log letter for letter, its spelling included.
    EXPECT_TRUE(app.Logged("Invaild Argument (cbOutLen > 0)=[0]"));
    EXPECT_EQ(-1, VEXAShareFindexDBPathGet("nosuch", buf, sizeof(buf)));
    EXPECT_EQ(VEXA_ERR_SHARE_NOT_FOUND, VLIBCErrorCodeGet());
}

TEST_F(IndexTest, RoomForAnIndexIsTenMebibytes)
{
    // The mount covers /volume1 and the folders SetUp made there, so the answer has to come from
    // the volume and not from the share's folder.
    ASSERT_EQ(0, mount("tmpfs", "/volume1", "tmpfs", 0, "size=10m"));
    EXPECT_EQ(1, VEXAIndexFindexIsSpaceEnough("/volume1/photo"));
    // An empty 10 MiB volume is just enough. Writing 4096 bytes takes at least one page of it,
    // which leaves less than the limit and turns the answer from 1 to 0.
    Appliance::WriteFile("/volume1/fill", std::string(4096, 'f'));
    EXPECT_EQ(0, VEXAIndexFindexIsSpaceEnough("/volume1/photo"));
    EXPECT_EQ(-1, VEXAIndexFindexIsSpaceEnough("/elsewhere/photo"));
    EXPECT_EQ(VEXA_ERR_SHARE_VOLUME_MISSING, VLIBCErrorCodeGet());
    umount("/volume1");
}

} // namespace
