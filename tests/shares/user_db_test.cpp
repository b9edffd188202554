// The user caches: their keys and values, the build from the account files,
// staleness and rebuilds, and which cache files are believed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "tests/shares/user_fixture.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"

namespace {

using namespace accounttest;

// Account files are written anew before each test. The tests then build the caches through
// VEXAUserDbOpen or VEXAUserDbRebuild and check them through the open handle or in the files under
// /tmp.
class UserDbTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { WriteAccountFiles(); }

    // Opens the cache, which must succeed, closes it, and gives the plain
    // value of the key in the named cache file.
    static std::string Cached(const std::string &file, const std::string &key)
    {
        VEXA_USER_DB *db = VEXAUserDbOpen();
        // This is EXPECT because gtest's ASSERT macros return from the function without a value,
        // which does not compile in a function that returns a string. A failed open is therefore
        // recorded and the helper goes on.
        EXPECT_NE(nullptr, db);
        VEXAUserDbClose(db);
        const auto records = Records(file);
        const auto it = records.find(key);
        // The marker for a missing key lets callers check for absence with the same comparison
        // they use for a value.
        return it == records.end() ? "<absent>" : it->second;
    }
};

TEST_F(UserDbTest, PasswdLineGivesTheNameAndUidKeysAndTheSpelling)
{
    VEXA_USER_DB *db = VEXAUserDbOpen();
    ASSERT_NE(nullptr, db);
    // The name record holds the passwd line under the upper-case name. The uid record leads back
    // to that name: 1026 is padded to "0000000000001026", whose value is "ALICE", and "ALICE" is
    // then the key in the name file.
    EXPECT_EQ(Key("Alice:x:1026:100:Alice A:/var/services/homes/Alice:/bin/sh"), Get(db->name, Key("ALICE")));
    EXPECT_EQ(Key("ALICE"), Get(db->uid, Key("0000000000001026")));
    EXPECT_EQ(Key("ROOT"), Get(db->uid, Key("0000000000000000")));
    EXPECT_EQ(Key("Alice:1:extra"), Get(db->misc, Key("ALICE")));
    // The buffer starts with other text, so finding "Alice" there proves that the lookup wrote it.
    // The caller passes the upper-case key and gets the spelling of the account file back.
    char real[64] = "junk";
    EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", real, sizeof(real)));
    EXPECT_STREQ("Alice", real);
    VEXAUserDbClose(db);

    // The uid file holds exactly the 17-byte keys of the two users beside
    // its bookkeeping.
    const auto uids = PlainRecords("/tmp/.db.user.uid.4418");
    // The two records are root and Alice. A key is 17 bytes because its 16 digits are stored with
    // their closing NUL.
    ASSERT_EQ(2u, uids.size());
    for (const auto &[key, value] : uids) {
        EXPECT_EQ(17u, key.size()) << key;
    }
}

// A uid needs one to fifteen digits and a value that fits 32 bits. "000004294967295" has fifteen
// digits and the largest such value, so it is kept and padded to sixteen; "0000000000001027" is
// refused for its length although 1027 would fit. A line of six fields is too short, while an
// eighth field does no harm.
TEST_F(UserDbTest, PasswdLinesWithoutAUsableUidAreSkippedAndTheRestIsCached)
{
    struct Case {
        const char *name;
        const char *line;
        bool cached;
        const char *uidKey = nullptr; // when cached
    };
    const Case cases[] = {
        {.name = "letters", .line = "Bob:x:abc:100::/home:/bin/sh", .cached = false},
        {.name = "digits then letters", .line = "Bob:x:12abc:100::/home:/bin/sh", .cached = false},
        {.name = "empty uid", .line = "Bob:x::100::/home:/bin/sh", .cached = false},
        {.name = "negative", .line = "Bob:x:-1:100::/home:/bin/sh", .cached = false},
        {.name = "sixteen digits", .line = "Bob:x:0000000000001027:100::/home:/bin/sh", .cached = false},
        {.name = "past 32 bits", .line = "Bob:x:4294967296:100::/home:/bin/sh", .cached = false},
        {.name = "six fields", .line = "Bob:x:1027:100::/home", .cached = false},
        {.name = "empty name", .line = ":x:1027:100::/home:/bin/sh", .cached = false},
        {.name = "zero", .line = "Bob:x:0:100::/home:/bin/sh", .cached = true, .uidKey = "0000000000000000"},
        {.name = "fifteen digits",
         .line = "Bob:x:000004294967295:100::/home:/bin/sh",
         .cached = true,
         .uidKey = "0000004294967295"},
        {.name = "eight fields",
         .line = "Bob:x:1027:100::/home:/bin/sh:more",
         .cached = true,
         .uidKey = "0000000000001027"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        // Bob's line stands before Alice's, so a build that stopped at a bad line would lose Alice
        // and fail the check on her below.
        WriteSource("/etc/passwd", std::string(c.line) + "\nAlice:x:1026:100::/home:/bin/sh\n");
        // The log is emptied for each row, so that a message from an earlier row cannot satisfy
        // the check for a format error.
        app.ClearLog();
        VEXA_USER_DB *db = VEXAUserDbOpen();
        ASSERT_NE(nullptr, db);
        EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", nullptr, 0));
        EXPECT_EQ(c.cached ? 1 : 0, VEXAUserDbCheckExist(db, "BOB", nullptr, 0));
        if (c.cached) {
            EXPECT_EQ(Key("BOB"), Get(db->uid, Key(c.uidKey)));
        } else {
            // Either spelling will do: the row asks that the refusal is logged, not which check
            // made it.
            EXPECT_TRUE(app.Logged("format error") || app.Logged("Format error")) << c.line;
        }
        VEXAUserDbClose(db);
    }
}

// The name, the day of the last change, the minimum age and the expiry survive; an empty day
// becomes 1 and an empty minimum 0. The maximum and the warning time are set to 99999 and 7, and
// the password, inactivity and reserved fields are emptied. So "19500:1:90:14:30:20000:" is stored
// as "19500:1:99999:7::20000:". An expiry of -1 is stored as empty, and a line must have exactly
// nine fields.
TEST_F(UserDbTest, ShadowCacheKeepsNeitherPasswordNorTheSourcesAgeingLimits)
{
    struct Case {
        const char *name;
        const char *line;
        const char *stored; // nullptr: not cached
    };
    const Case cases[] = {
        {.name = "every field",
         .line = "Bob:$6$salt$HASH:19500:1:90:14:30:20000:",
         .stored = "Bob::19500:1:99999:7::20000:"},
        {.name = "empty fields take their defaults", .line = "Bob:!:::::::", .stored = "Bob::1:0:99999:7:::"},
        {.name = "no expiry", .line = "Bob:x:19500:0:99999:7::-1:", .stored = "Bob::19500:0:99999:7:::"},
        {.name = "inactivity and reserved field dropped",
         .line = "Bob:x:19500:2:30:5:9::r",
         .stored = "Bob::19500:2:99999:7:::"},
        {.name = "eight fields", .line = "Bob:x:19500:0:99999:7::", .stored = nullptr},
        {.name = "ten fields", .line = "Bob:x:19500:0:99999:7::::", .stored = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        WriteSource("/etc/shadow", std::string(c.line) + "\n", 0600);
        // A row without a stored value expects the marker that Cached returns for a missing key.
        const std::string want = c.stored ? Key(c.stored) : "<absent>";
        EXPECT_EQ(want, Cached("/tmp/.db.user.shadow.4418", Key("BOB")));
    }
}

TEST_F(UserDbTest, NoPasswordHashIsInAWorldReadableCacheAndSecretsAreRootsAlone)
{
    VEXA_USER_DB *db = VEXAUserDbOpen();
    ASSERT_NE(nullptr, db);
    VEXAUserDbClose(db);
    VEXA_USER_SECRET_DB *secret = VEXAUserSecretDbOpen();
    ASSERT_NE(nullptr, secret);
    // The samba line is cached whole, with its hash, so what protects it is the file's mode,
    // checked further down.
    EXPECT_EQ(
        Key("Alice:1026:XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX:SMBNTHASHVALUE0123456789ABCDEF01:[U          ]:LCT-5F000000:"),
        Get(secret->smb, Key("ALICE")));
    VEXAUserSecretDbClose(secret);

    std::vector<std::string> files = kUserCaches;
    files.push_back(kSecretCache);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const struct stat st = StatOf(file);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        // These two files must be readable by their owner alone. The others are open to every user
        // and so may not hold a hash.
        const bool secretFile = file == kSecretCache || file == "/tmp/.db.user.shadow.4418";
        EXPECT_EQ(secretFile ? 0600u : 0644u, st.st_mode & 07777);
        // The search depends on the mode found on disk and not on the file's name, so a file that
        // became world-readable by mistake is searched as well.
        if (st.st_mode & S_IROTH) {
            for (const auto &[key, value] : Records(file)) {
                EXPECT_EQ(std::string::npos, value.find("SECRETHASHVALUE")) << key;
                EXPECT_EQ(std::string::npos, value.find("SMBNTHASHVALUE")) << key;
            }
        }
    }
    EXPECT_EQ(Key("Alice::19500:0:99999:7::20000:"), Records("/tmp/.db.user.shadow.4418").at(Key("ALICE")));
}

// One changed source is enough to make all the user caches be built again. The samba password file
// belongs to the secret cache, which has its own open function, so touching it must leave the user
// caches as they are.
TEST_F(UserDbTest, AChangedSourceRebuildsEveryFileAndAnUnchangedOneNothing)
{
    const TouchCase cases[] = {
        {.name = "nothing", .touched = nullptr, .rebuilds = false},
        {.name = "shadow", .touched = "/etc/shadow", .rebuilds = true},
        {.name = "passwd", .touched = "/etc/passwd", .rebuilds = true},
        {.name = "user settings", .touched = "/etc/vexauser.conf", .rebuilds = true},
        {.name = "app privileges", .touched = "/etc/vexaappprivilege.conf", .rebuilds = true},
        {.name = "samba passwords", .touched = "/usr/vexa/etc/private/smbpasswd", .rebuilds = false},
        {.name = "groups", .touched = "/etc/group", .rebuilds = false},
    };
    for (const TouchCase &c : cases) {
        ExpectRebuildAfterTouch(c, kUserCaches, [] {
            VEXA_USER_DB *db = VEXAUserDbOpen();
            ASSERT_NE(nullptr, db);
            EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", nullptr, 0));
            VEXAUserDbClose(db);
        });
    }
}

// Each row damages a single file of a complete set. The next open must notice it, rebuild and
// answer as usual, without reporting an error to the caller.
TEST_F(UserDbTest, DamagedCacheFilesAreRebuilt)
{
    struct Case {
        const char *name;
        const char *file;
        void (*damage)(const char *path);
    };
    const Case cases[] = {
        {.name = "short",
         .file = "/tmp/.db.user.misc.4418",
         .damage = [](const char *p) { EXPECT_EQ(0, truncate(p, 4096)); }},
        {.name = "missing", .file = "/tmp/.db.user.uid.4418", .damage = [](const char *p) { EXPECT_EQ(0, unlink(p)); }},
        {.name = "not a database",
         .file = "/tmp/.db.user.name.4418",
         .damage = [](const char *p) { Appliance::WriteFile(p, std::string(9000, 'x')); }},
        {.name = "no sync time",
         .file = "/tmp/.db.user.shadow.4418",
         .damage =
             [](const char *p) {
                 VLIBC_BDB *db = VLIBCBdbOpen(p, O_RDWR, 0);
                 ASSERT_NE(nullptr, db);
                 // The length is 15 because this key is stored without a closing NUL, unlike the
                 // name and uid keys. Without the record, nothing tells which state of the sources
                 // the file was built from.
                 EXPECT_EQ(0, VLIBCBdbDelete(db, "#VEXA@SYNC@TIME", 15));
                 VLIBCBdbClose(db);
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        VEXAUserDbClose(VEXAUserDbOpen());
        c.damage(c.file);
        VEXA_USER_DB *db = VEXAUserDbOpen();
        ASSERT_NE(nullptr, db);
        EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", nullptr, 0));
        EXPECT_EQ(Key("ALICE"), Get(db->uid, Key("0000000000001026")));
        VEXAUserDbClose(db);
        // The "short" row cuts its file to 4096 bytes, so this size shows that the file was
        // written again and not merely accepted.
        EXPECT_GE(StatOf(c.file).st_size, 8192);
        EXPECT_EQ(kOldTime, StoredSyncTime(c.file));
    }
}

TEST_F(UserDbTest, CacheFilesOthersCouldHaveWrittenAreReplacedNotRead)
{
    struct Case {
        const char *name;
        const char *file;
        void (*plant)(const char *path);
        const char *log;
    };
    // A planted name file says Alice is someone else.
    static const auto plantRecord = [](const char *p, uid_t owner, mode_t mode) {
        // Whatever is at the path goes first, so that the planted database is a new file and not
        // an edit of the good cache.
        unlink(p);
        VLIBC_BDB *db = VLIBCBdbOpenMode(p, O_RDWR | O_CREAT, 0, 0600);
        ASSERT_NE(nullptr, db);
        const std::string line = Key("Mallory:x:0:0::/:/bin/sh");
        ASSERT_EQ(0, VLIBCBdbSet(db, "ALICE", 6, line.data(), line.size()));
        // The planted file carries the sync time of an up-to-date cache. It would pass as current,
        // so only its owner, its mode or its being a link can lead to its refusal.
        ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, kOldTime));
        VLIBCBdbClose(db);
        // Owner and mode are set after the database is closed. It is created with 0600, and chmod
        // gives the exact bits of the row whatever the umask is.
        ASSERT_EQ(0, chown(p, owner, owner));
        ASSERT_EQ(0, chmod(p, mode));
    };
    const Case cases[] = {
        {.name = "owned by another user",
         .file = "/tmp/.db.user.name.4418",
         .plant = [](const char *p) { plantRecord(p, 1000, 0644); },
         .log = "not trusted"},
        {.name = "writable by others",
         .file = "/tmp/.db.user.name.4418",
         .plant = [](const char *p) { plantRecord(p, 0, 0666); },
         .log = "not trusted"},
        {.name = "a link",
         .file = "/tmp/.db.user.name.4418",
         .plant =
             [](const char *p) {
                 // The link's target has the right owner and mode, so the link itself is the only
                 // thing to object to. It is refused when the file is opened, which is why this
                 // row expects the message of a failed open and not "not trusted".
                 plantRecord("/tmp/elsewhere", 0, 0644);
                 unlink(p);
                 ASSERT_EQ(0, symlink("/tmp/elsewhere", p));
             },
         .log = "open [/tmp/.db.user.name.4418] failed"},
        {.name = "a readable shadow cache",
         .file = "/tmp/.db.user.shadow.4418",
         .plant = [](const char *p) { ASSERT_EQ(0, chmod(p, 0644)); },
         .log = "not trusted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        // A complete set of good caches is built first, so that the planted file is the only one
        // with a reason to be refused.
        VEXAUserDbClose(VEXAUserDbOpen());
        c.plant(c.file);
        app.ClearLog();
        VEXA_USER_DB *db = VEXAUserDbOpen();
        ASSERT_NE(nullptr, db);
        char real[64];
        EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", real, sizeof(real)));
        // Had the planted record been read, the name returned here would be "Mallory".
        EXPECT_STREQ("Alice", real);
        VEXAUserDbClose(db);
        EXPECT_TRUE(app.Logged(c.log));
        const struct stat st = StatOf(c.file);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(std::string(c.file).find("shadow") != std::string::npos ? 0600u : 0644u, st.st_mode & 07777);
    }
    // The link's target was not written through.
    EXPECT_EQ(Key("Mallory:x:0:0::/:/bin/sh"), PlainRecords("/tmp/elsewhere").at(Key("ALICE")));
}

TEST_F(UserDbTest, ARebuildNeverWritesThroughWhatLiesAtItsTemporaryNames)
{
    Appliance::WriteFile("/etc/victim", "precious\n");
    // The temporary name is the cache name with ".tmp." and the process id. The rebuild runs in
    // this same process, so getpid() gives the very name it will use.
    const std::string temp = "/tmp/.db.user.name.4418.tmp." + std::to_string(getpid());
    ASSERT_EQ(0, symlink("/etc/victim", temp.c_str()));
    ASSERT_EQ(0, VEXAUserDbRebuild());
    EXPECT_EQ("precious\n", Appliance::ReadFile("/etc/victim"));
    // The planted link is gone too: the rebuild leaves nothing behind under its temporary names.
    EXPECT_TRUE(FilesStartingWith("/tmp", ".db.user.name.4418.tmp").empty());
    EXPECT_EQ(Key("Alice:x:1026:100:Alice A:/var/services/homes/Alice:/bin/sh"),
              PlainRecords("/tmp/.db.user.name.4418").at(Key("ALICE")));
}

// An index counts from 1024 to 5120, both included, and only the chosen number is tested against
// that range. In the last row the later open number, 9000, replaces 2000 and is then out of range,
// so the largest uid is used although 2000 would have fitted.
TEST_F(UserDbTest, CurrentUidIsTheIndexWithinRangeElseTheLargestCachedUid)
{
    struct Case {
        const char *name;
        const char *conf;
        uint32_t current;
    };
    // The value past 32 bits is 4294967296 + 1024. Cut down to 32 bits it would read as 1024 and
    // pass, so this row shows that the number is checked before it is narrowed.
    const Case cases[] = {
        {.name = "no index", .conf = "Alice:1:extra\n", .current = 1030},
        {.name = "index", .conf = "#$_@UID__INDEX@_$1100$\nAlice:1:extra\n", .current = 1100},
        {.name = "lowest", .conf = "#$_@UID__INDEX@_$1024$\n", .current = 1024},
        {.name = "highest", .conf = "#$_@UID__INDEX@_$5120$\n", .current = 5120},
        {.name = "above the range", .conf = "#$_@UID__INDEX@_$5121$\n", .current = 1030},
        {.name = "below the range", .conf = "#$_@UID__INDEX@_$1000$\n", .current = 1030},
        {.name = "not a number", .conf = "#$_@UID__INDEX@_$abc$\n", .current = 1030},
        {.name = "past 32 bits", .conf = "#$_@UID__INDEX@_$4294968320$\n", .current = 1030},
        {.name = "the first closed number wins",
         .conf = "#$_@UID__INDEX@_$2000$\n#$_@UID__INDEX@_$3000$\n",
         .current = 2000},
        {.name = "an open number is overridden by a later line",
         .conf = "#$_@UID__INDEX@_$2000\n#$_@UID__INDEX@_$3000$\n",
         .current = 3000},
        {.name = "the last open number stands",
         .conf = "#$_@UID__INDEX@_$2000\n#$_@UID__INDEX@_$9000\n",
         .current = 1030},
    };
    // The largest uid, 1030, is neither on the first line nor on the last. Taking the first or the
    // last uid would give 0 or 999 and fail.
    WriteSource("/etc/passwd", "root:x:0:0::/:/bin/sh\nAlice:x:1026:100::/:/bin/sh\nBob:x:1030:100::/:/bin/sh\n"
                               "Carol:x:999:100::/:/bin/sh\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        WriteSource("/etc/vexauser.conf", c.conf);
        EXPECT_EQ(Le32(c.current), Cached("/tmp/.db.user.uid.4418", Key("#CURRENT_UID")));
    }
}

TEST_F(UserDbTest, SourceTimesAreThoseReadBeforeTheBuildAndSecretsAreNeverOpenToOthers)
{
    // The shadow file is a pipe: the build waits on it while the password
    // file changes, as an edit during a build would. The editor's open
    // returns once the build opened the pipe, after it read the times.
    ASSERT_EQ(0, unlink("/etc/shadow"));
    // Opening a pipe for writing waits until someone opens it for reading, and a reader waits for
    // data until the writer closes. The two threads keep step through this, without any sleep.
    ASSERT_EQ(0, mkfifo("/etc/shadow", 0600));
    // While the build runs, its files are already made with their final
    // modes: the shadow cache's is never readable by others.
    const std::string tempShadow = "/tmp/.db.user.shadow.4418.tmp." + std::to_string(getpid());
    // The editor thread writes this and the test reads it only after the join, so it needs no
    // lock. It stays 0 if the temporary file was not found, which fails the check below.
    mode_t tempShadowMode = 0;
    std::thread editor([&] {
        const int fd = open("/etc/shadow", O_WRONLY | O_CLOEXEC);
        struct stat st {};
        if (lstat(tempShadow.c_str(), &st) == 0) {
            tempShadowMode = st.st_mode;
        }
        // The time is changed before any data goes into the pipe. The build is still waiting for
        // the shadow lines at that point, so the change surely falls inside the build.
        SetMtime("/etc/passwd", kOldTime + 500);
        if (fd >= 0) {
            static const char kLine[] = "Alice:x:19500:0:90:14:30::\n";
            (void)!write(fd, kLine, sizeof(kLine) - 1);
            // Closing the only writing end gives the build its end of file; until then it would go
            // on waiting for more lines.
            close(fd);
        }
    });
    const int rc = VEXAUserDbRebuild();
    // Should the build not have read the pipe, this releases the editor.
    const int reader = open("/etc/shadow", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    editor.join();
    close(reader);
    // The result is checked only after the join. A failed ASSERT returns at once, and destroying a
    // thread that was not joined would end the whole test program.
    ASSERT_EQ(0, rc);
    EXPECT_EQ(S_IFREG | 0600u, tempShadowMode);
    // The password file now has the time kOldTime + 500, but the cache holds the one read before
    // the build. The comparison below therefore gives 1, source newer than cache, and the edit is
    // not lost.
    EXPECT_EQ(kOldTime, StoredSyncTime("/tmp/.db.user.name.4418"));
    VLIBC_BDB *name = VLIBCBdbOpen("/tmp/.db.user.name.4418", O_RDONLY, 0);
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(1, VEXAUserDbSyncTimeCompare(name, "/etc/passwd"));
    VLIBCBdbClose(name);
}

TEST_F(UserDbTest, ASourceChangedInTheSecondOfTheBuildIsSeenByTheNextCheck)
{
    const auto compareAfterRebuild = [] {
        EXPECT_EQ(0, VEXAUserDbRebuild());
        VLIBC_BDB *shadow = VLIBCBdbOpen("/tmp/.db.user.shadow.4418", O_RDONLY, 0);
        EXPECT_NE(nullptr, shadow);
        // The value -2 stands for a cache that could not be opened. It matches neither 0 nor 1,
        // the results expected below, so a failed open cannot pass for either of them.
        const int rc = shadow ? VEXAUserDbSyncTimeCompare(shadow, "/etc/shadow") : -2;
        VLIBCBdbClose(shadow);
        return rc;
    };
    // Changed seconds ago: the cache is current right after its build.
    SetMtime("/etc/shadow", time(nullptr) - 10);
    EXPECT_EQ(0, compareAfterRebuild());

    // Changed in the second the build reads it: a later change in that same
    // second would keep the same time, so the cache must count as older.
    // (Tried again when the clock ticks between the change and the build.)
    for (int attempt = 0; attempt < 5; ++attempt) {
        const time_t before = time(nullptr);
        // Null times set the file to the current time, which puts the change in the second in
        // which the build is about to run.
        ASSERT_EQ(0, utimensat(AT_FDCWD, "/etc/shadow", nullptr, 0));
        const int rc = compareAfterRebuild();
        // An unchanged second on both sides means that the change, the build and the comparison
        // all fell within it. Only then does the result say anything; otherwise the attempt is
        // repeated.
        if (time(nullptr) == before) {
            EXPECT_EQ(1, rc);
            return;
        }
    }
    // Without an attempt inside one second nothing was shown either way, so the test is skipped
    // and does not fail.
    GTEST_SKIP() << "the clock ticked during every attempt";
}

TEST_F(UserDbTest, CheckExistAnswersAndRefusals)
{
    VEXA_USER_DB *db = VEXAUserDbOpen();
    ASSERT_NE(nullptr, db);
    // A name record without a name field, as a foreign writer might leave.
    ASSERT_EQ(0, VLIBCBdbSet(db->name, "NONAME", 7, "NONAME", 7));
    // The size is given apart from the buffer, so a row can claim less room than the 64 bytes
    // there are. "Alice" needs six bytes with its NUL: 6 succeeds and 5 is too small.
    struct Case {
        const char *name;
        const char *key;
        bool buffer;
        int cb = 0;
        int result;
        int code = 0;              // when 0 is returned
        const char *out = nullptr; // with a buffer
    };
    const Case cases[] = {
        {.name = "found", .key = "ALICE", .buffer = true, .cb = 64, .result = 1, .out = "Alice"},
        {.name = "exact room", .key = "ALICE", .buffer = true, .cb = 6, .result = 1, .out = "Alice"},
        {.name = "no room for the NUL",
         .key = "ALICE",
         .buffer = true,
         .cb = 5,
         .result = 0,
         .code = VLIBC_ERR_BUFFER_TOO_SMALL,
         .out = ""},
        {.name = "no buffer", .key = "ALICE", .buffer = false, .cb = 0, .result = 1},
        {.name = "not cached",
         .key = "BOB",
         .buffer = true,
         .cb = 64,
         .result = 0,
         .code = VEXA_ERR_USER_NOT_FOUND,
         .out = "junk"},
        {.name = "lower case is another key",
         .key = "alice",
         .buffer = false,
         .result = 0,
         .code = VEXA_ERR_USER_NOT_FOUND},
        {.name = "domain account",
         .key = "DOM\\ALICE",
         .buffer = true,
         .cb = 64,
         .result = 0,
         .code = VLIBC_ERR_BAD_ARGUMENT,
         .out = "junk"},
        {.name = "empty buffer",
         .key = "ALICE",
         .buffer = true,
         .cb = 0,
         .result = 0,
         .code = VLIBC_ERR_BAD_ARGUMENT,
         .out = "junk"},
        {.name = "record without a name",
         .key = "NONAME",
         .buffer = true,
         .cb = 64,
         .result = 0,
         .code = VLIBC_ERR_BAD_FORMAT,
         .out = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The starting text tells two kinds of failure apart. A refused argument or an unknown
        // user leaves "junk" in place, while a failure after the record was found leaves an empty
        // string.
        char buf[64] = "junk";
        // The code is cleared for each row, so that one left by an earlier row cannot pass for
        // this one's.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VEXAUserDbCheckExist(db, c.key, c.buffer ? buf : nullptr, c.cb));
        if (c.result == 0) {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        }
        if (c.out) {
            EXPECT_STREQ(c.out, buf);
        }
    }
    VEXAUserDbClose(db);
    // These messages carry the text of the failed conditions, so rewording such a check in the
    // library changes what must be expected here.
    EXPECT_TRUE(app.Logged("Invaild Argument (!(AUTH_DOMAIN & VEXAGetAuthType(szNameUpper)))=[0]"));
    EXPECT_TRUE(app.Logged("Invaild Argument (szRealName == ((void *)0) || 0 < cbRealName)=[0]"));
}

// Being bound is enough for the list to be cached. The time of the list is kept only if the client
// also runs and the list exists. A pid file that holds 0 or "12a" counts as not running.
TEST_F(UserDbTest, TheLdapUserListIsCachedWhileTheClientIsBound)
{
    struct Case {
        const char *name;
        const char *info;
        const char *pid; // nullptr: no pid file
        bool list = true;
        bool running;
        bool cached;
        bool listTimeKept;
    };
    const Case cases[] = {
        {.name = "not bound",
         .info = "ldapbinded=\"no\"\n",
         .pid = "123\n",
         .running = false,
         .cached = false,
         .listTimeKept = false},
        {.name = "bound, daemon not running",
         .info = "ldapbinded=\"yes\"\n",
         .pid = nullptr,
         .running = false,
         .cached = true,
         .listTimeKept = false},
        {.name = "bound and running",
         .info = "ldapbinded=\"yes\"\n",
         .pid = "123\n",
         .running = true,
         .cached = true,
         .listTimeKept = true},
        {.name = "bound and running, no list yet",
         .info = "ldapbinded=\"yes\"\n",
         .pid = "123\n",
         .list = false,
         .running = true,
         .cached = false,
         .listTimeKept = false},
        {.name = "bound, pid file holds no pid",
         .info = "ldapbinded=\"yes\"\n",
         .pid = "0\n",
         .running = false,
         .cached = true,
         .listTimeKept = false},
        {.name = "bound, pid file holds no number",
         .info = "ldapbinded=\"yes\"\n",
         .pid = "12a\n",
         .running = false,
         .cached = true,
         .listTimeKept = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveCaches();
        unlink("/usr/vexa/etc/private/ldap_user");
        if (c.list) {
            // Only a name followed by a single closing colon is taken. The other two lines have
            // more after the name and must leave no record.
            WriteSource("/usr/vexa/etc/private/ldap_user", "Ldapuser:\nbad:extra\nbad2::\n");
        }
        Appliance::WriteFile("/etc/vexainfo.conf", c.info);
        unlink("/var/run/nslcd.pid");
        if (c.pid) {
            // The test starts no process with this number: a pid file that holds a positive number
            // is what makes the client count as running here.
            Appliance::WriteFile("/var/run/nslcd.pid", c.pid);
        }
        pid_t pid = 0;
        EXPECT_EQ(c.running ? 1 : 0, VEXALdapIsBoundAndRunning(&pid));
        EXPECT_EQ(c.running ? 123 : 0, pid);
        VEXA_USER_DB *db = VEXAUserDbOpen();
        ASSERT_NE(nullptr, db);
        EXPECT_EQ(1, VEXAUserDbCheckExist(db, "ALICE", nullptr, 0));
        VEXAUserDbClose(db);
        const auto records = Records("/tmp/.db.user.name.4418");
        EXPECT_EQ(c.cached, records.count(Key("LDAPUSER")) == 1);
        if (c.cached) {
            // The list holds nothing but names, so the record is filled up to the seven fields of
            // a passwd line, with -1 for uid and gid. Such a uid would be refused on a line of
            // /etc/passwd itself.
            EXPECT_EQ(Key("Ldapuser:x:-1:-1:::"), records.at(Key("LDAPUSER")));
        }
        EXPECT_EQ(0u, records.count(Key("BAD")));
        EXPECT_EQ(0u, records.count(Key("BAD2")));
        // The list has a sync time of its own, under the usual key followed by "@" and the path of
        // the list.
        EXPECT_EQ(c.listTimeKept, records.count(Key("#VEXA@SYNC@TIME@/usr/vexa/etc/private/ldap_user")) == 1);
    }
}

TEST_F(UserDbTest, AppPrivilegesAreAPackedListInByteOrder)
{
    const std::string block = Cached("/tmp/.db.user.appprivilege.4418", Key("ALICE"));
    // The word reads below index the block directly, so the first 24 bytes must be there. The
    // eight characters of "<absent>" stop the test here as well.
    ASSERT_GE(block.size(), 24u);
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            // Bytes are joined from the highest address down, so the lowest address holds the
            // lowest byte: 03 00 00 00 reads as 3. The cast keeps a byte above 127 from being
            // extended as a negative char.
            v = (v << 8) | static_cast<unsigned char>(block[at + static_cast<size_t>(i)]);
        }
        return v;
    };
    EXPECT_EQ(block.size(), word(0));
    // The first word is the size of the whole block and the second the number of items. From byte
    // 24 on there is one offset for each item, counted from the start of the block, so the second
    // item's offset is at byte 28.
    ASSERT_EQ(3u, word(4));
    const char *items[] = {"alpha", "mid", "zeta"};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t at = word(24 + 4 * i);
        // The offset is checked before it is used as a pointer into the block; a wrong one would
        // make the string comparison read past its end.
        ASSERT_LT(at, block.size());
        EXPECT_STREQ(items[i], block.c_str() + at);
    }
}

TEST_F(UserDbTest, AMissingSourceFailsTheBuildAndLeavesTheOldCache)
{
    VEXAUserDbClose(VEXAUserDbOpen());
    // A rebuild puts new files in place of the old ones, so unchanged inode numbers show that the
    // old caches were left alone.
    const std::vector<ino_t> before = Inodes(kUserCaches);
    ASSERT_EQ(0, unlink("/etc/vexaappprivilege.conf"));
    EXPECT_EQ(-1, VEXAUserDbRebuild());
    EXPECT_EQ(before, Inodes(kUserCaches));
    // With as many files as there are caches, no temporary file of the failed build can be left
    // beside them.
    EXPECT_TRUE(FilesStartingWith("/tmp", ".db.user.").size() == kUserCaches.size());

    // With no cache at all, the open fails.
    RemoveCaches();
    EXPECT_EQ(nullptr, VEXAUserDbOpen());
    EXPECT_TRUE(app.Logged("Failed to rebuild DB"));
    EXPECT_TRUE(FilesStartingWith("/tmp", ".db.user.").empty());
}

TEST_F(UserDbTest, OnlyRootRebuilds)
{
    VEXAUserDbClose(VEXAUserDbOpen());
    const std::vector<ino_t> before = Inodes(kUserCaches);
    // Giving up root cannot be undone, so it happens in a child process and the later tests keep
    // their rights.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group is dropped first, because a process that is no longer root may not change it.
        // Setting the real, effective and saved ids together leaves no way back to root.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
            _exit(2);
        }
        const int rc = VEXAUserDbRebuild();
        // A gtest failure in the child would not reach the parent, so the exit status carries the
        // answer: 0 as expected, 1 a wrong result, 2 the ids could not be changed. _exit also
        // skips the exit handlers and buffered output copied from the parent.
        _exit(rc == -1 && VLIBCErrorCodeGet() == VLIBC_ERR_PERMISSION ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(vlibctest::WaitForChild(pid, &status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before, Inodes(kUserCaches));
}

TEST_F(UserDbTest, ClearPasswordRewritesEveryRecordWithoutItsPassword)
{
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/shadow.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    const std::string alice = Key("Alice:$1$HASH:19500:0:90:14:30::");
    const std::string bob = Key("Bob:$1$OTHER:19500:0:99999:7:::");
    ASSERT_EQ(0, VLIBCBdbSet(db, "ALICE", 6, alice.data(), alice.size()));
    ASSERT_EQ(0, VLIBCBdbSet(db, "BOB", 4, bob.data(), bob.size()));
    ASSERT_EQ(0, VLIBCBdbConfSyncTimeSet(db, kOldTime));
    EXPECT_EQ(0, VEXAUserDbClearPassword(db));
    // Clearing also resets the ageing fields as the build does: 90, 14 and 30 become 99999, 7 and
    // empty.
    EXPECT_EQ(Key("Alice::19500:0:99999:7:::"), Get(db, Key("ALICE")));
    EXPECT_EQ(Key("Bob::19500:0:99999:7:::"), Get(db, Key("BOB")));
    // The sync time lies among the records but is no shadow line. It must pass through unchanged
    // and not count as a record that failed.
    EXPECT_EQ(Le32(kOldTime), Get(db, "#VEXA@SYNC@TIME"));

    // A record that is no shadow line cannot be cleared: that is a failure.
    const std::string odd = Key("Carol:$1$HASH");
    ASSERT_EQ(0, VLIBCBdbSet(db, "CAROL", 6, odd.data(), odd.size()));
    EXPECT_EQ(-1, VEXAUserDbClearPassword(db));
    EXPECT_EQ(VEXA_ERR_USER_DB_REWRITE, VLIBCErrorCodeGet());
    // The failure over Carol does not bring back or damage the records that were already cleared.
    EXPECT_EQ(Key("Alice::19500:0:99999:7:::"), Get(db, Key("ALICE")));
    VLIBCBdbClose(db);
}

TEST_F(UserDbTest, FileReplaceSetsTheModeOfTheFileItselfThenRenames)
{
    struct Case {
        const char *name;
        void (*make)();
        int result;
        int code = 0;
    };
    // The regular file is made with 0600 and ends with 0640, so its mode comes from the call and
    // neither from the new file nor from the old target.
    const Case cases[] = {
        {.name = "regular file", .make = [] { Appliance::WriteFile("/tmp/new", "new", 0600); }, .result = 0},
        {.name = "missing", .make = [] {}, .result = -1, .code = VLIBC_ERR_NOT_REGULAR},
        {.name = "a link",
         .make = [] { ASSERT_EQ(0, symlink("/etc/passwd", "/tmp/new")); },
         .result = -1,
         .code = VLIBC_ERR_NOT_REGULAR},
        {.name = "a folder",
         .make = [] { ASSERT_EQ(0, mkdir("/tmp/new", 0700)); },
         .result = -1,
         .code = VLIBC_ERR_NOT_REGULAR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/tmp/target", "old");
        c.make();
        const mode_t passwdMode = StatOf("/etc/passwd").st_mode;
        EXPECT_EQ(c.result, VEXAFileReplace("/tmp/new", "/tmp/target", 0640));
        // In the link row the new name points to this file. Its unchanged mode shows that the mode
        // was not set through the link.
        EXPECT_EQ(passwdMode, StatOf("/etc/passwd").st_mode);
        if (c.result == 0) {
            EXPECT_EQ("new", Appliance::ReadFile("/tmp/target"));
            EXPECT_EQ(0640u, StatOf("/tmp/target").st_mode & 07777);
        } else {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
            EXPECT_EQ("old", Appliance::ReadFile("/tmp/target"));
        }
        // The row may have left a file, a link, a folder or nothing. Both calls are made without
        // checking, since the one that does not fit simply fails.
        unlink("/tmp/new");
        rmdir("/tmp/new");
    }
}

TEST_F(UserDbTest, BuildFromConfStoresNamedLinesOnly)
{
    // The lines with a name and three fields are stored. The carriage return stays in the value, a
    // last line without a newline still counts, and the upper-case key covers letters outside
    // ASCII too.
    WriteSource("/tmp/source", "# comment\n"
                               "\n"
                               "Alice:one:two\n"
                               "short:one\n"
                               ":no:name\n"
                               "Ünïcode:a:b\n"
                               "crlf:a:b\r\n"
                               "last:x:y");
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/plain.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, VEXADbBuildFromConf(db, "/tmp/source", 3, nullptr, nullptr));
    VLIBCBdbClose(db);
    const std::map<std::string, std::string> want = {
        {Key("ALICE"), Key("Alice:one:two")},
        {Key("ÜNÏCODE"), Key("Ünïcode:a:b")},
        {Key("CRLF"), Key("crlf:a:b\r")},
        {Key("LAST"), Key("last:x:y")},
    };
    // The whole map is compared, so a record from the comment, the empty line or a malformed line
    // would fail the test as surely as a missing one.
    EXPECT_EQ(want, PlainRecords("/tmp/plain.db"));
    EXPECT_TRUE(app.Logged("Format error in /tmp/source, skip this line"));

    VLIBC_BDB *other = VLIBCBdbOpen("/tmp/other.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(-1, VEXADbBuildFromConf(other, "/tmp/none", 3, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    // A callback that gives up ends the build.
    EXPECT_EQ(-1, VEXADbBuildFromConf(
                      other, "/tmp/source", 3,
                      [](VLIBC_BDB *, const char *, int, const char *, int, void *) { return -1; }, nullptr));
    EXPECT_TRUE(app.Logged("Insert DB failed"));
    VLIBCBdbClose(other);
}

TEST_F(UserDbTest, NamesTooLongForAKeyAreSkipped)
{
    // The key includes its NUL: 1023 letters make 1024 bytes and are still taken, while 1024
    // letters make 1025 and are skipped. The skipped line does not fail the build.
    const std::string longName(1023, 'a');
    const std::string longerName(1024, 'b');
    WriteSource("/tmp/source", longName + ":x:y\n" + longerName + ":x:y\n");
    VLIBC_BDB *db = VLIBCBdbOpen("/tmp/plain.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    ASSERT_EQ(0, VEXADbBuildFromConf(db, "/tmp/source", 3, nullptr, nullptr));
    VLIBCBdbClose(db);
    const auto records = PlainRecords("/tmp/plain.db");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(Key(std::string(1023, 'A')), records.begin()->first);
}

TEST_F(UserDbTest, TheSecretCacheFollowsTheSambaPasswordFile)
{
    VEXA_USER_SECRET_DB *db = VEXAUserSecretDbOpen();
    ASSERT_NE(nullptr, db);
    VEXAUserSecretDbClose(db);
    const ino_t before = StatOf(kSecretCache).st_ino;
    // A second open with an unchanged source must use the file as it is, which the same inode
    // number shows.
    VEXAUserSecretDbClose(VEXAUserSecretDbOpen());
    EXPECT_EQ(before, StatOf(kSecretCache).st_ino);

    WriteSource("/usr/vexa/etc/private/smbpasswd", "Bob:1030:X:Y:[U ]:LCT-1:\n", 0600);
    // One second more than the time stored in the cache is enough to make it stale.
    SetMtime("/usr/vexa/etc/private/smbpasswd", kOldTime + 1);
    db = VEXAUserSecretDbOpen();
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(Key("Bob:1030:X:Y:[U ]:LCT-1:"), Get(db->smb, Key("BOB")));
    // Alice is no longer in the source, so she must be gone from the cache too: it is built from
    // nothing and not added to.
    EXPECT_EQ("<absent>", Get(db->smb, Key("ALICE")));
    VEXAUserSecretDbClose(db);
    EXPECT_NE(before, StatOf(kSecretCache).st_ino);
    EXPECT_EQ(0600u, StatOf(kSecretCache).st_mode & 07777);
    EXPECT_EQ(kOldTime + 1, StoredSyncTime(kSecretCache));
}

} // namespace
