// The share database on the appliance's own path: storing, renaming,
// looking up and walking shares, the locked readers, and the folder rules
// that depend on the model and the volumes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "tests/shares/share_records.h"
#include "vexa/share.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using namespace std::string_literals;
using sharetest::Desc;
using sharetest::OwnedShare;
using sharetest::PackOf;
using sharetest::Rec;
using vexasim::Appliance;

// Tests the share database through the real library calls on its fixed path: storing and renaming,
// lookups, walks, the locked readers and the folder rules. Most tests fill the database with
// StoreAll, which closes it so that the data is written back, and then open it again through
// Listing, EnumByType or a lookup. Some put raw records in underneath the share layer, or cut the
// file short, to see damage reported as an error and not as an absent share. Results usually come
// as a return value plus a process-wide error code, so the code is cleared before calls where an
// old one could mislead. The internal disk count in the defaults file steers the name kinds and
// the share folders.
const char kDbPath[] = "/usr/vexa/etc/vexashare.db";
// Holds the maxdisks setting. When the file is missing, names are judged as on an appliance
// without internal disks.
const char kDefaults[] = "/etc.defaults/vexainfo.conf";

// The share database open for the test's scope.
class OpenDb {
public:
    // A failed open leaves a null handle, so users check get() before the first call on it.
    OpenDb() : db_(VEXAShareDBOpen()) {}
    // Closes what a test left open, also when a failed assertion returns early. The result is
    // dropped here, so a test that depends on the data being written calls Close() itself.
    ~OpenDb()
    {
        if (db_) {
            VEXAShareDBClose(db_);
        }
    }
    OpenDb(const OpenDb &) = delete;
    OpenDb &operator=(const OpenDb &) = delete;
    VEXA_SHARE_DB *get() const { return db_; }
    // Closes now: 0 when the file was written back.
    int Close() { return VEXAShareDBClose(std::exchange(db_, nullptr)); }

private:
    VEXA_SHARE_DB *db_;
};

// The record is taken by value because Desc needs a changeable one and only lends pointers into
// it; r has to live until the store returns. A null old name stores a new share.
int Set(VEXA_SHARE_DB *db, const char *oldName, Rec r)
{
    const VEXA_SHARE d = Desc(r);
    return VEXAShareDBSet(db, oldName, &d);
}

// Stores each share as a new one.
void StoreAll(const std::vector<Rec> &recs)
{
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    for (const Rec &r : recs) {
        ASSERT_EQ(0, Set(db.get(), nullptr, r)) << r.name << " code " << std::hex << VLIBCErrorCodeGet();
    }
    // Callers read through a new handle, so the close must have succeeded for them to see the
    // shares.
    ASSERT_EQ(0, db.Close());
}

// Every share the walk returns as "name path", and the code that ended it.
std::vector<std::string> Listing(int *endCode = nullptr)
{
    std::vector<std::string> out;
    OpenDb db;
    if (!db.get()) {
        ADD_FAILURE() << "database not opened";
        return out;
    }
    OwnedShare share;
    // The loop stops at any failure. Only the error code tells a normal end,
    // VLIBC_ERR_BDB_NO_MORE, from a damaged record such as VLIBC_ERR_BAD_FORMAT.
    while (VEXAShareDBCursorGet(db.get(), share.ptr()) == 0) {
        out.push_back(std::string(share.get()->szName) + " " + share.get()->szPath);
    }
    // Read before the function returns, since closing the database on the way out could change the
    // code.
    if (endCode) {
        *endCode = VLIBCErrorCodeGet();
    }
    return out;
}

// The names VEXAShareEnum pushed, or {"<rc>"} when it failed.
std::vector<std::string> Names(const VLIBC_SZ_LIST *list)
{
    // A null list gives an empty result.
    std::vector<std::string> out;
    for (int i = 0; list && i < list->count; ++i) {
        out.emplace_back(VLIBCSzListGet(list, i));
    }
    return out;
}

// Returns the names pushed so far even when the call failed, so a caller that cares about failure
// has to ask for the return value through pRc.
std::vector<std::string> EnumByType(int mask, int *pRc = nullptr)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    const int rc = VEXAShareEnumByType(list.ptr(), mask);
    if (pRc) {
        *pRc = rc;
    }
    std::vector<std::string> names = Names(list.get());
    if (rc >= 0) {
        // A result of zero or more is the number of names pushed, and this holds the two against
        // each other for every mask tried.
        EXPECT_EQ(static_cast<int>(names.size()), rc) << "mask " << mask;
    }
    return names;
}

// The value is written in double quotes, as in maxdisks="4".
void SetMaxdisks(const char *value)
{
    Appliance::MakeDirs("/etc.defaults");
    Appliance::WriteFile(kDefaults, std::string("maxdisks=\"") + value + "\"\n");
}

// Keeps the meta page and the root of the btree, so that the file opens but
// the leaves that hold most records are gone: every read that reaches them
// fails inside the database library.
void CutDatabaseFile()
{
    struct stat st;
    ASSERT_EQ(0, stat(kDbPath, &st));
    // Three pages, 12288 bytes, stay. Asking for more than six pages, 24576 bytes, before the cut
    // makes sure that a good part of the records is lost.
    ASSERT_GT(st.st_size, 6 * 4096) << "the fixture needs more pages";
    ASSERT_EQ(0, truncate(kDbPath, 3 * 4096));
}

// Counting from 1000 gives the names equal length, so their byte order is also their number order
// and the last entry is the last share of a walk. The 120-byte comments add bulk: 300 shares carry
// 36000 bytes of comments alone, more than the cut needs.
std::vector<Rec> ManyShares(int n)
{
    std::vector<Rec> recs;
    for (int i = 0; i < n; ++i) {
        const std::string name = "share" + std::to_string(1000 + i);
        recs.push_back({.name = name, .comment = std::string(120, 'c'), .path = "/volume1/" + name});
    }
    return recs;
}

class ShareTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // The directory has to be there for the database file to be created in it.
        Appliance::MakeDirs("/usr/vexa/etc");
        VLIBCErrorCodeSet(0);
    }
    // The lock table is process-wide: no test leaves a hold behind.
    void TearDown() override { VLIBCFileUnlockAll(); }
};

// Lookup ignores case, while the record keeps the spelling it was stored with.
TEST_F(ShareTest, StoredShareIsFoundUnderAnySpellingOfItsName)
{
    StoreAll({{.name = "Music", .comment = "songs", .path = "/volume1/music", .write = "admin", .status = 0x20}});
    for (const char *spelling : {"Music", "music", "MUSIC", "mUsIc"}) {
        OwnedShare share;
        ASSERT_EQ(0, VEXAShareGet(spelling, share.ptr())) << spelling;
        EXPECT_STREQ("Music", share.get()->szName) << spelling;
        EXPECT_STREQ("songs", share.get()->szComment);
        EXPECT_STREQ("/volume1/music", share.get()->szPath);
        EXPECT_STREQ("admin", share.get()->szWriteList);
        EXPECT_EQ(0x20, share.get()->status);
        // Desc fills in version 7; the stored record has 2 whatever the caller gave.
        EXPECT_EQ(2, share.get()->version);
    }
    OwnedShare share;
    // One letter apart is another name, so only case is forgiven.
    EXPECT_EQ(-1, VEXAShareGet("Musik", share.ptr()));
    EXPECT_EQ(VEXA_ERR_SHARE_NOT_FOUND, VLIBCErrorCodeGet());
}

TEST_F(ShareTest, ANameThatDiffersOnlyInCaseIsTheSameShare)
{
    StoreAll({{.name = "Music", .path = "/volume1/Music"}});
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    // The key is the same as that of "Music", so storing it as a new share must be refused and the
    // first record kept.
    EXPECT_EQ(-1, Set(db.get(), nullptr, {.name = "music", .path = "/volume1/music"}));
    EXPECT_EQ(VEXA_ERR_SHARE_EXISTS, VLIBCErrorCodeGet());
    ASSERT_EQ(0, db.Close());
    EXPECT_EQ(std::vector<std::string>{"Music /volume1/Music"}, Listing());
}

// A rename must either succeed completely or leave the database as it was: a taken name, an
// invalid name or a relative path keeps the old record. The new name may differ from the old in
// case alone, which is a rewrite and not a clash with itself. An old name that isn't stored is no
// error, and the record is simply added.
TEST_F(ShareTest, StoringUnderAnOldName)
{
    struct Case {
        const char *label;
        std::vector<Rec> stored;
        const char *oldName;
        Rec rec;
        int rc;
        // Looked at only in rows that fail; a success makes no promise here about the code.
        int code;
        // What a fresh walk returns after the call, in order of the upper-cased keys, so "a" comes
        // before "Docs".
        std::vector<std::string> after;
    } const cases[] = {
        {.label = "rename",
         .stored = {{.name = "a", .path = "/volume1/a"}},
         .oldName = "a",
         .rec = {.name = "b", .path = "/volume1/b"},
         .rc = 0,
         .code = 0,
         .after = {"b /volume1/b"}},
        {.label = "rename onto another share",
         .stored = {{.name = "a", .path = "/volume1/a"}, {.name = "b", .path = "/volume1/b"}},
         .oldName = "a",
         .rec = {.name = "b", .path = "/volume1/new"},
         .rc = -1,
         .code = VEXA_ERR_SHARE_EXISTS,
         .after = {"a /volume1/a", "b /volume1/b"}},
        {.label = "rename onto another share spelled otherwise",
         .stored = {{.name = "a", .path = "/volume1/a"}, {.name = "Docs", .path = "/volume1/Docs"}},
         .oldName = "a",
         .rec = {.name = "DOCS", .path = "/volume1/new"},
         .rc = -1,
         .code = VEXA_ERR_SHARE_EXISTS,
         .after = {"a /volume1/a", "Docs /volume1/Docs"}},
        {.label = "rewrite in place",
         .stored = {{.name = "a", .path = "/volume1/a"}},
         .oldName = "a",
         .rec = {.name = "a", .path = "/volume2/a"},
         .rc = 0,
         .code = 0,
         .after = {"a /volume2/a"}},
        {.label = "respell in place",
         .stored = {{.name = "music", .path = "/volume1/music"}},
         .oldName = "music",
         .rec = {.name = "Music", .path = "/volume1/music"},
         .rc = 0,
         .code = 0,
         .after = {"Music /volume1/music"}},
        {.label = "old name given in another case",
         .stored = {{.name = "Music", .path = "/volume1/music"}},
         .oldName = "MUSIC",
         .rec = {.name = "Songs", .path = "/volume1/music"},
         .rc = 0,
         .code = 0,
         .after = {"Songs /volume1/music"}},
        {.label = "old name not stored",
         .stored = {{.name = "a", .path = "/volume1/a"}},
         .oldName = "ghost",
         .rec = {.name = "c", .path = "/volume1/c"},
         .rc = 0,
         .code = 0,
         .after = {"a /volume1/a", "c /volume1/c"}},
        {.label = "a new record that cannot be stored keeps the old one",
         .stored = {{.name = "a", .path = "/volume1/a"}},
         .oldName = "a",
         .rec = {.name = "-bad", .path = "/volume1/a"},
         .rc = -1,
         .code = VEXA_ERR_SHARE_NAME_INVALID,
         .after = {"a /volume1/a"}},
        {.label = "a new path that is not absolute keeps the old one",
         .stored = {{.name = "a", .path = "/volume1/a"}},
         .oldName = "a",
         .rec = {.name = "b", .path = "volume1/b"},
         .rc = -1,
         .code = VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE,
         .after = {"a /volume1/a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts from a new database file.
        unlink(kDbPath);
        StoreAll(c.stored);
        OpenDb db;
        ASSERT_NE(nullptr, db.get());
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, Set(db.get(), c.oldName, c.rec));
        if (c.rc != 0) {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        }
        // The handle must close well even after a refused store, and it has to be closed before
        // Listing opens the file again.
        ASSERT_EQ(0, db.Close());
        EXPECT_EQ(c.after, Listing());
    }
}

TEST_F(ShareTest, DeleteRemovesTheShareOfAnySpelling)
{
    StoreAll({{.name = "Music"}, {.name = "photo", .path = "/volume1/photo"}});
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    // The share was stored as "Music", so the delete has to find it by its upper-cased key.
    EXPECT_EQ(0, VEXAShareDBDelete(db.get(), "MUSIC"));
    // The share is gone by now, and a second delete reports that as an error.
    EXPECT_EQ(-1, VEXAShareDBDelete(db.get(), "music"));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAShareDBDelete(db.get(), nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    ASSERT_EQ(0, db.Close());
    EXPECT_EQ(std::vector<std::string>{"photo /volume1/photo"}, Listing());
}

TEST_F(ShareTest, ExistenceCheckGivesTheStoredSpelling)
{
    StoreAll({{.name = "Music"}});
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    // A stored value that ends before its name does.
    ASSERT_EQ(0, VLIBCBdbSet(db.get()->pDb, "BAD\0", 4, "BAD", 3));
    struct Case {
        const char *label;
        // Given in upper case and without its end byte. The stored key has that byte, as in the
        // four-byte "BAD" key above, while the call below passes a length of 3.
        const char *key;
        // The buffer size including the end byte: "Music" needs 6, so 6 fits and 5 fails. 0 stands
        // for passing no buffer at all.
        int cbName;
        int rc;
        int code;
        // What the buffer holds afterwards. An absent share leaves it alone, while a name that is
        // too long or a broken record empties it.
        const char *name;
    } const cases[] = {
        {.label = "no buffer", .key = "MUSIC", .cbName = 0, .rc = 1, .code = 0, .name = "unchanged"},
        {.label = "name", .key = "MUSIC", .cbName = 64, .rc = 1, .code = 0, .name = "Music"},
        {.label = "name just fits", .key = "MUSIC", .cbName = 6, .rc = 1, .code = 0, .name = "Music"},
        {.label = "name does not fit",
         .key = "MUSIC",
         .cbName = 5,
         .rc = -1,
         .code = VLIBC_ERR_BUFFER_TOO_SMALL,
         .name = ""},
        {.label = "absent",
         .key = "PHOTO",
         .cbName = 64,
         .rc = 0,
         .code = VEXA_ERR_SHARE_NOT_FOUND,
         .name = "unchanged"},
        {.label = "the key is upper-cased already",
         .key = "music",
         .cbName = 64,
         .rc = 0,
         .code = VEXA_ERR_SHARE_NOT_FOUND,
         .name = "unchanged"},
        {.label = "value without a whole name",
         .key = "BAD",
         .cbName = 64,
         .rc = -1,
         .code = VLIBC_ERR_BAD_FORMAT,
         .name = ""},
    };
    for (const Case &c : cases) {
        char name[64] = "unchanged";
        VLIBCErrorCodeSet(0);
        // 1 means present, 0 absent and -1 an error, so a caller must not treat the result as a
        // plain yes or no.
        EXPECT_EQ(c.rc, VEXAShareDBCheckExists(db.get(), c.key, static_cast<int>(std::strlen(c.key)),
                                               c.cbName ? name : nullptr, c.cbName))
            << c.label;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.label;
        EXPECT_STREQ(c.name, name) << c.label;
    }
    char name[8];
    // A null buffer goes with size 0 only; a size without a buffer is refused.
    EXPECT_EQ(-1, VEXAShareDBCheckExists(db.get(), "MUSIC", 5, nullptr, 8));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAShareDBCheckExists(nullptr, "MUSIC", 5, name, sizeof(name)));
    // A key length of VEXA_SHARE_KEY_MAX is itself already too long.
    EXPECT_EQ(-1, VEXAShareDBCheckExists(db.get(), "MUSIC", VEXA_SHARE_KEY_MAX, name, sizeof(name)));
}

// The keys are upper case, so case doesn't affect the order: BETA comes before GAMMA and ZETA. The
// underscore, 0x5F, sorts after Z, 0x5A, which puts "_under" last; with lower-case keys it would
// come first.
TEST_F(ShareTest, WalkGoesInByteOrderOfTheKeysAndPassesHiddenRecords)
{
    StoreAll({{.name = "beta", .path = "/volume1/beta"},
              {.name = "Alpha", .path = "/volume1/Alpha"},
              {.name = "_under", .path = "/volume1/_under"},
              {.name = "Zeta", .path = "/volume1/Zeta"},
              {.name = "gamma", .path = "/volume1/gamma"}});
    {
        OpenDb db;
        ASSERT_NE(nullptr, db.get());
        // Adds a record that belongs to the database layer and is not a share. The walk has to
        // pass over it without returning it or stopping.
        ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db.get()->pDb, 1700000000));
        ASSERT_EQ(0, db.Close());
    }
    int end = 0;
    const std::vector<std::string> expected = {"Alpha /volume1/Alpha", "beta /volume1/beta", "gamma /volume1/gamma",
                                               "Zeta /volume1/Zeta", "_under /volume1/_under"};
    EXPECT_EQ(expected, Listing(&end));
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);
}

TEST_F(ShareTest, AWalkOnAHandleThatStoredStartsAtTheFirstShare)
{
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    // Stored out of order and walked on the same open handle. Storing must not leave the cursor in
    // the middle, or the walk would miss shares.
    for (const char *name : {"c", "a", "b"}) {
        ASSERT_EQ(0, Set(db.get(), nullptr, {.name = name, .path = std::string("/volume1/") + name}));
    }
    std::vector<std::string> names;
    OwnedShare share;
    while (VEXAShareDBCursorGet(db.get(), share.ptr()) == 0) {
        names.emplace_back(share.get()->szName);
    }
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names);
}

TEST_F(ShareTest, AMalformedStoredRecordIsAnErrorNotTheEndOfTheShares)
{
    StoreAll({{.name = "a", .path = "/volume1/a"}, {.name = "c", .path = "/volume1/c"}});
    {
        OpenDb db;
        ASSERT_NE(nullptr, db.get());
        // The first 20 bytes of a proper record, so its fields end too early. Its key sorts
        // between the two good shares.
        const std::string cut = PackOf({.name = "b", .path = "/volume1/b"}).substr(0, 20);
        ASSERT_EQ(0, VLIBCBdbSet(db.get()->pDb, "B\0", 2, cut.data(), cut.size()));
        ASSERT_EQ(0, db.Close());
    }
    int end = 0;
    // The walk gives "a", stops at the broken record and doesn't reach "c". The code tells this
    // from a normal end.
    EXPECT_EQ(std::vector<std::string>{"a /volume1/a"}, Listing(&end));
    EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, end);

    OwnedShare share;
    // A direct lookup finds the key but can't read the record, which must not be reported as a
    // share that doesn't exist.
    EXPECT_EQ(-1, VEXAShareGet("b", share.ptr()));
    EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());

    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    // The listing fails as a whole and doesn't return the one share it had read.
    EXPECT_EQ(-1, VEXAShareEnumByType(list.ptr(), VEXA_SHARE_TYPE_ALL));
}

// Taking damage for absence would let a caller create a share that already exists, so the codes
// are checked closely here.
TEST_F(ShareTest, ADatabaseErrorIsNeverTakenForAnAbsentShare)
{
    const std::vector<Rec> recs = ManyShares(300);
    StoreAll(recs);
    CutDatabaseFile();

    // The lost pages are found when the database is opened: it is refused,
    // and left where it is for a person to recover.
    OpenDb db;
    EXPECT_EQ(nullptr, db.get());
    EXPECT_EQ(VLIBC_ERR_BDB_READ, VLIBCErrorCodeGet());
    EXPECT_TRUE(Appliance::Exists(kDbPath));
    // The first and last shares lie at opposite ends of the key order, and both lookups must fail
    // in the same way.
    for (const Rec &r : {recs.front(), recs.back()}) {
        OwnedShare share;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAShareGet(r.name.c_str(), share.ptr())) << r.name;
        // The lookup opens the database itself and reports that step as VLIBC_ERR_OPEN, whereas
        // opening it directly gave the read error.
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet()) << r.name << ": not taken for an absent share";
    }
}

TEST_F(ShareTest, AWalkThatBreaksOffIsAnErrorNotAShortList)
{
    const std::vector<Rec> recs = ManyShares(300);
    StoreAll(recs);
    CutDatabaseFile();

    // The damaged database is refused when it is opened, so no walk gives a
    // short list.
    int rc = 0;
    EnumByType(VEXA_SHARE_TYPE_ALL, &rc);
    // A count of zero or a few names would look like a valid answer, so the result has to be -1.
    EXPECT_EQ(-1, rc);
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());

    OwnedShare share;
    // A path inside the last share, which a full walk would reach at its very end. The damage must
    // not turn into "not found".
    EXPECT_EQ(-1, VEXAShareGetByAttrStr((recs.back().path + "/x").c_str(), VEXA_SHARE_ATTR_PATH, share.ptr()));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

// The record values pass through the database layer's scrambler, which is
// its own inverse: a stored value put into a file as it is comes back out of
// the layer's reader plain.
std::string Unscramble(const std::string &stored)
{
    const char *path = "/tmp/unscramble.db";
    // Opened through the database library itself, so the bytes go in without passing the
    // scrambler. Truncating drops the record of an earlier call.
    DB *raw = dbopen(path, O_RDWR | O_CREAT | O_TRUNC, 0600, DB_BTREE, nullptr);
    if (!raw) {
        ADD_FAILURE() << "dbopen " << path;
        return "";
    }
    // The library's structure takes pointers to changeable data, hence the casts; the put only
    // reads the bytes.
    DBT key = {const_cast<char *>("k"), 1};
    DBT value = {const_cast<char *>(stored.data()), stored.size()};
    EXPECT_EQ(0, raw->put(raw, &key, &value, 0));
    // Closing writes the record out before the other layer opens the same file.
    EXPECT_EQ(0, raw->close(raw));
    // This read applies the scrambler a second time, which undoes the first.
    VLIBC_BDB *db = VLIBCBdbOpen(path, O_RDONLY, 0);
    void *buf = nullptr;
    size_t cb = 0;
    std::string plain;
    if (db && VLIBCBdbGet(db, "k", 1, &buf, &cb) == 0) {
        // Copied with its length, as the value contains zero bytes, and before the buffer is
        // released.
        plain.assign(static_cast<char *>(buf), cb);
    }
    VLIBCBdbDataFree(buf);
    if (db) {
        VLIBCBdbClose(db);
    }
    return plain;
}

// A line of "db_dump185 -p": printable bytes as they are, a backslash
// doubled, any other byte as a backslash and two hex digits.
std::string DecodeDumpLine(const std::string &line)
{
    // Undoes the escapes in one pass. The dumped key MUSIC\00 becomes six bytes, the name and its
    // end byte.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '\\') {
            out += '\\';
            // Skips the second backslash of the pair, which would otherwise be taken as the start
            // of the next escape.
            ++i;
        } else if (i + 2 < line.size()) {
            // The two digits are read as a base 16 number. A backslash without two characters
            // after it is dropped.
            out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Reads the file with a tool that doesn't go through the share code, so an error made alike in
// writing and reading would still show.
TEST_F(ShareTest, TheDatabaseLibrarysOwnDumperReadsOurFile)
{
    const Rec music = {.name = "Music", .comment = "songs", .path = "/volume1/music", .read = "@users"};
    const Rec photo = {.name = "photo", .path = "/volume1/photo", .status = 0x20};
    StoreAll({music, photo});

    const vexasim::RunResult r = app.Run({"/usr/bin/db_dump185", "-p", kDbPath});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("type=btree\n"));
    // Records start after the header's last line; what comes before is settings.
    const size_t body = r.out.find("HEADER=END\n");
    ASSERT_NE(std::string::npos, body);
    std::vector<std::string> lines;
    size_t at = body + std::strlen("HEADER=END\n");
    // Moves from one line break to the next, so text after the last break would not be counted.
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = r.out.substr(at, nl - at);
        if (line != "DATA=END") {
            lines.push_back(DecodeDumpLine(line));
        }
    }
    // Two shares give four lines, keys and values in turn, and this also shows that nothing else
    // was stored.
    ASSERT_EQ(4u, lines.size()) << r.out;
    EXPECT_EQ("MUSIC\0"s, lines[0]);
    // Keys are readable in the file and values are not, so the packed form appears only after
    // Unscramble.
    EXPECT_NE(PackOf(music), lines[1]) << "values are stored scrambled";
    EXPECT_EQ(PackOf(music), Unscramble(lines[1]));
    EXPECT_EQ("PHOTO\0"s, lines[2]);
    EXPECT_EQ(PackOf(photo), Unscramble(lines[3]));
}

TEST_F(ShareTest, AProcessThatCannotBecomeRootOnlyReads)
{
    StoreAll({{.name = "music"}});
    const pid_t pid = fork();
    // The child gives up root for good by setting the real, effective and saved IDs. The group
    // goes first, because after the user ID has changed the process may no longer change it. It
    // leaves through _exit, so that it doesn't run on into the remaining tests.
    if (pid == 0) {
        // Exit codes tell the parent which step failed.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            _exit(10);
        }
        VEXA_SHARE_DB *db = VEXAShareDBOpen();
        if (!db) {
            _exit(11);
        }
        VEXA_SHARE *share = nullptr;
        if (VEXAShareDBGet(db, "music", &share) != 0) {
            _exit(12);
        }
        VEXAShareFree(share);
        Rec r = {.name = "new", .path = "/volume1/new"};
        const VEXA_SHARE d = Desc(r);
        // Reading worked above, so the store has to be what fails, with the store error and not at
        // opening.
        if (VEXAShareDBSet(db, nullptr, &d) != -1) {
            _exit(13);
        }
        if (VLIBCErrorCodeGet() != VLIBC_ERR_BDB_STORE) {
            _exit(14);
        }
        VEXAShareDBClose(db);
        // The database calls must leave the process with the same effective user, otherwise 15 is
        // returned.
        _exit(geteuid() == 65534 ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // The parent confirms that the child's share did not reach the file.
    EXPECT_EQ(std::vector<std::string>{"music /volume1/music"}, Listing());
}

TEST_F(ShareTest, ADatabaseThatCannotBeOpenedIsReported)
{
    // A directory at the database's path makes the open fail even for root, where file permissions
    // would not.
    Appliance::MakeDirs(kDbPath);
    EXPECT_EQ(nullptr, VEXAShareDBOpen());
    // Matched up to the start of the error code, whose digits are left open.
    EXPECT_TRUE(app.Logged("VLIBCBdbOpen [/usr/vexa/etc/vexashare.db] failed.[0x"));
    OwnedShare share;
    EXPECT_EQ(-1, VEXAShareGet("music", share.ptr()));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    EXPECT_EQ(-1, VEXAShareEnumByType(list.ptr(), VEXA_SHARE_TYPE_ALL));
    // An unreadable database must not look like one without shares.
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    // The lock is released on the way out.
    EXPECT_TRUE(vlibctest::OtherProcessCanTake("/tmp/lock/lock_smb", LOCK_EX));
}

// A reader gets its data while another process holds the shared lock, and fails with the lock
// error while one holds it exclusively.
TEST_F(ShareTest, LockedReadersWaitForAWriterAndShareWithReaders)
{
    StoreAll({{.name = "music"}});
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    using Reader = int (*)();
    struct Case {
        const char *label;
        // A plain function pointer, which works because the lambdas capture nothing. They turn
        // their results into 0 for success.
        Reader read;
    } const cases[] = {
        {.label = "get",
         .read =
             [] {
                 OwnedShare share;
                 return VEXAShareGet("music", share.ptr());
             }},
        {.label = "enumerate",
         .read =
             [] {
                 vlibc::OwnedList list(VLIBCSzListAlloc(512));
                 // One share is stored, so a count of 1 is the success that is turned into 0.
                 return VEXAShareEnumByType(list.ptr(), VEXA_SHARE_TYPE_ALL) == 1 ? 0 : -1;
             }},
        {.label = "lookup by path",
         .read =
             [] {
                 OwnedShare share;
                 return VEXAShareGetByAttrStr("/volume1/music/a", VEXA_SHARE_ATTR_PATH, share.ptr());
             }},
    };
    for (const Case &c : cases) {
        {
            // The inner block ends the shared hold before the exclusive one is asked for; the two
            // can't stand together.
            const vlibctest::LockHolder reader("/tmp/lock/lock_smb", LOCK_SH);
            ASSERT_TRUE(reader.held());
            EXPECT_EQ(0, c.read()) << c.label;
        }
        const vlibctest::LockHolder writer("/tmp/lock/lock_smb", LOCK_EX);
        ASSERT_TRUE(writer.held());
        VLIBCErrorCodeSet(0);
        // The reader comes back with an error while the writer still holds the lock, so it doesn't
        // wait for ever.
        EXPECT_EQ(-1, c.read()) << c.label;
        EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet()) << c.label;
    }
}

// Prefixes and reserved names are compared with case: "satashare1" is an eSATA name and
// "SATAshare1" is not, "home" is reserved and "Home" is not. An at sign makes a name reserved
// unless it stands at both ends, as in "@abc@"; a lone "@" is its own first and last character and
// passes too.
TEST_F(ShareTest, NameKinds)
{
    struct Case {
        const char *name;
        int kind;
    } const withDisks[] = {
        {.name = "satashare1", .kind = VEXA_SHARE_NAME_SATA},     {.name = "satashare", .kind = VEXA_SHARE_NAME_SATA},
        {.name = "SATAshare1", .kind = VEXA_SHARE_NAME_ORDINARY}, {.name = "usbshare2", .kind = VEXA_SHARE_NAME_USB},
        {.name = "usbshar", .kind = VEXA_SHARE_NAME_ORDINARY},    {.name = "home", .kind = VEXA_SHARE_NAME_RESERVED},
        {.name = "printers", .kind = VEXA_SHARE_NAME_RESERVED},   {.name = "global", .kind = VEXA_SHARE_NAME_RESERVED},
        {.name = "lost+found", .kind = VEXA_SHARE_NAME_RESERVED}, {.name = ".", .kind = VEXA_SHARE_NAME_RESERVED},
        {.name = "..", .kind = VEXA_SHARE_NAME_RESERVED},         {.name = "Home", .kind = VEXA_SHARE_NAME_ORDINARY},
        {.name = "a@b", .kind = VEXA_SHARE_NAME_RESERVED},        {.name = "abc@", .kind = VEXA_SHARE_NAME_RESERVED},
        {.name = "@abc", .kind = VEXA_SHARE_NAME_RESERVED},       {.name = "@abc@", .kind = VEXA_SHARE_NAME_ORDINARY},
        {.name = "@homes@", .kind = VEXA_SHARE_NAME_ORDINARY},    {.name = "@", .kind = VEXA_SHARE_NAME_ORDINARY},
        {.name = "homes", .kind = VEXA_SHARE_NAME_SYSTEM},        {.name = "Photo", .kind = VEXA_SHARE_NAME_SYSTEM},
        {.name = "surveillance", .kind = VEXA_SHARE_NAME_SYSTEM}, {.name = "docs", .kind = VEXA_SHARE_NAME_ORDINARY},
    };
    SetMaxdisks("4");
    for (const Case &c : withDisks) {
        EXPECT_EQ(c.kind, ShareNameTypeGet(c.name)) << c.name;
    }
    EXPECT_EQ(VEXA_SHARE_NAME_NULL, ShareNameTypeGet(nullptr));

    const Case withoutDisks[] = {
        {.name = "docs", .kind = VEXA_SHARE_NAME_NO_INTERNAL_DISKS},
        {.name = "home", .kind = VEXA_SHARE_NAME_NO_INTERNAL_DISKS},
        {.name = "homes", .kind = VEXA_SHARE_NAME_NO_INTERNAL_DISKS},
        {.name = "usbshare1", .kind = VEXA_SHARE_NAME_USB},
        {.name = "satashare1-1", .kind = VEXA_SHARE_NAME_SATA},
    };
    // Without internal disks the reserved and system names lose their own kinds, so "home" and
    // "docs" get the same answer. The USB and eSATA prefixes still decide first.
    SetMaxdisks("0");
    for (const Case &c : withoutDisks) {
        EXPECT_EQ(c.kind, ShareNameTypeGet(c.name)) << c.name;
    }
    unlink(kDefaults);
    // A missing defaults file gives the same answer as a disk count of 0.
    EXPECT_EQ(VEXA_SHARE_NAME_NO_INTERNAL_DISKS, ShareNameTypeGet("docs"));
}

// Shares of every kind that the type masks and lookups tell apart.
const std::vector<Rec> kFixtureShares = {
    {.name = "music", .path = "/volume1/music"},
    {.name = "music2", .path = "/volume1/music2"},
    {.name = "secret", .path = "/volume1/secret", .status = 0x3},
    {.name = "open", .path = "/volume1/open", .status = 0x2},
    {.name = "disabled", .path = "/volume1/disabled", .status = 0x8},
    {.name = "usbshare1", .path = "/volumeUSB1/usbshare"},
    {.name = "usbdocs", .path = "/volumeUSB1/usbshare/@sharebin/docs"},
    {.name = "satashare1", .path = "/volumeSATA1/satashare"},
    {.name = "cluster", .path = "/volumeGluster1/cluster"},
};

// A share falls under one type, and a mask lists the shares of its types together. The status
// comes before the location: "secret" and "open" lie on an internal volume but appear only under
// 0x100 and 0x200. "usbdocs" lies below the share folder of a USB volume and counts as an internal
// share.
TEST_F(ShareTest, TypeMasksListTheSharesOfTheirTypes)
{
    StoreAll(kFixtureShares);
    struct Case {
        // Bits add up: 0x307 is 0x1, 0x2, 0x4, 0x100 and 0x200, which takes eight of the nine
        // shares and leaves out "cluster". Without 0x100, as in 0x207, "secret" goes as well.
        int mask;
        std::vector<std::string> names;
    } const cases[] = {
        {.mask = 0x1, .names = {"disabled", "music", "music2", "usbdocs"}},
        {.mask = 0x2, .names = {"usbshare1"}},
        {.mask = 0x3, .names = {"disabled", "music", "music2", "usbdocs", "usbshare1"}},
        {.mask = 0x4, .names = {"satashare1"}},
        {.mask = 0x8, .names = {"cluster"}},
        {.mask = 0x100, .names = {"secret"}},
        {.mask = 0x200, .names = {"open"}},
        {.mask = 0x307,
         .names = {"disabled", "music", "music2", "open", "satashare1", "secret", "usbdocs", "usbshare1"}},
        {.mask = 0x207, .names = {"disabled", "music", "music2", "open", "satashare1", "usbdocs", "usbshare1"}},
        {.mask = 0x30F,
         .names = {"cluster", "disabled", "music", "music2", "open", "satashare1", "secret", "usbdocs", "usbshare1"}},
    };
    for (const Case &c : cases) {
        int rc = 0;
        EXPECT_EQ(c.names, EnumByType(c.mask, &rc)) << "mask " << std::hex << c.mask;
    }
    // An empty mask and bits that belong to no type are refused, so a wrong mask can't pass for an
    // empty result.
    for (int mask : {0, 0x400, 0x10}) {
        int rc = 0;
        VLIBCErrorCodeSet(0);
        EnumByType(mask, &rc);
        EXPECT_EQ(-1, rc) << mask;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << mask;
    }
}

TEST_F(ShareTest, TheFilterDecidesShareByShare)
{
    StoreAll({{.name = "a", .path = "/volume1/a"},
              {.name = "b", .path = "/volume1/b"},
              {.name = "c", .path = "/volume1/c"},
              {.name = "d", .path = "/volume1/d"}});
    struct Case {
        const char *label;
        // 0 takes the share, 1 or 7 passes over it, 2 ends the walk as a success and 3 ends it as
        // a failure.
        std::vector<int> answers; // the filter's answer for each share in turn
        // The number of shares taken: the answers 1, 0, 7, 0 give 2. A failure at the third share
        // returns -1, but "a" and "b" stay in the list, so a caller must look at the result before
        // using it.
        int rc;
        std::vector<std::string> names;
    } const cases[] = {
        {.label = "take all", .answers = {0, 0, 0, 0}, .rc = 4, .names = {"a", "b", "c", "d"}},
        {.label = "pass over", .answers = {1, 0, 7, 0}, .rc = 2, .names = {"b", "d"}},
        {.label = "end at the third", .answers = {0, 0, 2, 0}, .rc = 2, .names = {"a", "b"}},
        {.label = "fail at the third", .answers = {0, 0, 3, 0}, .rc = -1, .names = {"a", "b"}},
        {.label = "take none", .answers = {1, 1, 1, 1}, .rc = 0, .names = {}},
    };
    // The filter is a plain function with one untyped argument, so the answers, the position and
    // the paths seen travel through this structure.
    struct State {
        const std::vector<int> *answers;
        size_t next = 0;
        std::vector<std::string> seen = {};
    };
    for (const Case &c : cases) {
        State state{.answers = &c.answers};
        const VEXA_SHARE_FILTER filter = {[](const VEXA_SHARE *share, void *arg) {
                                              auto *s = static_cast<State *>(arg);
                                              s->seen.push_back(share->szPath);
                                              // Moves on by one answer for each share. Rows hold
                                              // four answers for four shares, so the index stays
                                              // in range.
                                              return (*s->answers)[s->next++];
                                          },
                                          &state};
        vlibc::OwnedList list(VLIBCSzListAlloc(512));
        EXPECT_EQ(c.rc, VEXAShareEnum(list.ptr(), &filter)) << c.label;
        EXPECT_EQ(c.names, Names(list.get())) << c.label;
        // The filter gets to see the first share even in rows that don't take it, and sees a
        // filled record with its path.
        EXPECT_EQ("/volume1/a", state.seen.front()) << c.label;
    }

    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    const VEXA_SHARE_FILTER none = {nullptr, nullptr};
    VLIBC_SZ_LIST *empty = nullptr;
    // Four refused forms: no place for the list, a place that holds no list, no filter, and a
    // filter without a function.
    for (int rc : {VEXAShareEnum(nullptr, &none), VEXAShareEnum(&empty, &none), VEXAShareEnum(list.ptr(), nullptr),
                   VEXAShareEnum(list.ptr(), &none)}) {
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
}

// A share holds a path when its own path matches up to a whole folder name. "/volume1/music2/a"
// thus belongs to "music2" and not to "music", and "/volume1/musicx" to none.
TEST_F(ShareTest, TheShareThatHoldsAPath)
{
    StoreAll(kFixtureShares);
    struct Case {
        const char *path;
        // The last row lies below the path of "usbshare1", yet that share is not the answer,
        // because what lies under "@sharebin" belongs to the shares made there.
        const char *share; // nullptr: none
    } const cases[] = {
        {.path = "/volume1/music", .share = "music"},
        {.path = "/volume1/music/", .share = "music"},
        {.path = "/volume1/music/a/b.mp3", .share = "music"},
        {.path = "/volume1/music2/a", .share = "music2"},
        {.path = "/volume1/musicx", .share = nullptr},
        {.path = "/volume1", .share = nullptr},
        {.path = "/volumeUSB1/usbshare/photos", .share = "usbshare1"},
        {.path = "/volumeUSB1/usbshare/@sharebin/docs/x", .share = "usbdocs"},
        {.path = "/volumeUSB1/usbshare/@sharebin/other", .share = nullptr},
    };
    for (const Case &c : cases) {
        OwnedShare share;
        VLIBCErrorCodeSet(0);
        const int rc = VEXAShareGetByAttrStr(c.path, VEXA_SHARE_ATTR_PATH, share.ptr());
        if (c.share) {
            ASSERT_EQ(0, rc) << c.path;
            EXPECT_STREQ(c.share, share.get()->szName) << c.path;
        } else {
            EXPECT_EQ(-1, rc) << c.path;
            // No holder is reported as an error with its own code, which callers can tell from a
            // failed walk.
            EXPECT_EQ(VEXA_ERR_SHARE_NOT_FOUND, VLIBCErrorCodeGet()) << c.path;
        }
    }
    OwnedShare share;
    // Only the path attribute is accepted here; 2 is refused before any search.
    EXPECT_EQ(-1, VEXAShareGetByAttrStr("/volume1/music", 2, share.ptr()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAShareGetByAttrStr(nullptr, VEXA_SHARE_ATTR_PATH, share.ptr()));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szShareAttr)"));
    EXPECT_EQ(-1, VEXAShareGetByAttrStr("/volume1/music", VEXA_SHARE_ATTR_PATH, nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != ppShare)"));

    // On an open database the walk goes on from where the cursor stands.
    OpenDb db;
    ASSERT_NE(nullptr, db.get());
    ASSERT_EQ(0, VEXAShareDBGetByAttrStr(db.get(), "/volume1/music/a", VEXA_SHARE_ATTR_PATH, share.ptr()));
    EXPECT_STREQ("music", share.get()->szName);
    // The first call left the cursor behind "music", so the same question now finds nothing. Code
    // that needs a full search should open the database afresh.
    EXPECT_EQ(-1, VEXAShareDBGetByAttrStr(db.get(), "/volume1/music/a", VEXA_SHARE_ATTR_PATH, share.ptr()));
    EXPECT_EQ(VEXA_ERR_SHARE_NOT_FOUND, VLIBCErrorCodeGet());
}

TEST_F(ShareTest, KindsAndAvailabilityOfStoredShares)
{
    StoreAll(kFixtureShares);
    struct Case {
        const char *name;
        int usb;
        int sata;
        // "secret" with status 0x3 and "open" with 0x2 differ in the lowest bit alone, and that
        // bit makes the first unavailable. Status 0x8 does the same for "disabled".
        int available;
    } const cases[] = {
        {.name = "music", .usb = 0, .sata = 0, .available = 1},
        {.name = "usbshare1", .usb = 1, .sata = 0, .available = 1},
        {.name = "usbdocs", .usb = 0, .sata = 0, .available = 1},
        {.name = "satashare1", .usb = 0, .sata = 1, .available = 1},
        {.name = "disabled", .usb = 0, .sata = 0, .available = 0},
        {.name = "secret", .usb = 0, .sata = 0, .available = 0},
        {.name = "open", .usb = 0, .sata = 0, .available = 1},
        {.name = "ghost", .usb = 0, .sata = 0, .available = 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.usb, VEXAShareIsUsbShare(c.name)) << c.name;
        EXPECT_EQ(c.sata, VEXAShareIsSataShare(c.name)) << c.name;
        // A name that isn't stored, or a null one, answers 0, so 0 alone doesn't prove that the
        // share exists.
        EXPECT_EQ(c.available, VEXAShareIsAvailable(c.name)) << c.name;
    }
    EXPECT_EQ(0, VEXAShareIsUsbShare(nullptr));
    EXPECT_EQ(0, VEXAShareIsAvailable(nullptr));
}

TEST_F(ShareTest, PathOfAStoredShare)
{
    StoreAll({{.name = "music", .path = "/volume1/music"}});
    {
        OpenDb db;
        ASSERT_NE(nullptr, db.get());
        // Another writer's record without a path.
        const std::string value = "nopath\0v1\0\0\0\0\0\0"
                                  "2\0"
                                  "1\0"
                                  "0\0"
                                  "0\0"
                                  "29\0"
                                  "32\0"s;
        // The name takes 7 bytes, the next field 3, five empty fields 5 and the six numbers 14,
        // together 29, which the record also states in one of its fields. The literal is split so
        // that a digit after a zero byte isn't read as part of the escape.
        ASSERT_EQ(29u, value.size());
        ASSERT_EQ(0, VLIBCBdbSet(db.get()->pDb, "NOPATH\0", 7, value.data(), value.size()));
        ASSERT_EQ(0, db.Close());
    }
    struct Case {
        const char *name;
        // Includes the end byte: "/volume1/music" has 14 characters, so 15 fits and 14 is too
        // small.
        int cb;
        int rc;
        int code;
        const char *path;
    } const cases[] = {
        {.name = "MUSIC", .cb = 64, .rc = 0, .code = 0, .path = "/volume1/music"},
        {.name = "music", .cb = 15, .rc = 0, .code = 0, .path = "/volume1/music"},
        {.name = "music", .cb = 14, .rc = -1, .code = VLIBC_ERR_BUFFER_TOO_SMALL, .path = ""},
        {.name = "ghost", .cb = 64, .rc = -1, .code = VEXA_ERR_SHARE_NOT_FOUND, .path = "unchanged"},
        {.name = "nopath", .cb = 64, .rc = -1, .code = VLIBC_ERR_BAD_FORMAT, .path = "unchanged"},
    };
    for (const Case &c : cases) {
        char path[64] = "unchanged";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VEXASharePathGetByName(c.name, path, c.cb)) << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
        // A buffer that is too small comes back empty, while a missing share or a record without a
        // path leaves it as it was.
        EXPECT_STREQ(c.path, path) << c.name;
    }
    EXPECT_TRUE(app.Logged("Cannot get the path of nopath."));
}

// 1 is a folder, also through a link, and 0 is anything that can't be one, including a missing
// path or one below a plain file. Other failures to look at the path give -1, so "unknown" isn't
// taken for "missing".
TEST_F(ShareTest, FolderStates)
{
    Appliance::MakeDirs("/volume1/dir");
    Appliance::WriteFile("/volume1/file", "x");
    ASSERT_EQ(0, symlink("/volume1/dir", "/volume1/link"));
    // A link to itself can't be resolved, which makes the lookup fail for a reason other than
    // absence.
    ASSERT_EQ(0, symlink("/volume1/loop", "/volume1/loop"));
    struct Case {
        const char *path;
        int rc;
        int code;
    } const cases[] = {
        {.path = "/volume1/dir", .rc = 1, .code = 0},
        {.path = "/volume1/link", .rc = 1, .code = 0},
        {.path = "/volume1/file", .rc = 0, .code = 0},
        {.path = "/volume1/missing", .rc = 0, .code = 0},
        {.path = "/volume1/file/below", .rc = 0, .code = 0},
        {.path = "/volume1/loop", .rc = -1, .code = VLIBC_ERR_STAT},
        {.path = "/", .rc = -1, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.path = "", .rc = -1, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.path = "volume1/dir", .rc = -1, .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VEXAShareCheckFolderState(c.path)) << c.path;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.path;
    }
}

// On an appliance without internal disks, shares on USB and eSATA volumes go into a "@sharebin"
// folder, which the call creates when needed. With internal disks, or on an internal volume, the
// volume root itself is returned and nothing is made.
TEST_F(ShareTest, ShareBinOfAVolume)
{
    struct Case {
        const char *label;
        const char *maxdisks;
        const char *path;
        const char *presentBin = nullptr; // "dir" or "file": what is there before
        // One row uses 30: "/volumeUSB1/usbshare/@sharebin" has 30 characters and needs 31 bytes
        // with its end.
        int cb = 128;
        int rc;
        int code = 0;
        // "unchanged" is the buffer's start text, left alone when the path has no usable volume.
        // Later failures leave an empty string.
        const char *result;
        // 0 means that the row makes no folder.
        mode_t madeMode = 0; // the mode of a "@sharebin" the call made
    } const cases[] = {
        {.label = "internal disks: the volume root",
         .maxdisks = "4",
         .path = "/volumeUSB1/usbshare/docs",
         .rc = 0,
         .result = "/volumeUSB1/usbshare"},
        {.label = "no internal disks, USB: made",
         .maxdisks = "0",
         .path = "/volumeUSB1/usbshare/docs",
         .rc = 0,
         .result = "/volumeUSB1/usbshare/@sharebin",
         .madeMode = 0711},
        {.label = "no internal disks, eSATA: made",
         .maxdisks = "0",
         .path = "/volumeSATA1/satashare/x",
         .rc = 0,
         .result = "/volumeSATA1/satashare/@sharebin",
         .madeMode = 0711},
        {.label = "no internal disks, internal volume",
         .maxdisks = "0",
         .path = "/volume1/docs",
         .rc = 0,
         .result = "/volume1"},
        {.label = "present folder kept",
         .maxdisks = "0",
         .path = "/volumeUSB1/usbshare/docs",
         .presentBin = "dir",
         .rc = 0,
         .result = "/volumeUSB1/usbshare/@sharebin"},
        {.label = "a file in its place",
         .maxdisks = "0",
         .path = "/volumeUSB1/usbshare/docs",
         .presentBin = "file",
         .rc = -1,
         .code = VLIBC_ERR_WRITE,
         .result = ""},
        {.label = "volume root missing",
         .maxdisks = "0",
         .path = "/volumeUSB2/usbshare/docs",
         .rc = -1,
         .code = VEXA_ERR_SHARE_VOLUME_MISSING,
         .result = "unchanged"},
        {.label = "no volume",
         .maxdisks = "0",
         .path = "/srv/docs",
         .rc = -1,
         .code = VEXA_ERR_SHARE_PATH_ERROR,
         .result = "unchanged"},
        {.label = "buffer too small",
         .maxdisks = "0",
         .path = "/volumeUSB1/usbshare/docs",
         .cb = 30,
         .rc = -1,
         .code = VLIBC_ERR_BUFFER_TOO_SMALL,
         .result = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *root : {"/volumeUSB1/usbshare", "/volumeSATA1/satashare"}) {
            // A folder made by one row would count as already present in the next, so both roots
            // are emptied first.
            std::filesystem::remove_all(root);
            Appliance::MakeDirs(root);
        }
        Appliance::MakeDirs("/volume1");
        const char *bin = "/volumeUSB1/usbshare/@sharebin";
        if (c.presentBin && std::strcmp(c.presentBin, "dir") == 0) {
            // The mode differs from the 0711 of a new folder, so a call that replaced it or
            // changed its mode would be noticed.
            Appliance::MakeDirs(bin, 0750);
        } else if (c.presentBin) {
            Appliance::WriteFile(bin, "x");
        }
        SetMaxdisks(c.maxdisks);
        char result[128] = "unchanged";
        VLIBCErrorCodeSet(0);
        // The process's mask must neither narrow nor widen the folder made.
        const mode_t mask = umask(077);
        // Under the mask 077 set just above, a plain mkdir with 0711 would give 0700, so the call
        // has to set the mode without relying on the mask.
        const int rc = VEXAShareBinPathGet(c.path, result, c.cb);
        // Put back before the checks, as a failed assertion would leave the function with the
        // narrow mask still set for later tests.
        umask(mask);
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_STREQ(c.result, result);
        struct stat st;
        if (c.madeMode) {
            // Looks at the entry itself, so a link to a folder would not pass.
            ASSERT_EQ(0, lstat(c.result, &st));
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(c.madeMode, st.st_mode & 07777);
        } else if (c.presentBin && std::strcmp(c.presentBin, "dir") == 0) {
            ASSERT_EQ(0, lstat(bin, &st));
            EXPECT_EQ(0750u, st.st_mode & 07777);
        } else if (!c.presentBin) {
            // Covers the refused rows as well: with too small a buffer the folder must not be
            // made, since the caller never learns its path.
            EXPECT_FALSE(Appliance::Exists(bin));
        }
    }
    EXPECT_TRUE(app.Logged("Fail to parse volume path of [/srv/docs]"));
    EXPECT_TRUE(app.Logged("Failed to mkdir, path=/volumeUSB1/usbshare/@sharebin"));
}

} // namespace
