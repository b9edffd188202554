// smb.conf regenerated from the share database on the appliance's own
// paths, share records read back from its sections, and the user lists
// cleaned against the account databases.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "appliance_test.h"
#include "tests/shares/share_records.h"
#include "tests/shares/testparm.h"
#include "tests/shares/user_fixture.h"
#include "vexa/share.h"
#include "vexa/smb.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using sharetest::Desc;
using sharetest::MakeSambaFolders;
using sharetest::OwnedShare;
using sharetest::Rec;
using sharetest::StoreShares;
using sharetest::TestparmSection;
using vexasim::Appliance;

// Neither the open nor the dump takes a path, so the tests have to put their files exactly where
// the library looks for them. Pointing this constant elsewhere would leave the checks reading a
// file that the dump never touches.
const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
const char kDbPath[] = "/usr/vexa/etc/vexashare.db";

// Starting file of the tests, one section for each fate: [global] and [printers] are reserved and
// carried over, while [gone] names no stored share and is dropped by a dump that succeeds. It
// doubles as the byte-for-byte reference wherever a dump has to fail without touching the file.
const char kOldSmbConf[] = "[global]\n"
                           "\tworkgroup = WORKGROUP\n"
                           "[gone]\n"
                           "\tpath=/volume1/gone\n"
                           "[printers]\n"
                           "\tprinting = cups\n";

// Opens the database, regenerates smb.conf and closes again. A database that cannot be opened
// gives -2, so a test can tell that from the dump's own -1. The callers read the error code only
// after the close, so a close that changed it would break their checks.
int Dump()
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    if (!db) {
        return -2;
    }
    const int rc = VEXAShareDBDump(db);
    VEXAShareDBClose(db);
    return rc;
}

// Lists the folder to show whether a dump left a file behind. Names that begin with a dot are
// passed over, "." and ".." among them. The order is whatever readdir gives, so callers sort
// before comparing, and a folder that cannot be opened gives an empty list.
std::vector<std::string> EtcEntries()
{
    std::vector<std::string> names;
    vlibc::UniqueDir dir(opendir("/usr/vexa/etc"));
    for (dirent *e; dir && (e = readdir(dir.get()));) {
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    return names;
}

// The set drops order and repeats, so two lists compare equal when they hold the same names. A
// name written twice cannot be seen through it and needs a check on the raw text. An empty list
// gives an empty set, but "a,,b" would add an empty name.
std::set<std::string> Split(const std::string &list)
{
    std::set<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        names.insert(name);
    }
    return names;
}

// The value of a key in one section of smb.conf, or "<absent>".
std::string SectionValue(const char *section, const char *key)
{
    char value[4096];
    // The result is copied into a std::string before the buffer goes out of scope. The marker
    // "<absent>" keeps a key that is not there apart from one whose value is empty.
    return VLIBCFileGetSectionValue(kSmbConf, section, key, value, sizeof(value)) == 0 ? value : "<absent>";
}

// Stores the share under the key as another program would, without the
// store's checks.
void StoreAroundTheChecks(const char *key, Rec rec)
{
    // Packs the record itself and writes it with the raw database calls, so VEXAShareDBSet and its
    // refusals are never reached. An ASSERT that fails in here ends only this helper, and the
    // calling test goes on.
    OwnedShare share = sharetest::Alloc(std::move(rec));
    ASSERT_TRUE(share);
    vlibc::UniqueMalloc<void> value(VEXAShareDBPack(share.get()));
    VLIBC_BDB *raw = VLIBCBdbOpen(kDbPath, O_RDWR, 0);
    ASSERT_NE(nullptr, raw);
    // The key is stored with its terminating zero, hence the + 1. The value's length comes from
    // cbPacked, so the packing above has to come first.
    ASSERT_EQ(0, VLIBCBdbSet(raw, key, std::strlen(key) + 1, value.get(), share.get()->cbPacked));
    ASSERT_EQ(0, VLIBCBdbClose(raw));
}

// Gives each test the same old smb.conf and a cleared error code, with no shares stored by the
// fixture itself. Tests add their own shares and then call Dump().
class SmbTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::WriteFile(kSmbConf, kOldSmbConf);
        // The error code outlives the call that set it, so it is cleared here to keep a code from
        // an earlier test out of this one's checks.
        VLIBCErrorCodeSet(0);
    }
    // Locks belong to the process, not to the test, so any still held are released before the next
    // test runs.
    void TearDown() override { VLIBCFileUnlockAll(); }
};

// Pins the whole text of a regenerated file, so a changed key, order or default shows up here
// first. The three shares cover a disabled one, an encrypted one and a plain one with writers and
// flags.
TEST_F(SmbTest, GoldenFileOfThreeShares)
{
    StoreShares({
        {.name = "Archive",
         .comment = "old files",
         .path = "/volume1/Archive",
         .invalid = "bob",
         .read = "carol",
         .status = VEXA_SHARE_STATUS_DISABLED},
        {.name = "Secret",
         .path = "/volume1/Secret",
         .browseable = 0,
         .status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED | VEXA_SHARE_STATUS_AUTODECRYPT,
         .keyLength = 16},
        {.name = "music",
         .comment = "songs",
         .path = "/volume1/music",
         .write = "alice",
         .ftpFlags = 0x2,
         .status = VEXA_SHARE_STATUS_MEDIAINDEX | VEXA_SHARE_STATUS_RECYCLE},
    });
    // Mode 0640 and group 100 are set on the old file so that the checks at the end can tell
    // whether the replacement took them over.
    chmod(kSmbConf, 0640);
    ASSERT_EQ(0, chown(kSmbConf, 0, 100));
    const ino_t before = accounttest::StatOf(kSmbConf).st_ino;

    ASSERT_EQ(0, Dump()) << std::hex << VLIBCErrorCodeGet();

    const std::string flags = "\tfileindex=no\n"
                              "\tmediaindex=%M\n"
                              "\tedit vexaacl=no\n"
                              "\twin share=no\n"
                              "\tskip smb perm=no\n"
                              "\tenable recycle bin=%R\n"
                              "\trecycle bin admin only=no\n"
                              "\thide unreadable=no\n"
                              "\tftp disable list=no\n"
                              "\tftp disable modify=%F\n"
                              "\tftp disable download=no\n";
    // Fills the three flags that differ between the shares into a copy of the common block,
    // leaving the template whole for the next call. Each placeholder is two characters long and
    // occurs once, which is why replacing two characters at the first match is enough.
    auto with = [&](const char *m, const char *r, const char *f) {
        std::string s = flags;
        s.replace(s.find("%M"), 2, m);
        s.replace(s.find("%R"), 2, r);
        s.replace(s.find("%F"), 2, f);
        return s;
    };
    // Sections come out by name without regard to case: Archive, music, Secret, where byte order
    // would put Secret before music. In the disabled Archive, bob moves to "forbidden" and
    // "invalid users" becomes @users. Valid users join the write and read lists, and each list is
    // wrapped in nobody, so an empty one reads "nobody,nobody". Only the encrypted Secret has the
    // autodecrypt and lenEncKey lines.
    const std::string expected = "\n"
                                 "[global]\n"
                                 "\tworkgroup = WORKGROUP\n"
                                 "[printers]\n"
                                 "\tprinting = cups\n"
                                 "[Archive]\n"
                                 "\tforbidden=nobody,bob,nobody\n"
                                 "\tinvalid users=nobody,@users,nobody\n"
                                 "\tvalid users=nobody,carol,nobody\n"
                                 "\tcomment=\"old files\"\n"
                                 "\tpath=/volume1/Archive\n"
                                 "\tguest ok=yes\n"
                                 "\tbrowseable=yes\n" +
                                 with("no", "no", "no") +
                                 "\tread list=nobody,carol,nobody\n"
                                 "\twrite list=nobody,nobody\n"
                                 "\twriteable=yes\n"
                                 "[music]\n"
                                 "\tinvalid users=nobody,nobody\n"
                                 "\tvalid users=nobody,alice,nobody\n"
                                 "\tcomment=\"songs\"\n"
                                 "\tpath=/volume1/music\n"
                                 "\tguest ok=yes\n"
                                 "\tbrowseable=yes\n" +
                                 with("yes", "yes", "yes") +
                                 "\tread list=nobody,nobody\n"
                                 "\twrite list=nobody,alice,nobody\n"
                                 "\twriteable=yes\n"
                                 "[Secret]\n"
                                 "\tinvalid users=nobody,nobody\n"
                                 "\tvalid users=nobody,nobody\n"
                                 "\tcomment=\"\"\n"
                                 "\tpath=/volume1/Secret\n"
                                 "\tguest ok=yes\n"
                                 "\tbrowseable=no\n"
                                 "\tencryption=no\n"
                                 "\tautodecrypt=yes\n"
                                 "\tlenEncKey=16\n" +
                                 with("no", "no", "no") +
                                 "\tread list=nobody,nobody\n"
                                 "\twrite list=nobody,nobody\n"
                                 "\twriteable=yes\n";
    EXPECT_EQ(expected, Appliance::ReadFile(kSmbConf));

    // Replaced by a rename, with the old file's owner and mode, and nothing
    // left beside it.
    const struct stat st = accounttest::StatOf(kSmbConf);
    // The old and new files exist side by side until the rename, so they cannot share an inode
    // number. An equal number would mean the old file had been rewritten in place.
    EXPECT_NE(before, st.st_ino);
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(100u, st.st_gid);
    EXPECT_EQ((std::vector<std::string>{"smb.conf", "vexashare.db"}), [] {
        auto v = EtcEntries();
        std::sort(v.begin(), v.end());
        return v;
    }());
}

// Checks that dumping and parsing are inverses: shares are stored, written to smb.conf, read back
// from their sections and compared field by field. A key that only one of the two sides knows
// fails here.
TEST_F(SmbTest, EverySectionReadsBackAsTheStoredShare)
{
    // The first status is 0x1FE0 & ~0x20 = 0x1FC0, bits 6 to 12 together. The enc records pair the
    // encryption bits with both values of browseable, because the two are written and read
    // together. A disabled share's invalid list has to find its way back from "forbidden", as
    // "off" and "all" show.
    std::vector<Rec> recs = {
        {.name = "plain",
         .comment = "a \"quoted\" word",
         .path = "/volume1/plain",
         .invalid = "eve,@guests",
         .write = "alice,@admins",
         .read = "bob",
         .ftpFlags = 0x7,
         .status = 0x1FE0 & ~0x20},
        {.name = "off", .path = "/volume1/off", .invalid = "bob", .status = VEXA_SHARE_STATUS_DISABLED},
        {.name = "enc1", .path = "/volume1/enc1", .browseable = 1, .status = 0x2},
        {.name = "enc2", .path = "/volume1/enc2", .browseable = 0, .status = 0x2 | 0x4, .keyLength = 16},
        {.name = "enc3", .path = "/volume1/enc3", .browseable = 1, .status = 0x3},
        {.name = "enc4", .path = "/volume1/enc4", .browseable = 0, .status = 0x3},
        // Every pair a section can have at once.
        {.name = "all",
         .path = "/volume1/all",
         .invalid = "eve",
         .browseable = 1,
         .status = VEXA_SHARE_STATUS_DISABLED | 0x7,
         .keyLength = 16},
        {.name = "hidden", .path = "/volume1/hidden", .browseable = 0},
        // Double quotes in any number are text like any other.
        {.name = "vinyl", .comment = "12\" records", .path = "/volume1/vinyl"},
        {.name = "edge", .comment = "\"", .path = "/volume1/\"edge", .invalid = "eve\"", .read = "\"bob"},
        {.name = "nested", .comment = "\"a\" and \"b", .path = "/volume1/nested", .write = "x\"y\"z\""},
    };
    StoreShares(recs);
    ASSERT_EQ(0, Dump());
    for (Rec &r : recs) {
        SCOPED_TRACE(r.name);
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        ASSERT_GT(VLIBCFileGetSection(kSmbConf, r.name.c_str(), hash.ptr()), 0);
        // The last argument 0 takes the user lists as they stand. With 1 they would be checked
        // against the account databases, and invented names such as eve could be dropped.
        OwnedShare share(VLIBShareAllocFromConf(r.name.c_str(), hash.get(), 0));
        ASSERT_TRUE(share);
        EXPECT_STREQ(r.comment.c_str(), share.get()->szComment);
        EXPECT_STREQ(r.path.c_str(), share.get()->szPath);
        EXPECT_STREQ(r.invalid.c_str(), share.get()->szInvalidUsers);
        EXPECT_STREQ(r.write.c_str(), share.get()->szWriteList);
        EXPECT_STREQ(r.read.c_str(), share.get()->szReadList);
        EXPECT_EQ(r.browseable, share.get()->browseable);
        EXPECT_EQ(r.ftpFlags, share.get()->ftpFlags);
        EXPECT_EQ(r.status, share.get()->status);
        EXPECT_EQ(r.keyLength, share.get()->keyLength);
    }
}

// Valid users are the union of writers and readers. Two names of 300 characters make a line of
// over 600, which shows that neither list is cut when they are joined.
TEST_F(SmbTest, ValidUsersHoldBothListsWholeAndEachNameOnce)
{
    const std::string longWriter(300, 'w');
    const std::string longReader(300, 'r');
    StoreShares({
        {.name = "both", .path = "/volume1/both", .write = longWriter, .read = longReader},
        {.name = "shared", .path = "/volume1/shared", .write = "alice,bob", .read = "bob,carol"},
        {.name = "writers", .path = "/volume1/writers", .write = "alice"},
        // The same lists again, and the same writers with other readers.
        {.name = "shared2", .path = "/volume1/shared2", .write = "alice,bob", .read = "bob,carol"},
        {.name = "others", .path = "/volume1/others", .write = "alice,bob", .read = "dave"},
    });
    ASSERT_EQ(0, Dump());
    // Strips "nobody," from the front and ",nobody" from the back, 7 characters each:
    // "nobody,alice,nobody" has 19, so 5 are kept from position 7, "alice". It suits only shares
    // with at least one name, since the empty form "nobody,nobody" has 13 characters, fewer than
    // the 14 taken off.
    auto valid = [](const char *section) {
        std::string v = SectionValue(section, "valid users");
        EXPECT_TRUE(v.starts_with("nobody,") && v.ends_with(",nobody")) << v;
        return Split(v.substr(7, v.size() - 14));
    };
    EXPECT_EQ((std::set<std::string>{longWriter, longReader}), valid("both"));
    EXPECT_EQ((std::set<std::string>{"alice", "bob", "carol"}), valid("shared"));
    // The set above would hide a bob listed twice, so the raw text is searched from both ends: the
    // same position means one occurrence. That he occurs at all is settled by the check before it.
    EXPECT_EQ(1u, [] {
        std::string v = SectionValue("shared", "valid users");
        return static_cast<unsigned>(v.find("bob") == v.rfind("bob"));
    }());
    EXPECT_EQ((std::set<std::string>{"alice"}), valid("writers"));
    // Compared as plain text, so the order of the names has to agree too. The share "others" then
    // has alice and bob as writers like these two but dave as its reader, so a union reused on the
    // strength of the writers alone would show carol in his place.
    EXPECT_EQ(SectionValue("shared", "valid users"), SectionValue("shared2", "valid users"));
    EXPECT_EQ((std::set<std::string>{"alice", "bob", "dave"}), valid("others"));
}

// A line break in a text would let it add lines, or even a section such as [evil], to the
// generated file, and a backslash at the end of the path would pull in the next line.
// VEXAShareDBSet has to refuse these with an error code of its own.
TEST_F(SmbTest, TextsThatWouldBreakALineAreRefusedWhenStored)
{
    struct Case {
        const char *name;
        Rec rec;
    } cases[] = {
        {"line feed in the comment", {.name = "a", .comment = "x\n[evil]\npath=/", .path = "/volume1/a"}},
        {"carriage return in the path", {.name = "b", .path = "/volume1/b\r"}},
        {"line feed in a user list", {.name = "d", .path = "/volume1/d", .write = "alice\ninclude=/x"}},
        {"carriage return in the read list", {.name = "e", .path = "/volume1/e", .read = "bob\r"}},
        {"a backslash at the end of the path", {.name = "f", .path = "/volume1/f\\"}},
        {"a backslash and blanks at the end of the path", {.name = "g", .path = "/volume1/g\\ \t"}},
    };
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    ASSERT_NE(nullptr, db);
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VEXA_SHARE d = Desc(c.rec);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAShareDBSet(db, nullptr, &d));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // After the refusal the name must not be found either, which shows that the record was
        // turned down before anything was written.
        OwnedShare share;
        EXPECT_EQ(-1, VEXAShareDBGet(db, c.rec.name.c_str(), share.ptr()));
    }
    VEXAShareDBClose(db);
}

TEST_F(SmbTest, ARecordWrittenAroundTheChecksNeverReachesTheFile)
{
    // Other programs' records, stored without the store's checks: each
    // text that could break a line, alone in its record.
    const Rec cases[] = {
        {.name = "bad", .comment = "x\"\n[global]\n\tinclude=/tmp/x", .path = "/volume1/bad"},
        {.name = "bad", .path = "/volume1/bad\r"},
        {.name = "bad", .path = "/volume1/bad", .write = "alice\ninclude=/x"},
        {.name = "bad", .path = "/volume1/bad", .invalid = "eve\n"},
        {.name = "bad", .path = "/volume1/bad", .read = "bob\r"},
        {.name = "bad", .path = "/volume1/bad\\"},
    };
    // A sound share is stored next to the bad one, so the test also shows that one bad record
    // stops the whole dump. The file is not written with the remaining shares.
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    for (const Rec &c : cases) {
        SCOPED_TRACE(c.comment + "|" + c.path + "|" + c.invalid + "|" + c.write + "|" + c.read);
        // All cases use the key BAD, so each record replaces the one before it and exactly one bad
        // record is stored at a time.
        StoreAroundTheChecks("BAD", c);

        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, Dump());
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_EQ(kOldSmbConf, Appliance::ReadFile(kSmbConf));
        EXPECT_TRUE(app.Logged("GeneralSectionDump() failed!! key=BAD"));
    }
    // Quotes, a pair or one alone, are text like any other.
    for (const char *comment : {"a \"word\"", "12\" records", "\"", "say \"hi\"\""}) {
        SCOPED_TRACE(comment);
        // This loop has to come after the refusals, since its dumps succeed and replace the old
        // file. The first sound record overwrites the last bad one under the same key, and without
        // that the dump would still fail.
        StoreAroundTheChecks("BAD", {.name = "bad", .comment = comment, .path = "/volume1/bad"});
        ASSERT_EQ(0, Dump());
        // The file has the comment between double quotes, and only that outer pair is taken off on
        // reading. A comment of a single quote is written as three in a row and comes back as one.
        EXPECT_EQ(comment, SectionValue("bad", "comment"));
    }
}

// Samba takes a line whose last character but for blanks is a backslash
// for one that goes on in the next: a path of another program's record that
// ends so would take the next line of its section (its guest setting) into
// the path. Such a record is refused with the reason logged and the file
// left as it was; backslashes elsewhere in a path are text like any other.
// testparm, Samba's own reader, reads the file.
TEST_F(SmbTest, APathEndingInABackslashIsRefusedAndSambaReadsEveryPathAsStored)
{
    MakeSambaFolders();
    // Has testparm report what Samba makes of one section, so the checks do not rest on the
    // library's own reader, which could share a mistake with the writer.
    const auto testparm = [this](const std::string &share) { return TestparmSection(app, kSmbConf, share); };
    struct Case {
        const char *path;
        bool refused;
    } cases[] = {
        {.path = "/volume1/b\\send", .refused = false}, {.path = "/volume1/\\bsend\\x", .refused = false},
        {.path = "/volume1/bsend\\", .refused = true},  {.path = "/volume1/bsend\\\\", .refused = true},
        {.path = "/volume1/bsend\\ ", .refused = true},
    };
    // The accepted paths come first in the table, so when the refused ones run the file already
    // has a bsend section, with the path "/volume1/\bsend\x". That earlier section is what a
    // refusal has to leave in place.
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    ASSERT_EQ(0, Dump());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::string before = Appliance::ReadFile(kSmbConf);
        StoreAroundTheChecks("BSEND", {.name = "bsend", .path = c.path});

        const std::string listed = testparm("bsend");
        // The refused cases log the same key=BSEND message, so the log is emptied each time.
        // Otherwise a line from the case before would satisfy the check.
        app.ClearLog();
        VLIBCErrorCodeSet(0);
        if (c.refused) {
            EXPECT_EQ(-1, Dump());
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
            EXPECT_EQ(before, Appliance::ReadFile(kSmbConf));
            EXPECT_TRUE(app.Logged("Share [bsend] refused: its path [" + std::string(c.path) +
                                   "] ends in a backslash, which would make Samba join the next line of smb.conf "
                                   "to it"));
            EXPECT_TRUE(app.Logged("GeneralSectionDump() failed!! key=BSEND"));
            // Samba has to see the same share as before the failed dump, the one from the last
            // accepted case.
            EXPECT_EQ(listed, testparm("bsend"));
            continue;
        }
        ASSERT_EQ(0, Dump()) << std::hex << VLIBCErrorCodeGet();
        const std::string section = testparm("bsend");
        EXPECT_NE(std::string::npos, section.find("\n\tpath = " + std::string(c.path) + "\n")) << section;
        // The guest setting is the line written directly after the path. If Samba had joined the
        // two lines it would be part of the path and not be listed as a setting.
        EXPECT_NE(std::string::npos, section.find("\n\tguest ok = Yes\n")) << section;
        EXPECT_NE(std::string::npos, testparm("music").find("\n\tpath = /volume1/music\n"));
    }
}

TEST_F(SmbTest, AFailedRegenerationLeavesTheFileByteForByte)
{
    // The records need more than the three pages kept below: 300 comments of 120 characters are
    // 36000 bytes against 12288, so the truncation is certain to cut stored data away.
    std::vector<Rec> recs;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "share" + std::to_string(1000 + i);
        recs.push_back({.name = name, .comment = std::string(120, 'c'), .path = "/volume1/" + name});
    }
    StoreShares(recs);
    // The meta page and the root stay, the leaves go: the database is
    // refused when it is opened, and left where it is.
    ASSERT_EQ(0, truncate(kDbPath, 3 * 4096));
    // The -2 comes from Dump() itself and says that the open failed, so the regeneration never
    // began.
    EXPECT_EQ(-2, Dump());
    EXPECT_EQ(VLIBC_ERR_BDB_READ, VLIBCErrorCodeGet());
    EXPECT_EQ(kOldSmbConf, Appliance::ReadFile(kSmbConf));
    EXPECT_EQ((std::vector<std::string>{"smb.conf", "vexashare.db"}), [] {
        auto v = EtcEntries();
        std::sort(v.begin(), v.end());
        return v;
    }());
}

// The folder fills up while the new file is written: the write fails in
// the last piece of a small file or in one of the many pieces of a large
// one, and either way the old file stays as it was, alone.
TEST_F(SmbTest, AFullFileSystemLeavesTheFileByteForByte)
{
    struct Case {
        const char *name;
        int shares;
        const char *logged;
    } cases[] = {
        {.name = "the last piece", .shares = 40, .logged = "fflush failed!!"},
        {.name = "a piece before the last", .shares = 3000, .logged = "fflush failed!!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A small file system of its own is mounted over the folder so that it can be filled
        // without filling the machine's disk. The mount hides the smb.conf written by SetUp, which
        // is why the old file is written again.
        ASSERT_EQ(0, mount("tmpfs", "/usr/vexa/etc", "tmpfs", 0, "size=16m")) << std::strerror(errno);
        Appliance::WriteFile(kSmbConf, kOldSmbConf);
        std::vector<Rec> recs;
        for (int i = 0; i < c.shares; ++i) {
            const std::string name = "share" + std::to_string(10000 + i);
            recs.push_back({.name = name,
                            .comment = "the files of " + name,
                            .path = "/volume1/" + name,
                            .write = "admin",
                            .read = "guest"});
        }
        StoreShares(recs);
        // All the room taken but two pages: far less than either new file.
        {
            // The inner block closes the filler before the dump. A descriptor still open on the
            // mount would make the umount at the end of the case fail.
            vlibc::UniqueFd fill(open("/usr/vexa/etc/fill", O_WRONLY | O_CREAT, 0600));
            ASSERT_TRUE(fill);
            const std::string block(1 << 16, 'f');
            off_t size = 0;
            // Writes until the file system has no room left and adds up what was really taken,
            // since the last write before the error may be a short one. The loop has to end with
            // ENOSPC, as any other error would mean that the folder is not full.
            for (ssize_t n; (n = write(fill.get(), block.data(), block.size())) > 0;) {
                size += n;
            }
            ASSERT_EQ(ENOSPC, errno);
            // Gives back 8192 bytes, two pages of 4096, so the new file can be started but not
            // finished. The eleven flag lines of a section alone take 217 bytes, so even 40 shares
            // need 8680.
            ASSERT_EQ(0, ftruncate(fill.get(), size - 8192));
        }
        EXPECT_EQ(-1, Dump());
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_EQ(kOldSmbConf, Appliance::ReadFile(kSmbConf));
        // The filler, the old file and the database are all that may remain, so the half-written
        // new file has to be removed on failure.
        EXPECT_EQ((std::vector<std::string>{"fill", "smb.conf", "vexashare.db"}), [] {
            auto v = EtcEntries();
            std::sort(v.begin(), v.end());
            return v;
        }());
        // Unmounted within the loop so that the next case begins with an empty file system.
        ASSERT_EQ(0, umount("/usr/vexa/etc"));
    }
}

// The empty line before the first reserved section is the one an empty
// file gets when a section is added to it: without a reserved section the
// file begins with the first share's header, or is empty without shares.
TEST_F(SmbTest, WithoutAReservedSectionTheFileBeginsWithItsFirstHeader)
{
    // The old file has a section, so it is accepted, but nothing in it is reserved and no share is
    // stored. The result is an empty file and a success, not a refusal.
    Appliance::WriteFile(kSmbConf, "[gone]\n\tpath=/volume1/gone\n");
    ASSERT_EQ(0, Dump());
    EXPECT_EQ("", Appliance::ReadFile(kSmbConf));
    // The dump just made left the file empty, and an old file without sections is refused, so a
    // section has to be put back before the second dump.
    Appliance::WriteFile(kSmbConf, "[gone]\n\tpath=/volume1/gone\n");
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    ASSERT_EQ(0, Dump());
    const std::string now = Appliance::ReadFile(kSmbConf);
    EXPECT_TRUE(now.starts_with("[music]\n\tinvalid users=nobody,nobody\n")) << now;
    EXPECT_EQ(std::string::npos, now.find('[', 1));
    EXPECT_EQ("/volume1/music", SectionValue("music", "path"));
}

// An old file without a section header is taken as unusable: replacing it would lose whatever it
// was meant to hold, so the dump fails even though a share is ready to be written.
TEST_F(SmbTest, AnOldFileWithoutSectionsIsNotReplaced)
{
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    for (const char *old : {"", "workgroup = X\n"}) {
        Appliance::WriteFile(kSmbConf, old);
        EXPECT_EQ(-1, Dump());
        EXPECT_EQ(old, Appliance::ReadFile(kSmbConf));
    }
    // A file that does not exist is a failure as well, and the dump must not create one.
    unlink(kSmbConf);
    EXPECT_EQ(-1, Dump());
    EXPECT_FALSE(Appliance::Exists(kSmbConf));
    EXPECT_EQ(-1, VEXAShareDBDump(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// The failure on an old file without sections is the regeneration's own:
// a code the caller met before, with its file and line, is not what it
// reports.
TEST_F(SmbTest, AnOldFileWithoutSectionsFailsWithItsOwnError)
{
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    for (const char *old : {"", "workgroup = X\n", "\tpath = /volume1/x\n[global\n"}) {
        SCOPED_TRACE(old);
        Appliance::WriteFile(kSmbConf, old);
        // Plants a foreign error with a file and line that the dump cannot produce itself. If the
        // failure path only passed on the code it found, the checks below would see
        // VLIBC_ERR_LOCK, caller.cpp or 7.
        VLIBCErrorSet(VLIBC_ERR_LOCK, "caller.cpp", 7);
        EXPECT_EQ(-1, Dump());
        EXPECT_EQ(VLIBC_ERR_SECTION_NOT_FOUND, VLIBCErrorCodeGet());
        EXPECT_STREQ("share_db_dump.cpp", VLIBCErrorFileGet());
        // Only the planted 7 is ruled out, and the log check likewise stops after the file name,
        // so edits that move the code in share_db_dump.cpp do not break the test.
        EXPECT_NE(7, VLIBCErrorLineGet());
        EXPECT_TRUE(app.Logged("VLIBCFileEnumSection failed! [/usr/vexa/etc/smb.conf][0x2200 share_db_dump.cpp:"));
        EXPECT_EQ(old, Appliance::ReadFile(kSmbConf));
    }
}

TEST_F(SmbTest, AHiddenKeyNamingAReservedSectionIsReportedAndPassedOver)
{
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    VLIBC_BDB *raw = VLIBCBdbOpen(kDbPath, O_RDWR, 0);
    ASSERT_NE(nullptr, raw);
    // Stores "#global" with its terminating zero, 7 + 1 = 8 bytes, and "x" likewise in 2. The
    // value is no packed share, and the dump still has to succeed: it logs the key and goes on to
    // the real shares.
    ASSERT_EQ(0, VLIBCBdbSet(raw, "#global", 8, "x", 2));
    ASSERT_EQ(0, VLIBCBdbClose(raw));
    ASSERT_EQ(0, Dump());
    EXPECT_TRUE(app.Logged("Share DB has useless reserved section[global]!"));
    EXPECT_EQ("/volume1/music", SectionValue("music", "path"));
    EXPECT_EQ("<absent>", SectionValue("gone", "path"));
}

// The reserved sections are taken from wherever the old file has them, in
// its order: after shares, at the end without a line break, across the
// pieces the file is read in; brackets elsewhere in a line start nothing.
TEST_F(SmbTest, ReservedSectionsAreKeptFromAnywhereInTheOldFile)
{
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    // Neither bracket after the first header starts a section: one is inside a value and the other
    // follows a blank. With the 8 fixed characters of the pad line, head and pad come to 2^18 - 4
    // = 262140 bytes, so the first piece ends in "[pri" and the second begins with "nters]".
    const std::string head = "[gone]\n\tcomment = \"[global]\"\n [printers]\n";
    // "[printers]" begins a few bytes before the file's second piece of
    // 256 KiB and ends after it.
    const std::string pad = "\tpad = " + std::string((1 << 18) - 4 - head.size() - 8, 'x') + "\n";
    // An opening bracket with no closing one is not a header, however long the line. The expected
    // text shows that it is neither refused nor copied into the [printers] section it stands in,
    // unlike a closed header of 1100 characters, which makes the dump fail.
    const std::string longLine = "[" + std::string(2000, 'y') + "\n";
    struct Case {
        const char *name;
        std::string old;
        std::string reserved; // the new file up to the first share, or "" when refused
    } cases[] = {
        {.name = "spread",
         .old = head + pad + "[printers]  \t\n\tprinting = cups\n" + longLine +
                "[global]\n\tworkgroup = W\n[home]\n\tpath = /h",
         .reserved = "\n[printers]\n\tprinting = cups\n[global]\n\tworkgroup = W\n[home]\n\tpath = /h\n"},
        // Samba reads a CR inside a value as part of its line: copied as it
        // stands, it adds no line.
        {.name = "a CR inside a value, a line that ends in CR LF",
         .old = "[global]\n\tserver string = vexa\rnas\r\n[printers]\n\tprinting = c\rups\n",
         .reserved = "\n[global]\n\tserver string = vexa\rnas\n[printers]\n\tprinting = c\rups\n"},
        {.name = "a header too long",
         .old = "[global]\n\tworkgroup = W\n[" + std::string(1100, 'z') + "]\n",
         .reserved = ""},
        {.name = "a reserved section twice",
         .old = "[global]\n\tworkgroup = W\n[music]\n[global]\n\tworkgroup = X\n",
         .reserved = ""},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(kSmbConf, c.old);
        // An empty `reserved` marks the cases that must fail, among them a reserved section given
        // twice, where keeping either copy would lose the settings of the other.
        if (c.reserved.empty()) {
            EXPECT_EQ(-1, Dump()) << c.name;
            EXPECT_EQ(c.old, Appliance::ReadFile(kSmbConf)) << c.name;
            continue;
        }
        ASSERT_EQ(0, Dump()) << c.name << std::hex << VLIBCErrorCodeGet();
        const std::string now = Appliance::ReadFile(kSmbConf);
        EXPECT_EQ(c.reserved, now.substr(0, now.find("[music]\n"))) << c.name;
        // And after it only the share's own section.
        EXPECT_EQ(std::string::npos, now.find('[', now.find("[music]\n") + 1)) << c.name;
    }
}

// Headers are found however the old file's pieces of 256 KiB fall across
// them, in any case of their names, at the end of a file without a line
// break; a bracket first in a piece but not first in its line starts none.
TEST_F(SmbTest, ReservedHeadersAreFoundWhereverThePiecesBreakThem)
{
    StoreShares({{.name = "music", .path = "/volume1/music"}});
    // `text` with its byte `at` the first of the second piece, after a
    // section of padding whose last line ends (or, joined, does not).
    auto across = [](const std::string &text, size_t at, bool joined = false) {
        // The padding is sized so that everything before `text` takes 2^18 - at bytes, which puts
        // text[at] at offset 2^18. With `at` 8 the first piece ends after "[global]" and the
        // second begins with its line break.
        const std::string head = "[gone]\n\tpad = ";
        std::string old = head + std::string((1 << 18) - at - head.size() - 1, 'x') + "\n";
        if (joined) {
            // The line break is overwritten and not removed, so the length and the break between
            // the pieces stay put. The bracket is then the first byte of the second piece but in
            // the middle of a line.
            old.back() = 'x';
        }
        return old + text;
    };
    const std::string global = "[global]\n\tworkgroup = W\n";
    struct Case {
        const char *name;
        std::string old;
        std::string reserved; // the new file up to the first share
    } cases[] = {
        {.name = "break before the bracket", .old = across(global, 0), .reserved = "\n" + global},
        {.name = "break after the bracket", .old = across(global, 1), .reserved = "\n" + global},
        {.name = "break before the line break", .old = across(global, 8), .reserved = "\n" + global},
        {.name = "break in the blanks after the header",
         .old = across("[Printers] \t\r\n\tprinting = cups\r\n", 11),
         .reserved = "\n[Printers]\n\tprinting = cups\n"},
        {.name = "bracket first in a piece, not in its line", .old = across(global, 0, true), .reserved = ""},
        {.name = "names in any case",
         .old = "[GLOBAL]\n\tworkgroup = W\n[music]\n\tpath = /x\n[hOmE]\n\tpath = /h\n[Pr\xc4\xb1nters]\n\ta = b\n",
         .reserved = "\n[GLOBAL]\n\tworkgroup = W\n[hOmE]\n\tpath = /h\n[Pr\xc4\xb1nters]\n\ta = b\n"},
        {.name = "a last header without a line break",
         .old = global + "[home]",
         .reserved = "\n" + global + "[home]\n"},
        {.name = "a last header with blanks and no line break",
         .old = global + "[home] \t",
         .reserved = "\n" + global + "[home]\n"},
        {.name = "a header whose break falls at the end", .old = across("[home]", 6), .reserved = "\n[home]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSmbConf, c.old);
        // Each case here has to succeed. An empty `reserved` therefore means that nothing was kept
        // and the file begins with [music], not that the dump was refused as in the test before.
        ASSERT_EQ(0, Dump()) << std::hex << VLIBCErrorCodeGet();
        const std::string now = Appliance::ReadFile(kSmbConf);
        EXPECT_EQ(c.reserved, now.substr(0, now.find("[music]\n")));
        EXPECT_EQ(std::string::npos, now.find('[', now.find("[music]\n") + 1));
    }
}

// ---- Sections read into share records ----

struct ReadCase {
    const char *name;
    const char *share;
    const char *section; // the body lines
    int status;
    // The defaults from here on are what a record holds when its section lacks the keys, so a case
    // names only what differs. The length 32 also stands when lenEncKey is given without
    // encryption.
    int browseable = 1;
    int keyLength = 32;
    int ftpFlags = 0;
    const char *invalid = "";
};

TEST_F(SmbTest, SectionsReadIntoRecords)
{
    // Encryption and browseable affect each other: "show" makes the share browseable even after
    // browseable=no, "hide" makes it hidden, and an unknown word changes nothing. In the first
    // case bob is taken from "forbidden" and the @users in "invalid users" is ignored. Values
    // match only in lower case, so "No" and "YES" have no effect and just win share=yes sets a
    // bit, 0x800.
    const ReadCase cases[] = {
        {.name = "disabled share",
         .share = "off",
         .section = "forbidden=nobody,bob,nobody\ninvalid users=nobody,@users,nobody\npath=/volume1/off\n",
         .status = 0x8,
         .invalid = "bob"},
        {.name = "photo keeps its media index", .share = "photo", .section = "path=/volume1/photo\n", .status = 0x20},
        {.name = "mediaindex no does not clear",
         .share = "photo",
         .section = "path=/volume1/photo\nmediaindex=no\n",
         .status = 0x20},
        {.name = "encryption of a system share ignored",
         .share = "homes",
         .section = "path=/volume1/homes\nencryption=show\nlenEncKey=16\n",
         .status = 0x20},
        {.name = "show",
         .share = "s",
         .section = "path=/volume1/s\nbrowseable=no\nencryption=show\n",
         .status = 0x3,
         .browseable = 1},
        {.name = "hide", .share = "s", .section = "path=/volume1/s\nencryption=hide\n", .status = 0x2, .browseable = 0},
        {.name = "unknown encryption",
         .share = "s",
         .section = "path=/volume1/s\nbrowseable=no\nencryption=maybe\n",
         .status = 0,
         .browseable = 0},
        {.name = "key length with encryption",
         .share = "s",
         .section = "path=/volume1/s\nencryption=yes\nlenEncKey=16\nautodecrypt=yes\n",
         .status = 0x6,
         .keyLength = 16},
        {.name = "key length and autodecrypt without encryption",
         .share = "s",
         .section = "path=/volume1/s\nlenEncKey=16\nautodecrypt=yes\n",
         .status = 0},
        {.name = "values compared with case",
         .share = "s",
         .section = "path=/volume1/s\nbrowseable=No\nfileindex=YES\nwin share=yes\n",
         .status = 0x800},
        {.name = "ftp keys",
         .share = "s",
         .section = "path=/volume1/s\nftp disable list=yes\nftp disable download=yes\nftp disable modify=no\n",
         .status = 0,
         .ftpFlags = 0x5},
        {.name = "empty wrapped list",
         .share = "s",
         .section = "path=/volume1/s\ninvalid users=nobody,nobody\n",
         .status = 0},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/tmp/section.conf", std::string("[") + c.share + "]\n" + c.section);
        // A new hash for each case, so that no key of an earlier section is still there to be
        // read.
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        ASSERT_GT(VLIBCFileGetSection("/tmp/section.conf", c.share, hash.ptr()), 0);
        OwnedShare share(VLIBShareAllocFromConf(c.share, hash.get(), 0));
        ASSERT_TRUE(share) << std::hex << VLIBCErrorCodeGet();
        EXPECT_EQ(c.status, share.get()->status);
        EXPECT_EQ(c.browseable, share.get()->browseable);
        EXPECT_EQ(c.keyLength, share.get()->keyLength);
        EXPECT_EQ(c.ftpFlags, share.get()->ftpFlags);
        EXPECT_STREQ(c.invalid, share.get()->szInvalidUsers);
        EXPECT_EQ(2, share.get()->version);
    }
    // A hash without any keys gives no record at all, not one made of defaults, and a null name or
    // a null hash does the same.
    vlibc::OwnedHash empty(VLIBCSzHashAlloc(1024));
    EXPECT_EQ(nullptr, VLIBShareAllocFromConf("s", empty.get(), 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, VLIBShareAllocFromConf(nullptr, empty.get(), 0));
    EXPECT_EQ(nullptr, VLIBShareAllocFromConf("s", nullptr, 0));
}

// ---- User lists against the account databases ----

class ValidListTest : public SmbTest {
protected:
    // The base fixture runs first because it makes the folder and the starting smb.conf. The
    // account files are then written afresh, so the names that the tests look up are the same each
    // time.
    void SetUp() override
    {
        SmbTest::SetUp();
        accounttest::RemoveCaches();
        accounttest::WriteAccountFiles();
    }
    // Takes over the returned text and frees it. A failure shows as "<null>", which keeps it apart
    // from a list that is merely empty after cleaning.
    static std::string Valid(const char *list)
    {
        vlibc::UniqueMalloc<char> out(VLIBShareGetValidUGList(list));
        return out ? out.get() : "<null>";
    }
    // Sets the two conditions for domain names apart from each other: the security line of
    // smb.conf says whether the machine is joined, and auto_start in samba.cfg says whether Samba
    // is on. The workgroup is DOM in both states, so a refused DOM name is not refused for naming
    // another domain. The previous smb.conf is replaced whole.
    static void Domain(bool joined, bool sambaOn)
    {
        Appliance::WriteFile(kSmbConf, std::string("[global]\n\tsecurity=") + (joined ? "domain" : "user") +
                                           "\n\tworkgroup=DOM\n");
        Appliance::MakeDirs("/usr/vexa/etc/vexaservice.d");
        Appliance::WriteFile("/usr/vexa/etc/vexaservice.d/samba.cfg",
                             std::string("{\"auto_start\":\"") + (sambaOn ? "yes" : "no") +
                                 "\",\"init_job_map\":{\"upstart\":[\"smbd\"]}}");
    }
};

TEST_F(ValidListTest, NamesAreSpelledAsTheDatabasesSpellThemAndKeptOnce)
{
    Domain(false, true);
    // Only two of the ten entries survive. Both spellings of nobody and the empty entry are
    // dropped, alice takes the database's spelling and ALICE then counts as a repeat, and @USERS
    // becomes @users. The ghosts are unknown, and the DOM name falls away because the machine is
    // not joined.
    EXPECT_EQ("Alice,@users", Valid("nobody,alice,ALICE,,NOBODY,@USERS,ghost,@ghosts,DOM\\carol,nobody"));
    EXPECT_EQ("", Valid("nobody,nobody"));
    EXPECT_EQ("", Valid(""));
    EXPECT_EQ("<null>", Valid(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Both conditions are needed. Domain names then pass as written and in their places, and a
// repeated one stays repeated, unlike local names, which are kept once.
TEST_F(ValidListTest, DomainNamesPassOnlyWhenJoinedAndSambaIsOn)
{
    struct Case {
        bool joined;
        bool samba;
        const char *expected;
    } cases[] = {
        {.joined = true, .samba = true, .expected = "DOM\\carol,Alice,DOM\\carol"},
        {.joined = true, .samba = false, .expected = "Alice"},
        {.joined = false, .samba = true, .expected = "Alice"},
    };
    for (const Case &c : cases) {
        Domain(c.joined, c.samba);
        EXPECT_EQ(c.expected, Valid("DOM\\carol,alice,DOM\\carol")) << c.joined << c.samba;
    }
}

TEST_F(ValidListTest, ValidatedSectionsKeepOnlyKnownAccounts)
{
    Domain(false, false);
    Appliance::WriteFile("/tmp/section.conf",
                         "[s]\npath=/volume1/s\nwrite list=nobody,alice,ghost,nobody\nread list=nobody,nobody\n");
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    ASSERT_GT(VLIBCFileGetSection("/tmp/section.conf", "s", hash.ptr()), 0);
    // The last argument 1 sends the lists through the account check while the section is read:
    // alice comes back as Alice and ghost is gone. An empty wrapped list and a key that is not in
    // the section both end as an empty text.
    OwnedShare share(VLIBShareAllocFromConf("s", hash.get(), 1));
    ASSERT_TRUE(share);
    EXPECT_STREQ("Alice", share.get()->szWriteList);
    EXPECT_STREQ("", share.get()->szReadList);
    EXPECT_STREQ("", share.get()->szInvalidUsers);
}

// The lock has to be held by another process to stand in the way, so a child takes it and reports
// through a pipe before the parent tries. A failed lookup must give null and VLIBC_ERR_LOCK: an
// empty list would look as if none of the names existed.
TEST_F(ValidListTest, HeldAccountLocksAreAFailure)
{
    Domain(false, false);
    int held[2];
    ASSERT_EQ(0, pipe(held));
    const pid_t child = fork();
    if (child == 0) {
        close(held[0]);
        // The fork copies the parent's state, so the child drops whatever locks that state records
        // before taking its own.
        VLIBCFileUnlockAll();
        const char answer = VLIBCFileLock(VLIBC_LOCK_PW | VLIBC_LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(held[1], &answer, 1);
        sleep(30);
        // Leaves without running the exit handlers or flushing the buffers copied from the test
        // process, which would otherwise repeat the parent's output.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 and the
    // check fail, where otherwise the read would wait forever.
    close(held[1]);
    // The child holds lock_pw exclusive for longer than the wait, from the
    // moment it says so (a loaded machine may start it late).
    char answer = 0;
    ASSERT_EQ(1, read(held[0], &answer, 1));
    close(held[0]);
    ASSERT_EQ('y', answer);
    EXPECT_EQ("<null>", Valid("alice"));
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    // Ends the child without waiting out its 30 seconds, and the lock ends with it. The waitpid
    // collects the process so that none is left over for later tests.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace
