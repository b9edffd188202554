// The group caches: member lists cleaned against the users, the gid file,
// the LDAP group list, staleness and the private user cache of the build.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/shares/user_fixture.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"

namespace {

using namespace accounttest;

// Opens the group caches over a known set of account files and reads the stored records back. The
// password file spells Alice with a capital and bob without, so a test can tell whether a member
// was stored as the group file or as the user record spells it. Opening builds the caches when
// they are missing or stale, so tests either remove them first or change a source's time to force
// a build.
class GroupDbTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // Runs first because it writes the whole set of account files; the password file is then
        // replaced by the one these tests count on.
        WriteAccountFiles();
        WriteSource("/etc/passwd", "root:x:0:0::/root:/bin/sh\n"
                                   "Alice:x:1026:100::/:/bin/sh\n"
                                   "bob:x:1027:100::/:/bin/sh\n");
    }

    // Builds the group cache afresh from the group file and gives the stored
    // line of the group.
    static std::string StoredGroup(const std::string &groupFile, const std::string &nameUpper)
    {
        // With the old cache files gone, the open below has to build from the new group file
        // whatever time that file carries.
        for (const std::string &file : kGroupCaches) {
            unlink(file.c_str());
        }
        WriteSource("/etc/group", groupFile);
        VEXA_GROUP_DB *db = VEXAGroupDbOpen();
        EXPECT_NE(nullptr, db);
        // The record is read while the database is still open. A failed open gives "<error>",
        // which matches no expected line.
        const std::string value = db ? Get(db->name, Key(nameUpper)) : "<error>";
        VEXAGroupDbClose(db);
        return value;
    }
};

TEST_F(GroupDbTest, MemberListsKeepExistingLocalUsersOnceSpelledAsTheirRecords)
{
    // Only root, Alice and bob exist as users. In the first row nobody, the domain name, the
    // netgroup and ghost are dropped, while alice and ALICE both lead to the record Alice, which
    // is kept once. In the row with carol:bob only the text after the last colon is the member
    // list, so carol stays although no such user exists.
    struct Case {
        const char *name;
        const char *line;
        const char *stored;
    };
    const Case cases[] = {
        {.name = "the edge cases together",
         .line = "staff:x:100:nobody,DOM\\carol,@netgroup,ghost,alice,ALICE",
         .stored = "staff:x:100:Alice"},
        {.name = "order kept", .line = "staff:x:100:BOB,alice", .stored = "staff:x:100:bob,Alice"},
        {.name = "nobody in any case", .line = "staff:x:100:NoBody,bob", .stored = "staff:x:100:bob"},
        {.name = "empty members", .line = "staff:x:100:,,bob,", .stored = "staff:x:100:bob"},
        {.name = "a name with @ inside", .line = "staff:x:100:bob@corp,alice", .stored = "staff:x:100:Alice"},
        {.name = "no kept member", .line = "staff:x:100:ghost,nobody", .stored = "staff:x:100:"},
        {.name = "no members", .line = "staff:x:100:", .stored = "staff:x:100:"},
        {.name = "members after the last colon", .line = "staff:x:100:carol:bob", .stored = "staff:x:100:carol:bob"},
        {.name = "a member too long to be a user",
         .line =
             "staff:x:100:alice,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
             "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         .stored = "staff:x:100:Alice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup key is the name in upper case, while the stored line keeps the group file's
        // own spelling.
        EXPECT_EQ(Key(c.stored), StoredGroup(std::string(c.line) + "\n", "STAFF"));
    }
}

TEST_F(GroupDbTest, GidsAreCachedAlsoForGroupsWithoutMembersAndBadLinesAreSkipped)
{
    RemoveCaches();
    WriteSource("/etc/group", "empty:x:101:ghost\n"
                              "bad:x:abc:alice\n"
                              "short:x:102\n"
                              "users:x:100:alice\n");
    // The messages checked at the end must come from this build, not from an earlier one.
    app.ClearLog();
    VEXA_GROUP_DB *db = VEXAGroupDbOpen();
    ASSERT_NE(nullptr, db);
    // ghost is no user, so the list is empty, but the group and its gid are still cached.
    EXPECT_EQ(Key("empty:x:101:"), Get(db->name, Key("EMPTY")));
    // The gid key is padded with zeros to 16 digits, and its value is the upper-case key of the
    // name cache, so a lookup by gid continues there.
    EXPECT_EQ(Key("EMPTY"), Get(db->id, Key("0000000000000101")));
    EXPECT_EQ(Key("USERS"), Get(db->id, Key("0000000000000100")));
    // The line with gid "abc" and the line with only three fields are skipped one by one; the
    // valid users line after them is still read.
    EXPECT_EQ("<absent>", Get(db->name, Key("BAD")));
    EXPECT_EQ("<absent>", Get(db->name, Key("SHORT")));
    EXPECT_EQ(Key("users:The users"), Get(db->desc, Key("USERS")));
    VEXAGroupDbClose(db);
    EXPECT_TRUE(app.Logged("/etc/group format error, skip this line"));
    EXPECT_TRUE(app.Logged("Format error in /etc/group, skip this line"));
    // The two records are the gids 101 and 100, so the skipped lines left nothing in the gid file
    // either.
    EXPECT_EQ(2u, PlainRecords("/tmp/.db.group.id.4418").size());
}

TEST_F(GroupDbTest, TheLdapGroupListIsCachedWhileTheClientIsBound)
{
    Appliance::WriteFile("/etc/vexainfo.conf", "ldapbinded=\"yes\"\n");
    // Only a name followed by a single closing colon is taken. "bad:x" has text after the colon
    // and "bad2::" has a second one.
    WriteSource("/usr/vexa/etc/private/ldap_group", "LdapGroup:\nbad:x\nbad2::\n");
    VEXA_GROUP_DB *db = VEXAGroupDbOpen();
    ASSERT_NE(nullptr, db);
    // A group from the list gets -1 in place of a gid and no members.
    EXPECT_EQ(Key("LdapGroup:x:-1:"), Get(db->name, Key("LDAPGROUP")));
    EXPECT_EQ("<absent>", Get(db->name, Key("BAD")));
    EXPECT_EQ("<absent>", Get(db->name, Key("BAD2")));
    char real[32];
    // The lookup uses the upper-case key, and the buffer receives the spelling from the list.
    EXPECT_EQ(1, VEXAGroupDbCheckExist(db, "LDAPGROUP", real, sizeof(real)));
    EXPECT_STREQ("LdapGroup", real);
    VEXAGroupDbClose(db);

    Appliance::WriteFile("/etc/vexainfo.conf", "ldapbinded=\"no\"\n");
    // A newer group file makes the next open rebuild, and that build then finds the client no
    // longer bound and leaves the LDAP groups out.
    SetMtime("/etc/group", kOldTime + 1);
    db = VEXAGroupDbOpen();
    ASSERT_NE(nullptr, db);
    EXPECT_EQ("<absent>", Get(db->name, Key("LDAPGROUP")));
    VEXAGroupDbClose(db);
}

TEST_F(GroupDbTest, CurrentGidIsTheIndexWithinRangeElseTheLargestCachedGid)
{
    // The index counts from 65536 to 95536, both ends included. 100000 lies outside, so the
    // largest gid of the three groups, 65540, is used instead.
    struct Case {
        const char *name;
        const char *index;
        uint32_t current;
    };
    const Case cases[] = {
        {.name = "within the range", .index = "#$_@GID__INDEX@_$70000$\n", .current = 70000},
        {.name = "lowest", .index = "#$_@GID__INDEX@_$65536$\n", .current = 65536},
        {.name = "highest", .index = "#$_@GID__INDEX@_$95536$\n", .current = 95536},
        {.name = "above the range", .index = "#$_@GID__INDEX@_$100000$\n", .current = 65540},
        {.name = "none", .index = "", .current = 65540},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        // The index line stands before the groups, and the largest gid is in the middle, so taking
        // the first or last group's gid would not pass.
        WriteSource("/etc/group", std::string(c.index) + "users:x:100:\nmany:x:65540:\nfew:x:9:\n");
        VEXA_GROUP_DB *db = VEXAGroupDbOpen();
        ASSERT_NE(nullptr, db);
        EXPECT_EQ(Le32(c.current), Get(db->id, Key("#CURRENT_GID")));
        VEXAGroupDbClose(db);
    }
}

TEST_F(GroupDbTest, OnlyTheGroupFileAndTheDescriptionsMakeTheCacheStale)
{
    // A null touched entry is the control row: opening again without any change must keep the
    // caches.
    const TouchCase cases[] = {
        {.name = "nothing", .touched = nullptr, .rebuilds = false},
        {.name = "groups", .touched = "/etc/group", .rebuilds = true},
        {.name = "descriptions", .touched = "/etc/group_desc", .rebuilds = true},
        {.name = "LDAP group list", .touched = "/usr/vexa/etc/private/ldap_group", .rebuilds = false},
        {.name = "users", .touched = "/etc/passwd", .rebuilds = false},
    };
    // The client is set up as bound with a list present, so the LDAP row shows that a list in use
    // still does not trigger a rebuild.
    Appliance::WriteFile("/etc/vexainfo.conf", "ldapbinded=\"yes\"\n");
    Appliance::WriteFile("/var/run/nslcd.pid", "77\n");
    WriteSource("/usr/vexa/etc/private/ldap_group", "LdapGroup:\n");
    for (const TouchCase &c : cases) {
        ExpectRebuildAfterTouch(c, kGroupCaches, [] {
            VEXA_GROUP_DB *db = VEXAGroupDbOpen();
            // The assert leaves only the lambda, not the test, so the loop goes on with the next
            // row.
            ASSERT_NE(nullptr, db);
            EXPECT_EQ(1, VEXAGroupDbCheckExist(db, "USERS", nullptr, 0));
            VEXAGroupDbClose(db);
        });
    }
    // The list's sync time is recorded once all the same, which shows that the build did take the
    // list into account.
    EXPECT_EQ(1u, Records("/tmp/.db.group.name.4418").count(Key("#VEXA@SYNC@TIME@/usr/vexa/etc/private/ldap_group")));
}

TEST_F(GroupDbTest, MembersAreCheckedAgainstTheUsersAsTheSourcesHoldThemNow)
{
    // The live user cache knows Alice and bob only.
    VEXAUserDbClose(VEXAUserDbOpen());
    // Remembers which files make up the live user cache; a rebuild that replaced them would change
    // the inodes.
    const std::vector<ino_t> users = Inodes(kUserCaches);
    // Carol is added to the password file with an old time, so the live
    // cache does not see her.
    WriteSource("/etc/passwd", "root:x:0:0::/root:/bin/sh\nAlice:x:1026:100::/:/bin/sh\nCarol:x:1028:100::/:/bin/sh\n");
    // bob is still in the live cache but gone from the password file, and Carol is the reverse.
    // Storing Carol and dropping bob is possible only if the members are checked against the file.
    EXPECT_EQ(Key("staff:x:100:Carol,Alice"), StoredGroup("staff:x:100:carol,alice,bob\n", "STAFF"));
    // The group build must neither refresh nor replace the live user cache.
    EXPECT_EQ(users, Inodes(kUserCaches));
    // The build's private user cache is gone.
    EXPECT_TRUE(FilesStartingWith("/tmp", ".db.user.").size() == kUserCaches.size());
}

TEST_F(GroupDbTest, AFailedBuildLeavesTheOldFilesAndNoPrivateUserCache)
{
    // Puts a complete set of group caches in place, so there are old files for the failed builds
    // to leave alone.
    VEXAGroupDbClose(VEXAGroupDbOpen());
    const std::vector<ino_t> before = Inodes(kGroupCaches);
    struct Case {
        const char *name;
        const char *removed;
    };
    // The first row breaks a source of the group cache itself, the second one that only the user
    // cache built along the way needs.
    const Case cases[] = {
        {.name = "no descriptions", .removed = "/etc/group_desc"},
        {.name = "no shadow file for the private user cache", .removed = "/etc/shadow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The content is kept and written back at the end of the round, so the next row fails for
        // its own missing file alone.
        const std::string saved = Appliance::ReadFile(c.removed);
        ASSERT_EQ(0, unlink(c.removed));
        EXPECT_EQ(-1, VEXAGroupDbRebuild());
        // Same inodes mean the old files were neither replaced nor made anew.
        EXPECT_EQ(before, Inodes(kGroupCaches));
        // This test opens no user cache of its own, so a file with this prefix could only be a
        // leftover of the failed build.
        EXPECT_TRUE(FilesStartingWith("/tmp", ".db.user.").empty());
        // A larger count would mean half-built group files were left beside the old ones.
        EXPECT_TRUE(FilesStartingWith("/tmp", ".db.group.").size() == kGroupCaches.size());
        WriteSource(c.removed, saved);
    }
}

TEST_F(GroupDbTest, CheckExistAnswersAndRefusals)
{
    VEXA_GROUP_DB *db = VEXAGroupDbOpen();
    ASSERT_NE(nullptr, db);
    // A null out means the buffer must stay untouched, which is checked through its initial
    // "junk". The size must leave room for the NUL: "users" fits in 6 bytes, while 5 is refused
    // and leaves an empty string.
    struct Case {
        const char *name;
        const char *key;
        int cb;
        int result;
        int code = 0;
        const char *out = nullptr;
    };
    const Case cases[] = {
        {.name = "found", .key = "USERS", .cb = 32, .result = 1, .out = "users"},
        {.name = "room for the NUL", .key = "USERS", .cb = 6, .result = 1, .out = "users"},
        {.name = "as long as the name",
         .key = "USERS",
         .cb = 5,
         .result = 0,
         .code = VLIBC_ERR_BUFFER_TOO_SMALL,
         .out = ""},
        {.name = "not cached", .key = "STAFF", .cb = 32, .result = 0, .code = VEXA_ERR_GROUP_NOT_FOUND},
        {.name = "domain group", .key = "DOM\\USERS", .cb = 32, .result = 0, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "empty buffer", .key = "USERS", .cb = 0, .result = 0, .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32] = "junk";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VEXAGroupDbCheckExist(db, c.key, buf, c.cb));
        // The error code is compared only for refusals; a found group makes no promise about it
        // here.
        if (c.result == 0) {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        }
        EXPECT_STREQ(c.out ? c.out : "junk", buf);
    }
    // A null buffer with size 0 asks only whether the group exists. A real buffer with size 0 is
    // refused, as the last row shows.
    EXPECT_EQ(1, VEXAGroupDbCheckExist(db, "USERS", nullptr, 0));
    VEXAGroupDbClose(db);
}

TEST_F(GroupDbTest, CacheFilesAreRootsAndPlantedOnesAreReplaced)
{
    // A file planted at the name file's name before the first build.
    VLIBC_BDB *planted = VLIBCBdbOpenMode("/tmp/.db.group.name.4418", O_RDWR | O_CREAT, 0, 0644);
    ASSERT_NE(nullptr, planted);
    // The lengths include the NUL: 14 letters make 15 for the key, and the 28 characters of the
    // line make 29.
    ASSERT_EQ(0, VLIBCBdbSet(planted, "ADMINISTRATORS", 15, "administrators:x:101:mallory", 29));
    // Gives the planted file the same sync time a real build stores, as the last check of this
    // test shows, so its time does not give it away.
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(planted, kOldTime));
    VLIBCBdbClose(planted);
    // The file now belongs to an ordinary user, whereas the caches built below must belong to uid
    // 0.
    ASSERT_EQ(0, chown("/tmp/.db.group.name.4418", 1000, 1000));

    VEXA_GROUP_DB *db = VEXAGroupDbOpen();
    ASSERT_NE(nullptr, db);
    // The planted group is gone, so the file was replaced and its records were not carried over.
    EXPECT_EQ(0, VEXAGroupDbCheckExist(db, "ADMINISTRATORS", nullptr, 0));
    EXPECT_EQ(1, VEXAGroupDbCheckExist(db, "USERS", nullptr, 0));
    VEXAGroupDbClose(db);
    // Holds for each cache file, not just the one that was planted.
    for (const std::string &file : kGroupCaches) {
        SCOPED_TRACE(file);
        const struct stat st = StatOf(file);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(0644u, st.st_mode & 07777);
        EXPECT_EQ(kOldTime, StoredSyncTime(file));
    }
}

} // namespace
