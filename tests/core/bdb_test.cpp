// Record database files, checked against the genuine 1.85 library.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "appliance_test.h"
#include "bdb_fixture.h"
#include "core/bdb/bdb_int.h"
#include "file_fixture.h"
#include "list_image.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;
using vexasim::Appliance;

// The library's DBT is a pointer and a length, with no closing NUL to rely on, so the copy goes by
// size and keeps zero bytes. The memory belongs to the library and may be reused by its next call,
// so callers copy each record before they move on.
std::string Str(const DBT &d)
{
    return std::string(static_cast<const char *>(d.data), d.size);
}

// Every record of the file, as the library itself stores it (values still
// scrambled), in the btree's order.
Records RawRecords(const char *path)
{
    Records out;
    // The file is opened past the record layer, so nothing is unscrambled. No BTREEINFO is needed
    // even for a file with duplicates, since the btree keeps that setting in its own first page.
    DB *db = dbopen(path, O_RDONLY, 0, DB_BTREE, nullptr);
    if (!db) {
        // The ASSERT macros work only in functions returning void, so the failure is recorded by
        // hand and an empty list handed back.
        ADD_FAILURE() << "dbopen " << path << " errno " << errno;
        return out;
    }
    DBT k;
    DBT v;
    // seq gives 0 for a record, 1 past the end and -1 on an error. The loop ends on either of the
    // last two, so a read error shows up as a list that is too short.
    for (int rc = db->seq(db, &k, &v, R_FIRST); rc == 0; rc = db->seq(db, &k, &v, R_NEXT)) {
        out.emplace_back(Str(k), Str(v));
    }
    db->close(db);
    return out;
}

// Gives the bytes the record layer would store for a plain value. The encoder gets a ready buffer
// through p and cb, exactly as long as the input, because scrambling keeps the length.
std::string Scrambled(const std::string &plain)
{
    std::string out(plain.size(), '\0');
    void *p = out.data();
    size_t cb = out.size();
    EXPECT_EQ(0, VLIBCBdbDbtEncode(plain.data(), plain.size(), &p, &cb));
    return out;
}

// A file written by the genuine library directly, values scrambled as the
// record layer stores them.
void WriteWithLibrary(const char *path, const Records &records, bool dup)
{
    // The zeroed fields ask the library for its defaults, so only R_DUP differs from a plain file.
    // With it a put of a known key adds another record; without it (the null info below) the put
    // overwrites.
    BTREEINFO info = {};
    info.flags = R_DUP;
    DB *db = dbopen(path, O_RDWR | O_CREAT | O_TRUNC, 0644, DB_BTREE, dup ? &info : nullptr);
    // An ASSERT here leaves only this helper. The calling test is marked as failed but goes on
    // with whatever file is there.
    ASSERT_NE(nullptr, db);
    for (const auto &[key, value] : records) {
        // The scrambled text needs a variable of its own, because the DBT below only points at its
        // bytes and they must live until put returns.
        const std::string stored = Scrambled(value);
        DBT k = {const_cast<char *>(key.data()), key.size()};
        DBT v = {const_cast<char *>(stored.data()), stored.size()};
        ASSERT_EQ(0, db->put(db, &k, &v, 0));
    }
    ASSERT_EQ(0, db->close(db));
}

// Stores exactly the bytes of both strings, without a closing NUL. A test that wants the NUL in
// the key has to put it there, as in std::string("PUBLIC\0", 7).
int Set(VLIBC_BDB *db, const std::string &key, const std::string &value)
{
    return VLIBCBdbSet(db, key.data(), key.size(), value.data(), value.size());
}

// The plain value, or "<absent>" / "<error>".
std::string Get(VLIBC_BDB *db, const std::string &key)
{
    // Starting with no buffer leaves the making of one to VLIBCBdbGet. The error code is looked at
    // only after a failed read, where it tells a missing key from a real failure; the buffer is
    // released on both paths.
    void *buf = nullptr;
    size_t cb = 0;
    std::string out = "<error>";
    if (VLIBCBdbGet(db, key.data(), key.size(), &buf, &cb) == 0) {
        out.assign(static_cast<const char *>(buf), cb);
    } else if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
        out = "<absent>";
    }
    VLIBCBdbDataFree(buf);
    return out;
}

// More reads than any walk of these tests has records: a cursor that does
// not move on is caught instead of looping for ever.
constexpr std::size_t kWalkMax = 64;

// The records a walk returns, calling the cursor read over and over as its
// callers do (the key buffer starts as `from`, the search key of a set), and
// the code that ended it.
Records Walk(VLIBC_BDB *db, int skipHidden, int *endCode, const std::string &from = "")
{
    // The buffers are handed to the cursor read by address and reused from one read to the next,
    // so a start key is copied into heap memory rather than passed from the string. With an empty
    // start key the first read gets a null pointer and length 0.
    Records out;
    void *key = nullptr;
    size_t cbKey = from.size();
    if (!from.empty()) {
        key = std::malloc(from.size());
        std::memcpy(key, from.data(), from.size());
    }
    void *value = nullptr;
    size_t cbValue = 0;
    while (VLIBCBdbCursorGet(db, skipHidden, &key, &cbKey, &value, &cbValue) == 0) {
        out.emplace_back(std::string(static_cast<char *>(key), cbKey),
                         std::string(static_cast<char *>(value), cbValue));
        // A healthy walk stays well under the limit. The 65th record is taken as proof that the
        // cursor stands still or goes round, and the loop is left with the last key in the
        // message; the end code then says nothing about the end of the file.
        if (out.size() > kWalkMax) {
            ADD_FAILURE() << "the walk does not end: " << out.back().first << " again";
            break;
        }
    }
    *endCode = VLIBCErrorCodeGet();
    // The code that ended the walk has been fetched by now, ahead of the two frees, so it is the
    // one the last read set.
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    return out;
}

// Names come in the order the folder gives them, unsorted, so a caller may rely on names[0] only
// after checking that there is exactly one. A folder that cannot be opened gives an empty list,
// not a failure.
std::vector<std::string> FilesIn(const char *dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir);
    for (dirent *e = d ? readdir(d) : nullptr; e; e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    if (d) {
        closedir(d);
    }
    return names;
}

// The leading "#" marks a hidden key, which walks can leave out. Its byte value, 0x23, is below
// that of the letters, so in the btree's order hidden records come before the plain ones of these
// tests.
const std::string kSyncKey("#VEXA@SYNC@TIME");

using BdbTest = vexasim::ApplianceTest;

TEST_F(BdbTest, StoredValuesAreScrambledAndReadBackPlain)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/r.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(VLIBC_BDB_CURSOR_NEXT, db->cursorType);
    // The length is given because the value holds a zero byte in the middle: 6 letters, the NUL, 5
    // letters and the byte 0xff make 13. Code that treated values as C strings would stop after 6.
    const std::string value("public\0share\xff", 13);
    ASSERT_EQ(0, Set(db, std::string("PUBLIC\0", 7), value));
    ASSERT_EQ(0, VLIBCBdbClose(db));

    const Records raw = RawRecords("/tmp/r.db");
    ASSERT_EQ(1u, raw.size());
    EXPECT_EQ(std::string("PUBLIC\0", 7), raw[0].first);
    ASSERT_EQ(value.size(), raw[0].second.size());
    for (size_t i = 0; i < value.size(); ++i) {
        EXPECT_NE(value[i], raw[0].second[i]) << "byte " << i;
    }

    db = VLIBCBdbOpen("/tmp/r.db", O_RDONLY, 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(value, Get(db, std::string("PUBLIC\0", 7)));
    // The stored key is 7 bytes long with its NUL. The 6 letters alone are another key, so lengths
    // count in the comparison.
    EXPECT_EQ("<absent>", Get(db, "PUBLIC"));
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

// The open reads the whole file for its check: a file of several
// megabytes, grown by an earlier open, is read whole and opens.
TEST_F(BdbTest, AGrownFileIsCheckedWhole)
{
    // The first round stores one record, so that the file outlives its close; the second opens an
    // existing file and lets it grow from there.
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/r.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "first", "a"));
    ASSERT_EQ(0, VLIBCBdbClose(db));
    db = VLIBCBdbOpen("/tmp/r.db", O_RDWR, 0);
    ASSERT_NE(nullptr, db);
    const std::string big(4000, 'v');
    // 400 values of a little over 4000 bytes come to about 1.6 million bytes, clear of the 1048576
    // asserted below. With fewer or shorter values the test would no longer cover a file of more
    // than a megabyte.
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(0, Set(db, "key" + std::to_string(i), big + std::to_string(i)));
    }
    ASSERT_EQ(0, VLIBCBdbClose(db));
    struct stat st;
    ASSERT_EQ(0, stat("/tmp/r.db", &st));
    ASSERT_GT(st.st_size, 1 << 20);

    db = VLIBCBdbOpen("/tmp/r.db", O_RDONLY, 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(big + "399", Get(db, "key399"));
    EXPECT_EQ("a", Get(db, "first"));
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, ScrambledValuesAreFixedForTheBuiltInKey)
{
    // Files written by earlier runs must stay readable: the record
    // scrambler's output for the built-in key is part of the file format.
    EXPECT_EQ(std::string("\x6f\x10\x57\x0c\xc2\x57", 6), Scrambled("secret"));
}

TEST_F(BdbTest, OurFileIsReadByTheLibrarysOwnDumper)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/dump.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "alpha", "1"));
    ASSERT_EQ(0, Set(db, "beta", "22"));
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, 1700000000));
    ASSERT_EQ(0, VLIBCBdbClose(db));

    // With -p the dumper prints printable bytes as they are and escapes the others. Keys are
    // stored plain and can be compared as text; the value lines are scrambled, so their content is
    // not checked.
    const vexasim::RunResult r = app.Run({"/usr/bin/db_dump185", "-p", "/tmp/dump.db"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("type=btree"));
    // After the header, keys and values alternate, one per line.
    const size_t body = r.out.find("HEADER=END\n");
    ASSERT_NE(std::string::npos, body);
    std::vector<std::string> lines;
    // 11 is the length of "HEADER=END\n", so reading starts at the first line of data.
    size_t at = body + 11;
    for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = r.out.substr(at, nl - at);
        // The dump format puts one space before each data line. Only that one is cut, so a key
        // that itself began with a space would keep it.
        if (!line.empty() && line[0] == ' ') {
            line.erase(0, 1);
        }
        if (line != "DATA=END") {
            lines.push_back(line);
        }
    }
    // Three records of two lines each: alpha, beta and the sync time. The sync key stands first
    // because "#" sorts before the letters, which puts keys at the even places 0, 2 and 4.
    ASSERT_EQ(6u, lines.size()) << r.out;
    EXPECT_EQ(kSyncKey, lines[0]);
    EXPECT_EQ("alpha", lines[2]);
    EXPECT_EQ("beta", lines[4]);
}

TEST_F(BdbTest, FileOfTheGenuineLibraryIsReadByOurCode)
{
    WriteWithLibrary("/tmp/lib.db",
                     {{"k1", "v1"}, {"#VEXA@SYNC@TIME", std::string("\x10\x00\x00\x00", 4)}, {"k2", "value two"}},
                     false);
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/lib.db", O_RDONLY, 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ("v1", Get(db, "k1"));
    EXPECT_EQ("value two", Get(db, "k2"));
    // The four bytes 10 00 00 00 planted above are 16 with the lowest byte first. The time asked
    // about is the same, so nothing needs a rebuild and the answer is 0.
    EXPECT_EQ(0, VLIBCBdbIsNeedToRebuild(db, 16));
    int end = 0;
    // The sync record is hidden and skipHidden is 1, so two of the three records come back. The
    // extra parentheses keep the macro from taking the commas in the braces as its own.
    EXPECT_EQ((Records{{"k1", "v1"}, {"k2", "value two"}}), Walk(db, 1, &end));
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, EmptyValuesOfOtherWritersAreReadWithOneBuffer)
{
    // The record layer refuses to store an empty value (see DeleteAndAbsentKeys), so a file
    // holding one has to be written with the library itself.
    WriteWithLibrary("/tmp/e.db", {{"empty", ""}, {"full", "value"}}, false);
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/e.db", O_RDONLY, 0);
    ASSERT_NE(nullptr, db);
    void *buf = nullptr;
    size_t cb = 0;
    // The order matters, because one buffer serves the four reads: an empty value with no buffer
    // yet, an empty one into an existing buffer, a longer one, and an empty one after it. A
    // leftover size or text from the read before would show in the comparison.
    for (const auto &[key, value] : Records{{"empty", ""}, {"empty", ""}, {"full", "value"}, {"empty", ""}}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(0, VLIBCBdbGet(db, key.data(), key.size(), &buf, &cb));
        // An empty value still comes with a buffer; the length 0 alone says that it is empty. A
        // caller can thus take a null pointer as no value at all.
        ASSERT_NE(nullptr, buf);
        EXPECT_EQ(value, std::string(static_cast<char *>(buf), cb));
    }
    VLIBCBdbDataFree(buf);
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, TextFileIsMovedAsideNotDeleted)
{
    Appliance::MakeDirs("/usr/vexa/etc");
    Appliance::WriteFile("/usr/vexa/etc/share.db", "[public]\npath=/volume1/public\n");
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCBdbOpen("/usr/vexa/etc/share.db", O_RDWR | O_CREAT, 0));
    EXPECT_EQ(VLIBC_ERR_DB_FORMAT, VLIBCErrorCodeGet());

    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/share.db"));
    const std::vector<std::string> names = FilesIn("/usr/vexa/etc");
    ASSERT_EQ(1u, names.size());
    // The name set aside is the old one, a dot and 14 digits. The exact digits cannot be known
    // beforehand, so later checks build on names[0].
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(share\.db\.[0-9]{14})"))) << names[0];
    EXPECT_EQ("[public]\npath=/volume1/public\n", Appliance::ReadFile("/usr/vexa/etc/" + names[0]));
    EXPECT_TRUE(app.Logged("[/usr/vexa/etc/share.db] format error, moved aside to [/usr/vexa/etc/" + names[0] + "]."));

    // A second bad file in the same second gets its own name.
    Appliance::WriteFile("/usr/vexa/etc/share.db", "again\n");
    // Planting the "-1" name takes the first two choices away if the next open falls into the same
    // second. If the clock has moved on, the new digits give a free name anyway, so the checks
    // below hold in both cases.
    Appliance::WriteFile("/usr/vexa/etc/" + names[0] + "-1", "older\n");
    EXPECT_EQ(nullptr, VLIBCBdbOpen("/usr/vexa/etc/share.db", O_RDWR, 0));
    std::vector<std::string> after = FilesIn("/usr/vexa/etc");
    // The three are the first file set aside, the planted "-1" file and the second bad file. Had a
    // move overwritten one of the earlier ones, only two would be left.
    EXPECT_EQ(3u, after.size());
    EXPECT_EQ("older\n", Appliance::ReadFile("/usr/vexa/etc/" + names[0] + "-1"));
}

// Binds a fixed record to the shared helper, so that it fits the plain function pointer of the
// case table below.
void WriteHashFile(const char *path)
{
    bdbtest::WriteHashFile(path, "public", "/volume1/public");
}

TEST_F(BdbTest, OnlyAnOpenForWritingMovesAFileOfAnotherFormat)
{
    struct Case {
        const char *name;
        void (*make)(const char *path);
        int flags;
        bool moved;
    };
    const Case cases[] = {
        {.name = "text, to read",
         .make = [](const char *path) { Appliance::WriteFile(path, "[public]\npath=/volume1/public\n"); },
         .flags = O_RDONLY,
         .moved = false},
        {.name = "hash file, to read", .make = WriteHashFile, .flags = O_RDONLY, .moved = false},
        {.name = "hash file, to write", .make = WriteHashFile, .flags = O_RDWR | O_CREAT, .moved = true},
    };
    const char *path = "/usr/vexa/etc/share.db";
    Appliance::MakeDirs("/usr/vexa/etc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied before each case, since a file set aside by the case before would
        // make names[0] ambiguous.
        for (const std::string &name : FilesIn("/usr/vexa/etc")) {
            unlink(("/usr/vexa/etc/" + name).c_str());
        }
        c.make(path);
        const std::string bytes = Appliance::ReadFile(path);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VLIBCBdbOpen(path, c.flags, 0));
        EXPECT_EQ(VLIBC_ERR_DB_FORMAT, VLIBCErrorCodeGet());
        const std::vector<std::string> names = FilesIn("/usr/vexa/etc");
        ASSERT_EQ(1u, names.size());
        // A file moved aside has a longer name and one left in place keeps "share.db", so the name
        // alone tells which happened. The bytes are compared in either case: a move must not
        // change the content.
        EXPECT_EQ(c.moved, names[0] != "share.db") << names[0];
        EXPECT_EQ(bytes, Appliance::ReadFile("/usr/vexa/etc/" + names[0]));
    }
    EXPECT_TRUE(app.Logged("[/usr/vexa/etc/share.db] format error, opened to read, left in place."));
}

// What an open of a database that is not there leaves behind, by how the
// handle was used.
TEST_F(BdbTest, ADatabaseThatWasNotThereStaysAwayUnlessARecordReachedIt)
{
    struct Case {
        const char *name;
        int flags;
        bool emptyBefore = false; // an empty file is there already
        bool store = false;
        bool kept;
    };
    const Case cases[] = {
        {.name = "opened to read", .flags = O_RDONLY | O_CREAT, .kept = false},
        {.name = "opened to write, nothing stored", .flags = O_RDWR | O_CREAT, .kept = false},
        {.name = "a record stored", .flags = O_RDWR | O_CREAT, .store = true, .kept = true},
        {.name = "exclusive, nothing stored", .flags = O_RDWR | O_CREAT | O_EXCL, .kept = false},
        {.name = "an empty file of before", .flags = O_RDWR | O_CREAT, .emptyBefore = true, .kept = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case left; on the first round there is nothing to remove and the
        // result does not matter. The exclusive open in particular fails if the name is still
        // taken.
        unlink("/tmp/new.db");
        if (c.emptyBefore) {
            Appliance::WriteFile("/tmp/new.db", "");
        }
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/new.db", c.flags, 0);
        ASSERT_NE(nullptr, db);
        int end = 0;
        EXPECT_TRUE(Walk(db, 0, &end).empty());
        if (c.store) {
            ASSERT_EQ(0, Set(db, "k", "v"));
        }
        EXPECT_EQ(0, VLIBCBdbClose(db));
        // Looked at after the close, when the fate of a new file is settled. The empty file of
        // before is kept although nothing was stored, because this open did not make it.
        EXPECT_EQ(c.kept, Appliance::Exists("/tmp/new.db"));
        if (c.store) {
            // The file must hold the one stored record and nothing else, so keeping the file adds
            // no record of its own.
            EXPECT_EQ((Records{{"k", Scrambled("v")}}), RawRecords("/tmp/new.db"));
        }
    }
}

TEST_F(BdbTest, ADatabaseMadeByAFailedOpenOrCloseIsTakenAwayAgain)
{
    // The library's own open finds no descriptor left after ours.
    const pid_t pid = fork();
    if (pid == 0) {
        // dup gives the lowest free descriptor number, and closing it frees that number again. If
        // it is 5, the limit becomes 6 and only number 5 can still be handed out: the record
        // layer's own open gets it, and the library's finds none.
        const int lowest = dup(0);
        close(lowest);
        const struct rlimit one = {static_cast<rlim_t>(lowest + 1), static_cast<rlim_t>(lowest + 1)};
        if (setrlimit(RLIMIT_NOFILE, &one) != 0) {
            _exit(2);
        }
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/nofd.db", O_RDWR | O_CREAT, 0);
        // The child reports through its exit status, since a test failure recorded in it would not
        // reach the parent: 0 as expected, 1 for another result, 2 when the limit could not be
        // set. _exit skips the exit handlers and the flushing of output buffers copied from the
        // parent.
        _exit(db == nullptr && VLIBCErrorCodeGet() == VLIBC_ERR_OPEN ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(Appliance::Exists("/tmp/nofd.db"));

    // A full disk takes the new file's name but not its pages.
    filetest::MountTmpfs("/full", 64 * 1024);
    filetest::FillUp("/full");
    VLIBC_BDB *db = VLIBCBdbOpen("/full/new.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    // About 2000 bytes of values are accepted although the disk is full, because the library keeps
    // pages in memory. The lack of space comes out only when the close writes them.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0, Set(db, "key" + std::to_string(i), std::string(100, 'v')));
    }
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCBdbClose(db));
    EXPECT_EQ(VLIBC_ERR_NO_SPACE, VLIBCErrorCodeGet());
    EXPECT_FALSE(Appliance::Exists("/full/new.db"));
    umount("/full");
}

TEST_F(BdbTest, FlagsTheLibraryCannotTakeAreRefusedBeforeTheFileIsTouched)
{
    WriteWithLibrary("/tmp/keep.db", {{"k", "v"}}, false);
    const struct {
        const char *name;
        int flags;
    } cases[] = {
        {"write only", O_WRONLY},
        {"both access modes", O_ACCMODE},
        {"append", O_RDWR | O_APPEND},
        {"synchronous", O_RDWR | O_SYNC},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VLIBCBdbOpen("/tmp/keep.db", c.flags, 0));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // The file is read with the library after each refusal, so a case that had truncated or
        // changed it would be named by its trace.
        EXPECT_EQ((Records{{"k", Scrambled("v")}}), RawRecords("/tmp/keep.db"));
    }
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCBdbOpen("", O_RDONLY, 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, VLIBCBdbOpen(nullptr, O_RDONLY, 0));
    // The logged argument text is what the preprocessor made of it, here with NULL already
    // expanded. The check in FileSyncTimeRecordsTheSourcesModificationTime expects a plain NULL,
    // so the two forms must not be made alike.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szPath)=[0]"));
}

TEST_F(BdbTest, OpenFailuresByCause)
{
    Appliance::MakeDirs("/tmp/folder.db");
    ASSERT_EQ(0, symlink("/tmp/target.db", "/tmp/link.db"));
    // A plain blocking open of a fifo to read waits for a writer, and none comes here. That the
    // call returns at all is therefore part of the check.
    ASSERT_EQ(0, mkfifo("/tmp/fifo.db", 0600));
    const struct {
        const char *name;
        const char *path;
        int flags;
        int code;
    } cases[] = {
        {"missing file", "/tmp/none.db", O_RDONLY, VLIBC_ERR_NOT_REGULAR},
        {"missing folder", "/tmp/none/x.db", O_RDWR | O_CREAT, VLIBC_ERR_NOT_REGULAR},
        {"a folder", "/tmp/folder.db", O_RDONLY, VLIBC_ERR_NOT_REGULAR},
        {"a fifo", "/tmp/fifo.db", O_RDONLY, VLIBC_ERR_NOT_REGULAR},
        {"a link in the last component", "/tmp/link.db", O_RDWR | O_CREAT, VLIBC_ERR_OPEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBCErrorCodeSet(0);
        // Kinds of file other than a regular one share a code with a missing file, while the link
        // gives the code of a failed open. The link points at a name that does not exist, so
        // following it with O_CREAT would make the target.
        EXPECT_EQ(nullptr, VLIBCBdbOpen(c.path, c.flags, 0));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
    // The link's target was not created through it.
    EXPECT_FALSE(Appliance::Exists("/tmp/target.db"));
}

TEST_F(BdbTest, NewFilesGetTheirExplicitMode)
{
    // The umask belongs to the whole process, so the old one is saved and put back before the
    // first ASSERT, which could otherwise leave the test with a changed mask for those after it.
    const mode_t old = umask(0);
    VLIBC_BDB *secret = VLIBCBdbOpenMode("/tmp/secret.db", O_RDWR | O_CREAT, 0, 0600);
    VLIBC_BDB *plain = VLIBCBdbOpen("/tmp/plain.db", O_RDWR | O_CREAT, 0);
    umask(022);
    VLIBC_BDB *masked = VLIBCBdbOpen("/tmp/masked.db", O_RDWR | O_CREAT, 0);
    umask(old);
    ASSERT_NE(nullptr, secret);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, masked);
    // A new file keeps its place once a record reached it.
    EXPECT_EQ(0, Set(secret, "k", "v"));
    EXPECT_EQ(0, Set(plain, "k", "v"));
    EXPECT_EQ(0, Set(masked, "k", "v"));
    EXPECT_EQ(0, VLIBCBdbClose(secret));
    EXPECT_EQ(0, VLIBCBdbClose(plain));
    EXPECT_EQ(0, VLIBCBdbClose(masked));
    struct stat st;
    ASSERT_EQ(0, stat("/tmp/secret.db", &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    ASSERT_EQ(0, stat("/tmp/plain.db", &st));
    EXPECT_EQ(0666u, st.st_mode & 07777);
    ASSERT_EQ(0, stat("/tmp/masked.db", &st));
    // The default mode 0666 with the mask 022 taken out gives 0644. The file opened under mask 0
    // shows the full 0666, and the explicit 0600 is not widened.
    EXPECT_EQ(0644u, st.st_mode & 07777);

    // O_EXCL still refuses an existing file.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCBdbOpen("/tmp/secret.db", O_RDWR | O_CREAT | O_EXCL, 0));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

TEST_F(BdbTest, HiddenKeysHoldOneRecordPlainKeysMayRepeat)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/dup.db", O_RDWR | O_CREAT, 1);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "#meta", "one"));
    ASSERT_EQ(0, Set(db, "#meta", "two"));
    ASSERT_EQ(0, Set(db, "user", "one"));
    ASSERT_EQ(0, Set(db, "user", "two"));
    ASSERT_EQ(0, VLIBCBdbClose(db));
    Records raw = RawRecords("/tmp/dup.db");
    // One "#meta" and two "user" records. For the repeated key only the keys are checked, so the
    // order of its two values is left open.
    ASSERT_EQ(3u, raw.size());
    EXPECT_EQ((std::pair<std::string, std::string>{"#meta", Scrambled("two")}), raw[0]);
    EXPECT_EQ("user", raw[1].first);
    EXPECT_EQ("user", raw[2].first);

    // A file that already holds several records of a hidden key keeps one.
    WriteWithLibrary("/tmp/dup2.db", {{"#meta", "a"}, {"#meta", "b"}, {"#meta", "c"}, {"#z", "z"}, {"m", "m"}}, true);
    db = VLIBCBdbOpen("/tmp/dup2.db", O_RDWR, 1);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "#meta", "new"));
    ASSERT_EQ(0, VLIBCBdbClose(db));
    // The three old "#meta" records have become one with the new value. "#z" is the next key in
    // the btree, so a removal that ran on past the last "#meta" would take it away too.
    EXPECT_EQ((Records{{"#meta", Scrambled("new")}, {"#z", Scrambled("z")}, {"m", Scrambled("m")}}),
              RawRecords("/tmp/dup2.db"));

    // Without duplicates a plain key is overwritten.
    db = VLIBCBdbOpen("/tmp/nodup.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "user", "one"));
    ASSERT_EQ(0, Set(db, "user", "two"));
    ASSERT_EQ(0, Set(db, "#meta", "one"));
    ASSERT_EQ(0, Set(db, "#meta", "two"));
    EXPECT_EQ("two", Get(db, "user"));
    EXPECT_EQ("two", Get(db, "#meta"));
    ASSERT_EQ(0, VLIBCBdbClose(db));
    EXPECT_EQ(2u, RawRecords("/tmp/nodup.db").size());
}

// Library calls made to fail with a chosen errno.
int gFailErrno = 0;
int (*gRealClose)(DB *) = nullptr;

int FailingPut(const DB *, DBT *, const DBT *, unsigned int)
{
    errno = gFailErrno;
    return -1;
}
int FailingGet(const DB *, const DBT *, DBT *, unsigned int)
{
    errno = gFailErrno;
    return -1;
}
int FailingDel(const DB *, const DBT *, unsigned int)
{
    errno = gFailErrno;
    return -1;
}
int FailingSeq(const DB *, DBT *, DBT *, unsigned int)
{
    errno = gFailErrno;
    return -1;
}
// The real close still runs, so that the handle and its descriptor are released. errno is set
// after it, because the real call may change errno itself.
int FailingClose(DB *db)
{
    gRealClose(db);
    errno = gFailErrno;
    return -1;
}

TEST_F(BdbTest, AFailedStoreOfAHiddenKeyKeepsTheOldRecord)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/h.db", O_RDWR | O_CREAT, 1);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, 100));
    // db->db is the library's own handle inside ours, and its calls are function pointers that can
    // be swapped one by one. The real put goes back before the close, so that only the one store
    // fails.
    auto *realPut = db->db->put;
    db->db->put = FailingPut;
    gFailErrno = ENOSPC;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCBdbConfSyncTimeSet(db, 200));
    EXPECT_EQ(VLIBC_ERR_NO_SPACE, VLIBCErrorCodeGet());
    db->db->put = realPut;
    // The answer is 0 only if the stored time is still 100. In a file with duplicates a new value
    // does not simply replace the old record, so a store that deleted first and then failed to put
    // would have lost it.
    EXPECT_EQ(0, VLIBCBdbIsNeedToRebuild(db, 100));
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, LibraryFailuresMapToCodes)
{
    // Each row gives an errno and the code expected for it from the put, get, delete, cursor read
    // and close, in that order. The same errno can map differently by call: ENOSPC is a lack of
    // space for what writes, but a plain read error for get and seq.
    const struct {
        const char *name;
        int err;
        int put;
        int get;
        int del;
        int seq;
        int close;
    } cases[] = {
        {"EIO", EIO, VLIBC_ERR_BDB_IO, VLIBC_ERR_BDB_IO, VLIBC_ERR_BDB_IO, VLIBC_ERR_BDB_IO, VLIBC_ERR_BDB_IO},
        {"EINTR", EINTR, VLIBC_ERR_BDB_INTERRUPTED, VLIBC_ERR_BDB_INTERRUPTED, VLIBC_ERR_BDB_INTERRUPTED,
         VLIBC_ERR_BDB_INTERRUPTED, VLIBC_ERR_BDB_INTERRUPTED},
        {"ENOSPC", ENOSPC, VLIBC_ERR_NO_SPACE, VLIBC_ERR_BDB_READ, VLIBC_ERR_NO_SPACE, VLIBC_ERR_BDB_READ,
         VLIBC_ERR_NO_SPACE},
        {"EROFS", EROFS, VLIBC_ERR_BDB_STORE, VLIBC_ERR_BDB_READ, VLIBC_ERR_BDB_DELETE, VLIBC_ERR_BDB_READ,
         VLIBC_ERR_BDB_CLOSE_READ_ONLY},
        {"other", EPERM, VLIBC_ERR_BDB_STORE, VLIBC_ERR_BDB_READ, VLIBC_ERR_BDB_DELETE, VLIBC_ERR_BDB_READ,
         VLIBC_ERR_WRITE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/f.db", O_RDWR | O_CREAT, 0);
        ASSERT_NE(nullptr, db);
        ASSERT_EQ(0, Set(db, "k", "v"));
        gFailErrno = c.err;
        // The whole table of calls is copied, so that one assignment below brings back the real
        // ones before the close is tried.
        DB saved = *db->db;
        db->db->put = FailingPut;
        db->db->get = FailingGet;
        db->db->del = FailingDel;
        db->db->seq = FailingSeq;
        EXPECT_EQ(-1, Set(db, "k", "w"));
        EXPECT_EQ(c.put, VLIBCErrorCodeGet());
        // The text is "<error>", not "<absent>": a library failure must not be taken for a missing
        // key.
        EXPECT_EQ("<error>", Get(db, "k"));
        EXPECT_EQ(c.get, VLIBCErrorCodeGet());
        EXPECT_EQ(-1, VLIBCBdbDelete(db, "k", 1));
        EXPECT_EQ(c.del, VLIBCErrorCodeGet());
        int end = 0;
        EXPECT_TRUE(Walk(db, 0, &end).empty());
        EXPECT_EQ(c.seq, end);
        *db->db = saved;
        // The real close has to be saved before the pointer is replaced. The other way round,
        // FailingClose would call itself without end.
        gRealClose = db->db->close;
        db->db->close = FailingClose;
        // Cleared because the walk before may have left the very code expected from the close, as
        // in the EIO row, and the check would then pass without the close setting it.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCBdbClose(db));
        EXPECT_EQ(c.close, VLIBCErrorCodeGet());
    }
    EXPECT_TRUE(app.Logged("db->put failed."));
    EXPECT_TRUE(app.Logged("db->close failed."));
}

TEST_F(BdbTest, DeleteAndAbsentKeys)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/d.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "k", "v"));
    EXPECT_EQ(0, VLIBCBdbDelete(db, "k", 1));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCBdbDelete(db, "k", 1));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ("<absent>", Get(db, "k"));

    // The calls run while the table is being filled, row by row, and the loop afterwards only
    // compares results. The open handle is shared by the rows and must still close cleanly at the
    // end.
    const struct {
        const char *name;
        int rc;
    } refused[] = {
        {"empty key", VLIBCBdbSet(db, "k", 0, "v", 1)},
        {"empty value", VLIBCBdbSet(db, "k", 1, "v", 0)},
        {"no value", VLIBCBdbSet(db, "k", 1, nullptr, 1)},
        {"no handle", VLIBCBdbSet(nullptr, "k", 1, "v", 1)},
        {"delete without key", VLIBCBdbDelete(db, nullptr, 1)},
        {"cursor type 0", VLIBCBdbCursorSetType(db, 0)},
        {"cursor type 6", VLIBCBdbCursorSetType(db, 6)},
        {"cursor without handle", VLIBCBdbCursorSetType(nullptr, 2)},
        {"close without handle", VLIBCBdbClose(nullptr)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, c.rc);
    }
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, CursorWalks)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/c.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, Set(db, "b", "2"));
    ASSERT_EQ(0, Set(db, "d", "4"));
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, 5));
    ASSERT_EQ(0, Set(db, "#zz", "hidden last"));
    int end = 0;

    // A fresh handle walks from the first record.
    EXPECT_EQ((Records{{"b", "2"}, {"d", "4"}}), Walk(db, 1, &end));
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);

    // The walk before ended at the last record, so the start has to be chosen again. The type
    // counts for the first read only; after it the handle goes on as NEXT.
    ASSERT_EQ(0, VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_FIRST));
    const Records all = Walk(db, 0, &end);
    // The order is the sync key, "#zz", "b", "d". Both hidden keys begin with "#", and the second
    // byte decides between them: "V" (0x56) is below "z" (0x7a).
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(kSyncKey, all[0].first);
    EXPECT_EQ(std::string("\x05\0\0\0", 4), all[0].second);
    EXPECT_EQ("#zz", all[1].first);
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);

    ASSERT_EQ(0, VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_FIRST));
    EXPECT_EQ((Records{{"b", "2"}, {"d", "4"}}), Walk(db, 1, &end));
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);

    ASSERT_EQ(0, VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_LAST));
    // The walk goes backwards from "d". After "b" only the two hidden records are left, which are
    // passed over, so the end is reported instead of a record.
    EXPECT_EQ((Records{{"d", "4"}, {"b", "2"}}), Walk(db, 1, &end));
    EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);

    // "Set" finds the key or the next greater one.
    void *key = std::malloc(1);
    std::memcpy(key, "c", 1);
    size_t cbKey = 1;
    void *value = nullptr;
    size_t cbValue = 0;
    ASSERT_EQ(0, VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_SET));
    ASSERT_EQ(0, VLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ("d", std::string(static_cast<char *>(key), cbKey));
    EXPECT_EQ("4", std::string(static_cast<char *>(value), cbValue));
    // Set on a hidden key, passed over, continues as next.
    std::memcpy(key, "#", 1);
    // The read before has written its own length, so the length is set again along with the byte.
    // A bare "#" sorts before both hidden keys; the set lands on the first of them, and passing
    // over the two leads to "b".
    cbKey = 1;
    ASSERT_EQ(0, VLIBCBdbCursorSetType(db, VLIBC_BDB_CURSOR_SET));
    ASSERT_EQ(0, VLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue));
    EXPECT_EQ("b", std::string(static_cast<char *>(key), cbKey));
    EXPECT_EQ(VLIBC_BDB_CURSOR_NEXT, db->cursorType);
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

// Callers walk by choosing where the walk starts once and then reading
// until the end: each read must move on from the record before it.
TEST_F(BdbTest, AWalkVisitsEachRecordOnce)
{
    WriteWithLibrary("/tmp/v.db", {{"#VEXA@SYNC@TIME", "tick"}, {"a", "1"}, {"b", "2"}, {"c", "3"}}, false);
    struct Case {
        const char *name;
        int type;         // set before the walk; 0: a fresh handle's own
        const char *from; // the search key of a set
        int skipHidden;
        std::vector<std::string> keys;
        int typeAfter;
    };
    const Case cases[] = {
        {.name = "fresh handle",
         .type = 0,
         .from = "",
         .skipHidden = 1,
         .keys = {"a", "b", "c"},
         .typeAfter = VLIBC_BDB_CURSOR_NEXT},
        {.name = "first",
         .type = VLIBC_BDB_CURSOR_FIRST,
         .from = "",
         .skipHidden = 1,
         .keys = {"a", "b", "c"},
         .typeAfter = VLIBC_BDB_CURSOR_NEXT},
        {.name = "first, hidden ones too",
         .type = VLIBC_BDB_CURSOR_FIRST,
         .from = "",
         .skipHidden = 0,
         .keys = {"#VEXA@SYNC@TIME", "a", "b", "c"},
         .typeAfter = VLIBC_BDB_CURSOR_NEXT},
        {.name = "last",
         .type = VLIBC_BDB_CURSOR_LAST,
         .from = "",
         .skipHidden = 1,
         .keys = {"c", "b", "a"},
         .typeAfter = VLIBC_BDB_CURSOR_PREV},
        {.name = "last, hidden ones too",
         .type = VLIBC_BDB_CURSOR_LAST,
         .from = "",
         .skipHidden = 0,
         .keys = {"c", "b", "a", "#VEXA@SYNC@TIME"},
         .typeAfter = VLIBC_BDB_CURSOR_PREV},
        {.name = "set",
         .type = VLIBC_BDB_CURSOR_SET,
         .from = "b",
         .skipHidden = 1,
         .keys = {"b", "c"},
         .typeAfter = VLIBC_BDB_CURSOR_NEXT},
        {.name = "set between keys",
         .type = VLIBC_BDB_CURSOR_SET,
         .from = "aa",
         .skipHidden = 0,
         .keys = {"b", "c"},
         .typeAfter = VLIBC_BDB_CURSOR_NEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The position and the cursor type live in the handle, so each case opens a new one and
        // starts from the same state.
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/v.db", O_RDONLY, 0);
        ASSERT_NE(nullptr, db);
        // 0 is no cursor type and the setter refuses it. In the table it only means that the type
        // of a fresh handle is left as it is.
        if (c.type != 0) {
            ASSERT_EQ(0, VLIBCBdbCursorSetType(db, c.type));
        }
        int end = 0;
        std::vector<std::string> keys;
        for (const auto &record : Walk(db, c.skipHidden, &end, c.from)) {
            keys.push_back(record.first);
        }
        EXPECT_EQ(c.keys, keys);
        EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);
        // A start by first or by set goes on forwards as NEXT, and a start by last goes on
        // backwards as PREV. If the type stayed as chosen, each read would return the starting
        // record again.
        EXPECT_EQ(c.typeAfter, db->cursorType);
        EXPECT_EQ(0, VLIBCBdbClose(db));
    }
}

TEST_F(BdbTest, StoringAHiddenKeyInADuplicatesFileKeepsAFreshWalkAtTheStart)
{
    // With no position set, the library takes NEXT as the first record and PREV as the last. Both
    // are tried because a position left behind by the store shows differently: from the sync
    // record at the front, PREV would find nothing at all.
    for (const int type : {VLIBC_BDB_CURSOR_NEXT, VLIBC_BDB_CURSOR_PREV}) {
        SCOPED_TRACE(type);
        WriteWithLibrary("/tmp/w.db", {{"#VEXA@SYNC@TIME", "old!"}, {"a", "1"}, {"b", "2"}, {"c", "3"}}, true);
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/w.db", O_RDWR, 1);
        ASSERT_NE(nullptr, db);
        // The file allows duplicates and already holds a sync time, so this store has to replace a
        // record, not just add one. It comes before the walk on purpose: the walk must not notice
        // it.
        ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, 9));
        ASSERT_EQ(0, VLIBCBdbCursorSetType(db, type));
        int end = 0;
        const Records expected = type == VLIBC_BDB_CURSOR_NEXT ? Records{{"a", "1"}, {"b", "2"}, {"c", "3"}}
                                                               : Records{{"c", "3"}, {"b", "2"}, {"a", "1"}};
        EXPECT_EQ(expected, Walk(db, 1, &end));
        EXPECT_EQ(VLIBC_ERR_BDB_NO_MORE, end);
        EXPECT_EQ(0, VLIBCBdbIsNeedToRebuild(db, 9));
        EXPECT_EQ(0, VLIBCBdbClose(db));
    }
    // A record that already holds the new value is the one kept.
    WriteWithLibrary("/tmp/w.db", {{"#m", "same"}, {"#m", "other"}, {"#m", "same"}}, true);
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/w.db", O_RDWR, 1);
    ASSERT_NE(nullptr, db);
    // Two of the three old records already hold the new value. Exactly one may remain, so neither
    // the equal ones nor the differing one are kept beside it.
    ASSERT_EQ(0, Set(db, "#m", "same"));
    ASSERT_EQ(0, VLIBCBdbClose(db));
    EXPECT_EQ((Records{{"#m", Scrambled("same")}}), RawRecords("/tmp/w.db"));
}

TEST_F(BdbTest, SyncTimes)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/s.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    VLIBCErrorCodeSet(0);
    // With no time stored the answer is -1 and not 1, so a caller can tell "never synced" from
    // "synced at another time".
    EXPECT_EQ(-1, VLIBCBdbIsNeedToRebuild(db, 7));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());

    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, 0x12345678));
    EXPECT_EQ(0, VLIBCBdbIsNeedToRebuild(db, 0x12345678));
    EXPECT_EQ(1, VLIBCBdbIsNeedToRebuild(db, 0x12345679));
    void *stored = nullptr;
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeGet(db, &stored));
    // The time is stored with its lowest byte first: 0x12345678 becomes 78 56 34 12. The buffer is
    // given to the caller, who frees it.
    EXPECT_EQ(0, std::memcmp(stored, "\x78\x56\x34\x12", 4));
    VLIBCBdbDataFree(stored);

    // Only a 4-byte value is a stored time.
    for (const std::string &bad : {std::string("\x01\x02\x03", 3), std::string(8, '\x01')}) {
        SCOPED_TRACE(bad.size());
        ASSERT_EQ(0, Set(db, kSyncKey, bad));
        VLIBCErrorCodeSet(0);
        stored = nullptr;
        EXPECT_EQ(-1, VLIBCBdbConfSyncTimeGet(db, &stored));
        EXPECT_EQ(nullptr, stored);
        EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
        // The time asked about equals the first four of the eight bytes. A reader that cut the
        // value to four bytes would answer 0 here instead of refusing it.
        EXPECT_EQ(-1, VLIBCBdbIsNeedToRebuild(db, 0x01010101));
    }
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

TEST_F(BdbTest, FileSyncTimeRecordsTheSourcesModificationTime)
{
    Appliance::WriteFile("/etc/passwd.src", "root:x:0:0::/root:/bin/sh\n");
    // UTIME_OMIT leaves the access time alone, and only the modification time is set. 0x01020304
    // seconds is then read back as the bytes 04 03 02 01.
    const timespec times[2] = {{0, UTIME_OMIT}, {0x01020304, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, "/etc/passwd.src", times, 0));
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/u.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, VLIBCBdbFileSyncTimeSet(db, "/etc/passwd.src"));
    // The key is the sync key, "@", the path and a NUL: 15 + 1 + 15 + 1 = 32 bytes. Without the
    // NUL in the key the record would not be found.
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), Get(db, std::string("#VEXA@SYNC@TIME@/etc/passwd.src\0", 32)));

    // The key with its NUL must fit in 256 bytes.
    const std::string dir = "/tmp/" + std::string(200, 'd');
    Appliance::MakeDirs(dir);
    // The path comes to 239 bytes: the folder's 205, a slash and 33 letters. With the 16 bytes
    // before it and the NUL the key has exactly 256. It is split into folder and file because a
    // single name may not exceed 255 bytes.
    const std::string longest = dir + "/" + std::string(239 - dir.size() - 1, 'f');
    Appliance::WriteFile(longest, "x");
    EXPECT_EQ(0, VLIBCBdbFileSyncTimeSet(db, longest.c_str()));
    const std::string tooLong = longest + "g";
    // The file is really made, so that the refusal can only come from the key, now 257 bytes, and
    // not from a missing source.
    Appliance::WriteFile(tooLong, "x");
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCBdbFileSyncTimeSet(db, tooLong.c_str()));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCBdbFileSyncTimeSet(db, "/etc/none"));
    EXPECT_EQ(VLIBC_ERR_STAT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCBdbFileSyncTimeSet(db, nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szFileName)=[0]"));
    EXPECT_EQ(-1, VLIBCBdbFileSyncTimeSet(nullptr, "/etc/passwd.src"));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != pDb)=[0]"));
    EXPECT_EQ(0, VLIBCBdbClose(db));
}

// A sorted list of "a" and "b" in a fresh 512-byte block, as the list's own
// layout gives it.
TEST_F(BdbTest, ListRecordIsTheWholeBlockUnderTheUpperCasedKey)
{
    VLIBC_SZ_LIST *list = listtest::ListOfAB();
    ASSERT_NE(nullptr, list);
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/l.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, VLIBCListDBSet1(db, "abc", list, 0));
    // The literal is split after \x9f because a hex escape takes in as many hex digits as follow,
    // and the "e" would count as one.
    ASSERT_EQ(0, VLIBCListDBSetMeta(db,
                                    "stra\xc3\x9f"
                                    "e",
                                    list));

    const std::string key("ABC\0", 4);
    EXPECT_EQ(listtest::ExpectedImageOfAB(), Get(db, key));
    // The sharp s upper-cases to "SS". With the "#" that marks the record as hidden and the NUL,
    // the key has 1 + 7 + 1 = 9 bytes.
    EXPECT_EQ(listtest::ExpectedImageOfAB(), Get(db, std::string("#STRASSE\0", 9)));

    // A reader's copy is a list again: the offsets count from its start.
    void *copy = nullptr;
    size_t cbCopy = 0;
    ASSERT_EQ(0, VLIBCBdbGet(db, key.data(), key.size(), &copy, &cbCopy));
    EXPECT_STREQ("b", VLIBCSzListGet(static_cast<VLIBC_SZ_LIST *>(copy), 1));
    VLIBCBdbDataFree(copy);
    ASSERT_EQ(0, VLIBCBdbClose(db));

    const Records raw = RawRecords("/tmp/l.db");
    ASSERT_EQ(2u, raw.size());
    EXPECT_EQ(std::string("#STRASSE\0", 9), raw[0].first);
    EXPECT_EQ(key, raw[1].first);
    // The record is the full 512-byte block, the unused room included, and not just the part the
    // two items fill.
    EXPECT_EQ(512u, raw[1].second.size());
    EXPECT_EQ(Scrambled(listtest::ExpectedImageOfAB()), raw[1].second);
    VLIBCSzListFree(list);
}

TEST_F(BdbTest, ListRecordKeysMustFitUpperCased)
{
    // U+0149 (2 bytes) upper-cases to 3 bytes; the key buffer is the name's
    // length + 2 bytes, "#" included.
    const struct {
        // Traced by bytes: one letter of 2 gives a buffer of 4, which its 3 upper-cased bytes and
        // the NUL just fill; the "#" of the hidden form makes 5, too many. Two letters have a
        // buffer of 6 but need 6 + 1. The sharp s turns into 2 bytes again, so "#", "SS" and the
        // NUL fit in 4.
        const char *name;
        const char *key;
        int hidden;
        int rc;
        std::string stored;
    } cases[] = {
        {"one longer letter", "\xc5\x89", 0, 0, std::string("\xca\xbcN\0", 4)},
        {"one longer letter, hidden", "\xc5\x89", 1, -1, ""},
        {"two longer letters", "\xc5\x89\xc5\x89", 0, -1, ""},
        {"sharp s keeps its length", "\xc3\x9f", 1, 0, std::string("#SS\0", 4)},
    };
    VLIBC_SZ_LIST *list = listtest::ListOfAB();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // O_TRUNC empties the file left by the row before. The first row must be one that stores:
        // a file newly made by an open is taken away at the close when no record reached it, and
        // RawRecords would then have nothing to open.
        VLIBC_BDB *db = VLIBCBdbOpen("/tmp/k.db", O_RDWR | O_CREAT | O_TRUNC, 0);
        ASSERT_NE(nullptr, db);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VLIBCListDBSet1(db, c.key, list, c.hidden));
        ASSERT_EQ(0, VLIBCBdbClose(db));
        const Records raw = RawRecords("/tmp/k.db");
        if (c.rc == 0) {
            ASSERT_EQ(1u, raw.size());
            EXPECT_EQ(c.stored, raw[0].first);
        } else {
            // A refused key leaves no record under a shortened name. The code is read only now, so
            // it also has to survive the successful close in between.
            EXPECT_TRUE(raw.empty());
            EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
        }
    }
    // Storing a list does not take it over. The same one serves every row and is freed once here.
    VLIBCSzListFree(list);
}

} // namespace
