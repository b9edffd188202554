// The share, recycle-bin and Samba steps on the files of an older release,
// each run twice: the second run finds its work done and changes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "sync_calls.h"
#include "tests/core/bdb_fixture.h"
#include "tests/shares/share_records.h"
#include "vexa/migration.h"
#include "vexa/migration_share.h"
#include "vexa/share.h"
#include "vexa/smb.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/section.h"

namespace {

using sharetest::StoredStatus;
using sharetest::StoreShares;
using vexasim::Appliance;

// The steps under test take no paths, so the fixtures have to be written at these fixed places.
constexpr char kSmbConf[] = "/usr/vexa/etc/smb.conf";
constexpr char kShareDb[] = "/usr/vexa/etc/vexashare.db";
constexpr char kShareDbBak[] = "/usr/vexa/etc/vexashare.db.bak";
constexpr char kVexaInfo[] = "/etc/vexainfo.conf";

// Every stored share: name, path, comment and status, in the walk's order.
std::map<std::string, std::string> StoredShares()
{
    std::map<std::string, std::string> shares;
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    // A failed open yields an entry of its own. An empty map would be taken for an empty database,
    // which one test expects.
    if (!db) {
        return {{"<db>", "not opened"}};
    }
    // The same record pointer goes back to the cursor at each turn and is freed once, after the
    // walk has ended.
    VEXA_SHARE *raw = nullptr;
    while (VEXAShareDBCursorGet(db, &raw) == 0) {
        // A share reads like "/volume1/music [Our music] 0", with the status bits as one decimal
        // number. The map is keyed by name, so comparisons do not depend on the order of the walk.
        shares[raw->szName] = std::string(raw->szPath) + " [" + raw->szComment + "] " + std::to_string(raw->status);
    }
    VEXAShareFree(raw);
    VEXAShareDBClose(db);
    return shares;
}

// The order of a directory listing is unspecified, so callers that compare the whole list sort it
// first. A folder that does not exist throws.
std::vector<std::string> DirEntries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// The inode takes part in the comparison, so a file replaced by a new one with the same bytes
// counts as changed. This is how the tests tell "left alone" from "written again alike".
struct FileState {
    std::string bytes;
    ino_t ino = 0;
    mode_t mode = 0;
    bool operator==(const FileState &) const = default;
};

// Two absent files compare equal. A test that needs the file to exist must check for that
// separately.
FileState State(const char *path)
{
    struct stat st = {};
    if (lstat(path, &st) != 0) {
        return {"<absent>", 0, 0};
    }
    // The mask drops the file type and keeps the permission bits, so a mode can be compared with a
    // plain 0640.
    return {Appliance::ReadFile(path), st.st_ino, st.st_mode & 07777};
}

// Lays out the folders, the mount table and the defaults the steps read. It writes no smb.conf and
// no share database, so each test decides whether these exist.
class ShareStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // Removes a link or plain file standing under this name, so that a real folder can be made
        // there. On a folder unlink fails and changes nothing, which is why the result is ignored.
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
        Appliance::MakeDirs("/usr/vexa/etc/private");
        Appliance::MakeDirs("/etc.defaults");
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\n");
        // Only /volume1 is mounted. A share on another volume cannot be stored until a test
        // extends this table.
        app.SetProcFile("/proc/mounts", "/dev/vg1000/lv /volume1 ext4 rw 0 0\n");
        app.InstallFake("/usr/vexa/bin/vexaacltool");
        VLIBCErrorCodeSet(0);
    }
};

// ---- the share database rebuilt from smb.conf ---------------------------

TEST_F(ShareStepTest, RebuildKeepsExactlyTheGoodShareSections)
{
    // The sections cover the ways a section can fail to become a share: system names in differing
    // case, the name "home", and a line without '='. That line costs [broken] the whole share,
    // although its path came before the fault. The blank line and the spaces around '=' in [music]
    // do no harm.
    const std::string smbConf = "[Global]\n"
                                "\tworkgroup=WORKGROUP\n"
                                "[PRINTERS]\n"
                                "\tpath=/var/spool\n"
                                "[HOMES]\n"
                                "\tpath=/volume1/homes\n"
                                "[home]\n"
                                "\tpath=/volume1/homes\n"
                                "[music]\n"
                                "\tcomment=\"Our music\"\n"
                                "\n"
                                "\tpath = /volume1/music\n"
                                "\tenable recycle bin=yes\n"
                                "[broken]\n"
                                "\tpath=/volume1/broken\n"
                                "\tthis line is no pair\n"
                                "\tcomment=after the fault\n"
                                "[photo]\n"
                                "\tpath=/volume1/photo\n"
                                "\tpath=/volume1/photo2\n";
    Appliance::WriteFile(kSmbConf, smbConf);
    StoreShares({{.name = "old", .path = "/volume1/old"}});
    // The status is the name's default bits joined with those set by keys: "enable recycle
    // bin=yes" adds the recycle bit to music, while photo has the default alone.
    const std::map<std::string, std::string> rebuilt = {
        // The system share of the users' folders is a share; "home" is not.
        {"HOMES", "/volume1/homes [] " + std::to_string(VEXA_SHARE_STATUS_MEDIAINDEX)},
        {"music",
         "/volume1/music [Our music] " + std::to_string(VEXA_SHARE_STATUS_RECYCLE | VEXA_SHARE_STATUS_MEDIAINDEX)},
        // The later line of a key wins; the name's default bits are kept.
        {"photo", "/volume1/photo2 [] " + std::to_string(VEXA_SHARE_STATUS_MEDIAINDEX)},
    };

    ASSERT_EQ(0, UpdateShareDBFromSmbConf());
    EXPECT_EQ(rebuilt, StoredShares());
    EXPECT_TRUE(app.Logged("updater_lib.cpp:"));
    EXPECT_TRUE(app.Logged("Failed to set section data. section[broken]"));
    // The rebuild also leaves a copy of smb.conf under this name, byte for byte what it read.
    EXPECT_EQ(smbConf, Appliance::ReadFile("/usr/vexa/etc/smb.conf.updater.4344"));
    const FileState db = State(kShareDb);
    const FileState backup = State(kShareDbBak);
    // Without this check a missing backup would pass the comparison below, since two absent states
    // are equal.
    ASSERT_NE("<absent>", backup.bytes);

    // Again on its own result: the same shares, and the backup still holds
    // the older release's database, not the rebuilt one.
    ASSERT_EQ(0, UpdateShareDBFromSmbConf());
    EXPECT_EQ(rebuilt, StoredShares());
    // Equality includes the inode, so the second run must not even put an identical database in
    // place of the first.
    EXPECT_EQ(db, State(kShareDb));
    EXPECT_EQ(backup, State(kShareDbBak));
    // Moving the backup to the database's name lets the same reader open it. This comes last
    // because it overwrites the rebuilt database.
    ASSERT_EQ(0, rename(kShareDbBak, kShareDb));
    EXPECT_EQ((std::map<std::string, std::string>{{"old", "/volume1/old [] 0"}}), StoredShares());
}

// The rebuilt database, written by the record library without a sync, is on
// the disk before it takes the name, and the name once its folder is synced;
// so is the backup of the old one before that.
TEST_F(ShareStepTest, TheRebuiltDatabaseIsSyncedBeforeItTakesTheNameAndItsFolderAfter)
{
    Appliance::WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n[music]\n\tpath=/volume1/music\n");
    StoreShares({{.name = "old", .path = "/volume1/old"}});
    vexasim::SyncCalls calls;
    ASSERT_EQ(0, UpdateShareDBFromSmbConf());
    for (const char *name : {kShareDbBak, kShareDb}) {
        SCOPED_TRACE(name);
        // The index of the rename in the recorded calls orders the other calls around it. It is
        // negative when there was no such rename, so it must be checked before it serves as an
        // index.
        const int renamed = calls.FindRenameTo(name);
        ASSERT_GE(renamed, 0) << calls.Text();
        // The path is taken from the rename's own record, so the test need not know the temporary
        // name that was synced.
        const int data = calls.Find('F', calls.Calls()[static_cast<size_t>(renamed)].path);
        // The test for data >= 0 is needed because a sync that was not found gives a negative
        // index, which would also be smaller than renamed.
        EXPECT_TRUE(data >= 0 && data < renamed) << calls.Text();
        // The folder's sync has to come after this rename, as an earlier one would not cover the
        // new name. A sync that was not found fails here too.
        EXPECT_GT(calls.Find('F', "/usr/vexa/etc", false, renamed), renamed) << calls.Text();
    }
    // In the other order the old database would already have lost its name to the new one before
    // its backup was in place.
    EXPECT_LT(calls.FindRenameTo(kShareDbBak), calls.FindRenameTo(kShareDb));
}

// A share database of an older release in each form the rebuild may meet.
void WriteOldDatabase(const std::string &form)
{
    // Forms other than "text" and "hash" fall through to the record library, which is the case the
    // test calls "btree".
    if (form == "text") {
        Appliance::WriteFile(kShareDb, "[old]\npath=/volume1/old\n");
    } else if (form == "hash") {
        // The explicit lengths keep the zero bytes: 4 is "OLD" with its terminator, 7 is "old", a
        // zero, "v1" and a zero. Built without a length, the strings would end at the first zero.
        bdbtest::WriteHashFile(kShareDb, std::string("OLD", 4), std::string("old\0v1\0", 7));
    } else {
        StoreShares({{.name = "old", .path = "/volume1/old"}});
    }
}

TEST_F(ShareStepTest, WhateverTheOldDatabaseIsItBecomesTheBackupAsItWas)
{
    Appliance::WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n[music]\n\tpath=/volume1/music\n");
    const std::map<std::string, std::string> rebuilt = {
        {"music", "/volume1/music [] " + std::to_string(VEXA_SHARE_STATUS_MEDIAINDEX)}};
    for (const char *form : {"text", "hash", "btree"}) {
        SCOPED_TRACE(form);
        // The listing is complete before the first removal, so the folder does not change while it
        // is being read. The backup and the smb.conf copy of the previous form go as well,
        // otherwise they could pass for results of this one.
        for (const std::string &name : DirEntries("/usr/vexa/etc")) {
            if (name != "smb.conf" && name != "private") {
                std::filesystem::remove_all("/usr/vexa/etc/" + name);
            }
        }
        WriteOldDatabase(form);
        // Taken before the rebuild, because afterwards this name belongs to the new database.
        const FileState old = State(kShareDb);
        ASSERT_EQ(0, UpdateShareDBFromSmbConf()) << std::hex << VLIBCErrorCodeGet();
        // Only the bytes are compared, so the backup may be a new file; its inode and mode are
        // left open.
        EXPECT_EQ(old.bytes, State(kShareDbBak).bytes);
        EXPECT_EQ(rebuilt, StoredShares());
        std::vector<std::string> names = DirEntries("/usr/vexa/etc");
        std::sort(names.begin(), names.end());
        // The full list also shows that no temporary file stays behind. Sorting makes it
        // independent of the directory's order.
        EXPECT_EQ((std::vector<std::string>{"private", "smb.conf", "smb.conf.updater.4344", "vexashare.db",
                                            "vexashare.db.bak"}),
                  names);

        // Again: the rebuilt database and the backup stay as they are.
        const FileState db = State(kShareDb);
        const FileState backup = State(kShareDbBak);
        ASSERT_EQ(0, UpdateShareDBFromSmbConf());
        // The database now has the rebuilt form, whatever it was before, and a further run must
        // neither replace it nor copy it over the backup.
        EXPECT_EQ(db, State(kShareDb));
        EXPECT_EQ(backup, State(kShareDbBak));
    }
}

// The Samba configuration of the older release: its global section and its
// first share, with the sections of each case after them.
const std::string kOlderSmbConf = "[global]\n"
                                  "\tworkgroup=WORKGROUP\n"
                                  "\tmax protocol=SMB2\n"
                                  "[public]\n"
                                  "\tpath=/volume1/public\n"
                                  "\tcomment=files of public\n";

// smb.conf regenerated from the database, as every share change does.
int Regenerate()
{
    // Failing to get the lock returns at once with nothing to release. Past this point both
    // outcomes of the open reach the unlock below.
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, 5) != 0) {
        return -2;
    }
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    const int rc = db ? VEXAShareDBDump(db) : -2;
    VEXAShareDBClose(db);
    // The lock is held until the database is closed, so the dump runs wholly under it.
    VLIBCFileUnlock(VLIBC_LOCK_SMB);
    return rc;
}

// Shares of the older release that only a part of the rules kept: a comment
// with one double quote, and the system share of the users' folders. Each
// is stored by the rebuild and keeps its lines through a regeneration.
TEST_F(ShareStepTest, SharesOfTheOlderReleaseSurviveTheRebuildAndTheRegeneration)
{
    // Each section is appended to the common older configuration. In the vinyl comment the outer
    // quotes are stripped and the inner one stays: "12" records" is stored as 12" records, and the
    // regeneration puts the outer pair back.
    struct Case {
        const char *name;
        std::string section;
        std::map<std::string, std::string> stored;
        std::vector<std::string> lines; // of the regenerated file
    } cases[] = {
        {.name = "one quote in a comment",
         .section = "[vinyl]\n\tpath=/volume1/vinyl\n\tcomment=\"12\" records\"\n",
         .stored = {{"vinyl", "/volume1/vinyl [12\" records] 0"}},
         .lines = {"[vinyl]\n", "\tcomment=\"12\" records\"\n", "\tpath=/volume1/vinyl\n"}},
        {.name = "the homes share",
         .section = "[homes]\n\tpath=/volume1/homes\n\tcomment=home folders\n",
         .stored = {{"homes", "/volume1/homes [home folders] " + std::to_string(VEXA_SHARE_STATUS_MEDIAINDEX)}},
         .lines = {"[homes]\n", "\tcomment=\"home folders\"\n", "\tpath=/volume1/homes\n", "\tmediaindex=yes\n"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second case must not start from the first one's database or backup. Removing a file
        // that does not exist is no error here.
        std::filesystem::remove(kShareDb);
        std::filesystem::remove(kShareDbBak);
        Appliance::WriteFile(kSmbConf, kOlderSmbConf + c.section);
        ASSERT_EQ(0, UpdateShareDBFromSmbConf()) << std::hex << VLIBCErrorCodeGet();
        // The common configuration brings this share into each case, so the table lists just the
        // share that the case is about.
        c.stored["public"] = "/volume1/public [files of public] 0";
        EXPECT_EQ(c.stored, StoredShares());

        ASSERT_EQ(0, Regenerate()) << std::hex << VLIBCErrorCodeGet();
        const std::string now = Appliance::ReadFile(kSmbConf);
        // The first expected line is the section's header and marks where the section starts.
        const size_t at = now.find(c.lines.front());
        ASSERT_NE(std::string::npos, at) << now;
        // The section runs up to the next '['; starting at + 1 skips its own bracket. For the last
        // section find gives npos, and substr cuts the oversized length at the end of the text.
        const std::string section = now.substr(at, now.find('[', at + 1) - at);
        for (const std::string &line : c.lines) {
            // Searching the cut-out section keeps a line of another share from matching. The order
            // of the lines is not checked.
            EXPECT_NE(std::string::npos, section.find(line)) << line << " in\n" << section;
        }
        // And the regenerated file rebuilds the same shares.
        ASSERT_EQ(0, UpdateShareDBFromSmbConf());
        EXPECT_EQ(c.stored, StoredShares());
    }
}

// An smb.conf of the older release without share sections: the rebuild
// succeeds with a fresh, empty database, the old one kept as the backup.
TEST_F(ShareStepTest, ASmbConfWithoutSharesGivesAFreshEmptyDatabase)
{
    // Cutting at the first share leaves the global section alone.
    const std::string global = kOlderSmbConf.substr(0, kOlderSmbConf.find("[public]"));
    for (const bool oldDatabase : {false, true}) {
        SCOPED_TRACE(oldDatabase ? "with an old database" : "without one");
        std::filesystem::remove(kShareDb);
        std::filesystem::remove(kShareDbBak);
        if (oldDatabase) {
            StoreShares({{.name = "old", .path = "/volume1/old"}});
        }
        Appliance::WriteFile(kSmbConf, global);
        // Clears what the setup or the previous round may have left, so a code printed on failure
        // belongs to this rebuild.
        VLIBCErrorCodeSet(0);
        ASSERT_EQ(0, UpdateShareDBFromSmbConf()) << std::hex << VLIBCErrorCodeGet();
        ASSERT_EQ(1, VLIBCFileIsRegFile(kShareDb));
        // An empty map means the database was opened and held no shares, since a failed open would
        // have given an entry.
        EXPECT_EQ((std::map<std::string, std::string>{}), StoredShares());
        // A backup appears only where there was an old database. The second run must not make one
        // out of the rebuilt database either, as the absent state is compared again below.
        EXPECT_EQ(oldDatabase, Appliance::Exists(kShareDbBak));
        // Again on its own result: nothing changes.
        const FileState db = State(kShareDb);
        const FileState backup = State(kShareDbBak);
        ASSERT_EQ(0, UpdateShareDBFromSmbConf());
        EXPECT_EQ(db, State(kShareDb));
        EXPECT_EQ(backup, State(kShareDbBak));
    }
}

TEST_F(ShareStepTest, RebuildWithoutAnOldDatabaseAndWithASectionOfNoPairs)
{
    // The last share ends with the file; an empty section stores nothing.
    Appliance::WriteFile(kSmbConf, "[empty]\n[video]\n\tpath=/volume1/video");
    // The section without pairs is logged as a failed store, yet the rebuild goes on to the next
    // share and still returns 0.
    ASSERT_EQ(0, UpdateShareDBFromSmbConf());
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"video", "/volume1/video [] " + std::to_string(VEXA_SHARE_STATUS_MEDIAINDEX)}}),
              StoredShares());
    // With no old database there is nothing to keep, so no backup may appear.
    EXPECT_FALSE(Appliance::Exists(kShareDbBak));
    EXPECT_TRUE(app.Logged("ShareDBSetOne() failed!"));
}

TEST_F(ShareStepTest, ARebuildThatCannotReadSmbConfLeavesTheDatabase)
{
    // The fixture writes no smb.conf, so the step has an old database but no source for a new one.
    StoreShares({{.name = "old", .path = "/volume1/old"}});
    const FileState db = State(kShareDb);
    for (int run = 0; run < 2; ++run) {
        // Without smb.conf there is nothing to rebuild from, on every run.
        EXPECT_EQ(-1, UpdateShareDBFromSmbConf());
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
        // The old database must stay the same file, which shows that it is not moved away before
        // the source has been opened.
        EXPECT_EQ(db, State(kShareDb));
        EXPECT_FALSE(Appliance::Exists(kShareDbBak));
    }
}

TEST_F(ShareStepTest, ParseTellsAStreamNotReadToItsEnd)
{
    // A folder opens as a stream whose first read fails.
    FILE *dir = fopen("/usr/vexa/etc", "re");
    ASSERT_NE(nullptr, dir);
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(-1, SmbConfShareParse(dir, db));
    // On Linux 21 is EISDIR, the error of reading a folder. The parser must tell such an error
    // from a normal end of file, or a partly read configuration would pass for a complete one.
    EXPECT_TRUE(app.Logged("Fail to read the end of the file. errno=21/"));
    // A null stream and, below, a null section are refused with -1 instead of being used.
    EXPECT_EQ(-1, SmbConfShareParse(nullptr, db));
    EXPECT_EQ(-1, ShareDBSetOne(db, nullptr, "music"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    fclose(dir);
    VEXAShareDBClose(db);
}

TEST_F(ShareStepTest, ASectionNameTooLongForTheBufferIsNoShare)
{
    // The name is 600 characters long. Its path line must not slip into the [music] section that
    // follows.
    const std::string longName(600, 'a');
    Appliance::WriteFile(kSmbConf, "[" + longName + "]\n\tpath=/volume1/a\n[music]\n\tpath=/volume1/music\n");
    ASSERT_EQ(0, UpdateShareDBFromSmbConf());
    const std::map<std::string, std::string> stored = StoredShares();
    // One share in total, and that one is music: the long name was not stored in a shortened form
    // either.
    EXPECT_EQ(1u, stored.size());
    EXPECT_EQ(1u, stored.count("music"));
    EXPECT_TRUE(app.Logged("Failed to parse section name["));
}

// ---- recycle bins ---------------------------------------------------------

class RecycleStepTest : public ShareStepTest {
protected:
    // The base setup has to run first, since it creates the folders and the mount of /volume1 that
    // storing these shares relies on. One share starts with its recycle bin on and one with it
    // off, so a test can see a switch being set as well as one being kept.
    void SetUp() override
    {
        ShareStepTest::SetUp();
        Appliance::MakeDirs("/volume1/photo");
        Appliance::MakeDirs("/volume1/data");
        Appliance::WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n");
        StoreShares({{.name = "photo", .path = "/volume1/photo", .status = VEXA_SHARE_STATUS_RECYCLE},
                     {.name = "data", .path = "/volume1/data"}});
    }
};

TEST_F(RecycleStepTest, TheGlobalSwitchOffOrAbsentIsDroppedAlone)
{
    struct Case {
        const char *name;
        const char *info;
    } cases[] = {
        {.name = "switched off", .info = "cifs_recycle_bin_enabled=\"no\"\nother=\"1\"\n"},
        {.name = "absent", .info = "other=\"1\"\n"},
    };
    // The second run of the first case finds the file the second case starts with, so both must
    // end in the same bytes. The share without a recycle bin keeps status 0 throughout.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kVexaInfo, c.info);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateRecycleBinConf());
            EXPECT_EQ("other=\"1\"\n", Appliance::ReadFile(kVexaInfo));
            EXPECT_EQ(0, StoredStatus("data"));
        }
    }
}

TEST_F(RecycleStepTest, TheGlobalSwitchOnBecomesEveryShareSwitch)
{
    // The value is in capitals on purpose: the step has to accept it regardless of case.
    Appliance::WriteFile(kVexaInfo, "cifs_recycle_bin_enabled=\"YES\"\n");
    ASSERT_EQ(0, UpdateRecycleBinConf()) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ(VEXA_SHARE_STATUS_RECYCLE, StoredStatus("data"));
    // This share had the bit already and must come out with the same status, not toggled or given
    // further bits.
    EXPECT_EQ(VEXA_SHARE_STATUS_RECYCLE, StoredStatus("photo"));
    char value[16];
    // The switch has to reach smb.conf too, not just the database.
    EXPECT_EQ(0, VLIBCFileGetSectionValue(kSmbConf, "data", "enable recycle bin", value, sizeof(value)));
    EXPECT_STREQ("yes", value);
    // The switch for the home shares is a key of its own in this file, written before the global
    // one is gone.
    EXPECT_EQ(1, VLIBCFileCheckKeyValue(kVexaInfo, "enable_homeshare_recyclebin", "yes", 0));
    // No buffer is passed because only the key's presence matters; 0 is the result for a key that
    // is not there.
    EXPECT_EQ(0, VLIBCFileGetKeyValue(kVexaInfo, "cifs_recycle_bin_enabled", nullptr, 0, 0));

    const FileState info = State(kVexaInfo);
    const FileState smb = State(kSmbConf);
    ASSERT_EQ(0, UpdateRecycleBinConf());
    // With the global key gone the second run has nothing to do, and neither file may be written
    // again.
    EXPECT_EQ(info, State(kVexaInfo));
    EXPECT_EQ(smb, State(kSmbConf));
}

TEST_F(RecycleStepTest, AShareThatCannotBeSwitchedKeepsTheSwitchForTheNextRun)
{
    // A share on a volume that is not mounted cannot be stored again.
    StoreShares({{.name = "away", .path = "/volume2/away"}});
    Appliance::WriteFile(kVexaInfo, "cifs_recycle_bin_enabled=\"yes\"\n");
    for (int run = 0; run < 2; ++run) {
        // Without this the message of the first run would satisfy the check in the second.
        app.ClearLog();
        EXPECT_EQ(-1, UpdateRecycleBinConf());
        EXPECT_TRUE(app.Logged("Upgrade recycle bin conf failed. [0x"));
        // The switch is the step's only sign that work is left, so dropping it after a partial
        // walk would leave this share without its recycle bin for good.
        EXPECT_EQ(1, VLIBCFileCheckKeyValue(kVexaInfo, "cifs_recycle_bin_enabled", "yes", 0));
        EXPECT_EQ(0, StoredStatus("away"));
    }
    // Mounted at last, the run finishes the walk and drops the switch.
    app.SetProcFile("/proc/mounts", "/dev/vg1000/lv /volume1 ext4 rw 0 0\n/dev/vg1001/lv /volume2 ext4 rw 0 0\n");
    // The share needs both the mount entry and its folder before it can be stored.
    Appliance::MakeDirs("/volume2/away");
    ASSERT_EQ(0, UpdateRecycleBinConf()) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ(VEXA_SHARE_STATUS_RECYCLE, StoredStatus("away"));
    EXPECT_EQ(0, VLIBCFileGetKeyValue(kVexaInfo, "cifs_recycle_bin_enabled", nullptr, 0, 0));
}

TEST_F(RecycleStepTest, WithoutAShareDatabaseTheStepFailsAndChangesNothing)
{
    struct Case {
        const char *name;
        const char *db; // nullptr: no database at all
    } cases[] = {
        {.name = "no database", .db = nullptr},
        {.name = "a text file in its place", .db = "[photo]\npath=/volume1/photo\n"},
    };
    const std::string info = "cifs_recycle_bin_enabled=\"yes\"\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has stored a database already, and both cases need it gone.
        unlink(kShareDb);
        if (c.db) {
            Appliance::WriteFile(kShareDb, c.db);
        }
        Appliance::WriteFile(kVexaInfo, info);
        const FileState db = State(kShareDb);
        const FileState smb = State(kSmbConf);
        app.ClearLog();
        EXPECT_EQ(-1, UpdateRecycleBinConf());
        EXPECT_TRUE(app.Logged("Upgrade recycle bin conf failed. [0x"));
        // The key stays, so a later run with a readable database can still carry the switch over.
        EXPECT_EQ(info, Appliance::ReadFile(kVexaInfo));
        EXPECT_EQ(db, State(kShareDb));
        EXPECT_EQ(smb, State(kSmbConf));
        std::vector<std::string> names = DirEntries("/usr/vexa/etc");
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"private", "smb.conf"};
        if (c.db) {
            expected.push_back("vexashare.db");
        }
        // The step must not create a database where there was none, nor leave temporary files.
        EXPECT_EQ(expected, names);
    }
}

// ---- the Samba password file ----------------------------------------------

TEST_F(ShareStepTest, SystemAccountsLeaveTheSambaPasswordFile)
{
    // The number between the first two colons decides. In the lines below 0, 2 and 1023 go, while
    // 1024 and 2048 stay. A field that is signed, not a number, too large or without its second
    // colon keeps the line, and so does a comment, even an indented one.
    constexpr char kPasswd[] = "/usr/vexa/etc/private/smbpasswd";
    // Each line of an older file and whether it stays.
    struct Line {
        const char *text;
        bool stays;
    } lines[] = {
        {.text = "# Samba password file\n", .stays = true},
        {.text = "\n", .stays = true},
        {.text = "root:0:AAAA:BBBB:[U          ]:LCT-00000000:\n", .stays = false},
        {.text = "admin:1024:CCCC:DDDD:[U          ]:LCT-00000000:\n", .stays = true},
        {.text = "guest:1023:EEEE:FFFF:[U          ]:LCT-00000000:\n", .stays = false},
        {.text = " \tdaemon:2:x:y:\n", .stays = false},
        {.text = "odd:abc:x:y:\n", .stays = true},
        {.text = "signed:-5:x:y:\n", .stays = true},
        {.text = "huge:99999999999999999999999:x:y:\n", .stays = true},
        {.text = "nocolon\n", .stays = true},
        {.text = "trailing:12\n", .stays = true},
        {.text = "   # 5:5: an indented comment\n", .stays = true},
        {.text = "\r\n", .stays = true},
        {.text = "alice:2048:GGGG:HHHH:[U          ]:LCT-00000000:", .stays = true},
    };
    std::string before;
    std::string after;
    // The expected text is made of the same pieces in the same order, so the kept lines must be
    // unchanged to the byte. The last line has no line break and must not gain one.
    for (const Line &l : lines) {
        before += l.text;
        after += l.stays ? l.text : "";
    }
    // A mode of 0640 makes it visible whether a rewritten file takes over the old permissions.
    Appliance::WriteFile(kPasswd, before, 0640);
    ASSERT_EQ(0, UpdateSmbPasswdSystemUsers());
    const FileState converted = State(kPasswd);
    EXPECT_EQ(after, converted.bytes);
    EXPECT_EQ(0640u, converted.mode);

    // Nothing left to drop: the file is not even rewritten.
    ASSERT_EQ(0, UpdateSmbPasswdSystemUsers());
    EXPECT_EQ(converted, State(kPasswd));
    // The password file is alone in its folder, so the rewrite left no temporary file or backup
    // there.
    EXPECT_EQ(1u, DirEntries("/usr/vexa/etc/private").size());

    // Without the file nothing is left to drop either.
    unlink(kPasswd);
    EXPECT_EQ(0, UpdateSmbPasswdSystemUsers());
    EXPECT_FALSE(Appliance::Exists(kPasswd));
}

// ---- NFS version 4 --------------------------------------------------------

TEST_F(ShareStepTest, NfsVersionFourIsSwitchedOnWhereNfsWasSetUp)
{
    constexpr char kNfs[] = "/etc/nfs/vexa_nfs_conf";
    struct Case {
        const char *name;
        const char *before; // nullptr: no file
        const char *after;
    } cases[] = {
        {.name = "no NFS settings", .before = nullptr, .after = "<absent>"},
        {.name = "key absent", .before = "nfs_enable=yes\n", .after = "nfs_enable=yes\nnfsv4_enable=yes\n"},
        {.name = "switched off", .before = "nfsv4_enable=no\n", .after = "nfsv4_enable=no\n"},
        {.name = "a longer value", .before = "nfsv4_enable=never\n", .after = "nfsv4_enable=never\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file; in the first case there is none and the failure does
        // not matter.
        unlink(kNfs);
        if (c.before) {
            Appliance::MakeDirs("/etc/nfs");
            Appliance::WriteFile(kNfs, c.before);
        }
        // The second run shows that the key is not appended twice. A key that is present keeps its
        // value, be it "no" or "never", and a missing file stays missing.
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(0, UpdateNfsV4Enable());
            EXPECT_EQ(c.after, State(kNfs).bytes);
        }
    }
}

// ---- share-archive markers ------------------------------------------------

// The archive database of a folder with the archived paths as its rows.
void WriteArchiveDb(const std::string &folder, const std::vector<const char *> &rows)
{
    // Creating the inner folder creates the archive folder too, which the next line needs.
    Appliance::MakeDirs(folder + "/@app");
    // The file is empty because its presence alone makes the folder count as a backup.
    Appliance::WriteFile(folder + "/vexabkpinfo.db", "");
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((folder + "/@app/_Vexa_NetShareArchive.db").c_str(), &db));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db, "create table share_archive_tb (path text, task int);", nullptr, nullptr, nullptr));
    for (const char *row : rows) {
        // %Q quotes the path and doubles quotes inside it. A null pointer becomes an unquoted
        // NULL, which gives the test its row without a path.
        char *sql = sqlite3_mprintf("insert into share_archive_tb values (%Q, 1);", row);
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
        // Text from sqlite3_mprintf comes from SQLite's allocator and has to go back through
        // sqlite3_free.
        sqlite3_free(sql);
    }
    sqlite3_close(db);
}

TEST_F(ShareStepTest, ArchivedFoldersGetAMarkerInsideTheShareOnly)
{
    // A row names the original place, and the marker goes to its copy in the archive:
    // /volume1/music/live becomes /volume1/backup/task/music/live.
    Appliance::MakeDirs("/volume1/backup/task/music/live");
    Appliance::MakeDirs("/volume1/backup/task/photo/2014/may");
    Appliance::MakeDirs("/volume1/backup/task/music/dir");
    Appliance::MakeDirs("/volume1/elsewhere");
    // A link planted in the share leads out of it.
    ASSERT_EQ(0, symlink("/volume1/elsewhere", "/volume1/backup/task/music/link"));
    // Here the marker's own name is the link, whereas the line above links the folder that would
    // hold it. Following either would write into /volume1/elsewhere.
    ASSERT_EQ(0, symlink("/volume1/elsewhere", "/volume1/backup/task/music/dir/.MetaUpdate"));
    WriteArchiveDb("/volume1/backup/task", {"/volume1/music", "/volume1/music/live", "/volume1/photo/2014/may",
                                            "/volume1/music/../../elsewhere", "/volume1/music/link",
                                            "/volume1/music/dir", "/volume1/music/missing", nullptr});
    // A folder without the backup marker is no archive.
    WriteArchiveDb("/volume1/backup/plain", {"/volume1/music/live"});
    unlink("/volume1/backup/plain/vexabkpinfo.db");
    // The folder exists, so a marker missing from it is due to the missing backup file and not to
    // a missing target.
    Appliance::MakeDirs("/volume1/backup/plain/music/live");
    StoreShares({{.name = "backup", .path = "/volume1/backup"}});

    // With no mask the mode seen below is the one the step asked for. Under a mask of 022 a file
    // created with 0666 would also show 0644.
    const mode_t oldMask = umask(0);
    // Rows that cannot be marked are logged and do not fail the step.
    ASSERT_EQ(0, UpdateShareArchiveMeta());
    umask(oldMask);
    const std::vector<std::string> markers = {"/volume1/backup/task/music/live/.MetaUpdate",
                                              "/volume1/backup/task/photo/2014/may/.MetaUpdate"};
    for (const std::string &marker : markers) {
        EXPECT_EQ(0644u, State(marker.c_str()).mode) << marker;
    }
    EXPECT_FALSE(Appliance::Exists("/volume1/backup/task/.MetaUpdate"));
    EXPECT_FALSE(Appliance::Exists("/volume1/backup/plain/music/live/.MetaUpdate"));
    // An empty folder shows that neither the links nor the path with ".." led a marker out of the
    // share.
    EXPECT_TRUE(DirEntries("/volume1/elsewhere").empty());
    EXPECT_TRUE(app.Logged("is not inside the share"));
    // The number at the end is the errno. On Linux 20 is ENOTDIR for the linked folder, 17 is
    // EEXIST for the marker name already taken by a link, and 2 is ENOENT for the missing folder.
    EXPECT_TRUE(app.Logged("Fail to invoke VLIBCFileTouch() (/volume1/backup/task/music/link/.MetaUpdate) (20)"));
    EXPECT_TRUE(app.Logged("Fail to invoke VLIBCFileTouch() (/volume1/backup/task/music/dir/.MetaUpdate) (17)"));
    EXPECT_TRUE(app.Logged("Fail to invoke VLIBCFileTouch() (/volume1/backup/task/music/missing/.MetaUpdate) (2)"));
    EXPECT_TRUE(app.Logged("Invalid parameter"));
    EXPECT_TRUE(app.Logged("Fail to mark folder base backup"));

    const FileState first = State(markers[0].c_str());
    ASSERT_EQ(0, UpdateShareArchiveMeta());
    // A marker that is already there is kept as the same file, not created anew.
    EXPECT_EQ(first, State(markers[0].c_str()));
    EXPECT_TRUE(DirEntries("/volume1/elsewhere").empty());
}

TEST_F(ShareStepTest, EachShareOfTheScannedKindsIsScannedInItsOwnFolder)
{
    struct Case {
        const char *name;
        std::string path;
        int status;
        bool marked; // the archive in its folder gets its marker
    } cases[] = {
        {.name = "backup", .path = "/volume1/backup", .status = 0, .marked = true},
        {.name = "Mixed", .path = "/volume1/Mixed", .status = 0, .marked = true},
        // Locked encrypted shares cannot be read and are not scanned; the
        // shares after one in the listing keep their own folders.
        {.name = "attic",
         .path = "/volume1/attic",
         .status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED,
         .marked = false},
        // A folder longer than the lookup's buffer names no folder to scan.
        {.name = "deep", .path = "/volume1/deep/" + std::string(1020, 'd'), .status = 0, .marked = false},
    };
    std::vector<sharetest::Rec> recs;
    for (const Case &c : cases) {
        // The deep path has 14 + 1020 = 1034 characters, so no folder is made for it. The locked
        // share does get a full archive, so that its status alone explains the missing marker.
        if (c.path.size() < 1024) {
            Appliance::MakeDirs(c.path + "/task/music/live");
            WriteArchiveDb(c.path + "/task", {"/volume1/music/live"});
        }
        recs.push_back({.name = c.name, .path = c.path, .status = c.status});
    }
    // The shares are stored together, so one scan has to get past the locked and the overlong one
    // and still find the right folders for the others.
    StoreShares(recs);

    ASSERT_EQ(0, UpdateShareArchiveMeta());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.marked, Appliance::Exists(c.path + "/task/music/live/.MetaUpdate"));
    }
    EXPECT_TRUE(app.Logged("Fail to get share path (deep)"));
    // The locked share is left out before its path is looked up, so it must not show up as a
    // failed lookup like the deep one.
    EXPECT_FALSE(app.Logged("Fail to get share path (attic)"));
}

TEST_F(ShareStepTest, AnArchiveDatabaseThatCannotBeReadIsLoggedAndPassedOver)
{
    Appliance::MakeDirs("/volume1/backup/task/@app");
    // With this file in place the folder counts as a backup, so the scan gets as far as opening
    // the broken database.
    Appliance::WriteFile("/volume1/backup/task/vexabkpinfo.db", "");
    Appliance::WriteFile("/volume1/backup/task/@app/_Vexa_NetShareArchive.db", "not a database at all, long enough");
    // The second share has no folder at all, so the two shares fail at different points: one at
    // the query, the other on opening its folder.
    StoreShares({{.name = "backup", .path = "/volume1/backup"}, {.name = "gone", .path = "/volume1/gone"}});
    // Neither failure makes the step fail; the log is the only place where they show.
    ASSERT_EQ(0, UpdateShareArchiveMeta());
    EXPECT_TRUE(app.Logged("Fail to query archive database"));
    EXPECT_TRUE(app.Logged("Fail to check folder base backup"));
    EXPECT_TRUE(app.Logged("Fail to open folder (/volume1/gone)"));
}

} // namespace
