// What the run of the system-account script leaves in the passwd, shadow
// and group files: the account's lines first, the accounts and groups in
// their way dropped or given the spare name, the files replaced with their
// owner and mode kept; run again, nothing changes.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "migration/account/account_int.h"
#include "vexa/migration.h"

namespace {

using migration::internal::RunAccountScript;
using vexasim::Appliance;

constexpr const char *kFiles[] = {"/etc/passwd", "/etc/shadow", "/etc/group"};

struct Accounts {
    std::string passwd, shadow, group;
    bool operator==(const Accounts &) const = default;
};

void PrintTo(const Accounts &a, std::ostream *os)
{
    *os << "\n--- passwd:\n" << a.passwd << "--- shadow:\n" << a.shadow << "--- group:\n" << a.group;
}

class AccountLinesTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/sbin");
        app.InstallFake("/usr/vexa/sbin/vexauser");
        app.InstallFake("/usr/vexa/sbin/vexagroup");
    }

    static void Write(const Accounts &a)
    {
        for (const char *f : kFiles) {
            for (const char *suffix : {"", ".bak", ".mod"}) {
                unlink((std::string(f) + suffix).c_str());
            }
        }
        Appliance::WriteFile("/etc/passwd", a.passwd, 0644);
        Appliance::WriteFile("/etc/shadow", a.shadow, 0640);
        ASSERT_EQ(0, chown("/etc/shadow", 0, 42));
        Appliance::WriteFile("/etc/group", a.group, 0604);
        ASSERT_EQ(0, chown("/etc/group", 7, 8));
    }

    // The three files, the spare name (the account's name and eight random
    // letters) written as "<spare>".
    static Accounts Read(const std::string &name)
    {
        const std::regex spare("(^|\n)" + name + "[A-Za-z]{8}(:|\n|$)");
        const auto read = [&spare](const char *path) {
            return std::regex_replace(Appliance::ReadFile(path), spare, "$1<spare>$2");
        };
        return {read("/etc/passwd"), read("/etc/shadow"), read("/etc/group")};
    }
};

struct Case {
    const char *what;
    Accounts before;
    Accounts after;
    const char *name = "postgres";
    unsigned id = 55;
    const char *home = "/var/services/pgsql";
    const char *shell = "/bin/sh";
};

// Files of many lines whose lines that change lie far from their starts,
// a group line of some thirty thousand bytes, the last passwd line without
// a line break; before and after the script for the database account.
Case ManyLines()
{
    Case c{.what = "large files, long lines", .before = {}, .after = {}};
    std::string members;
    std::string passwdAfter, shadowAfter;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = "u" + std::to_string(i);
        const std::string line = n + ":x:" + std::to_string(2000 + i) + ":100::/home/" + n + ":/bin/sh\n";
        const std::string secret = n + ":$1$salt$hash" + std::to_string(i) + ":16000:0:99999:7:::\n";
        c.before.passwd += line;
        passwdAfter += line;
        c.before.shadow += secret;
        shadowAfter += secret;
        members += (i ? "," : "") + n;
        if (i == 1500) {
            c.before.passwd += "db:x:55:1::/:/bin/sh\nPostGres:x:600:100::/home/p:/bin/sh\n";
            passwdAfter += "<spare>:x:600:100::/home/p:/bin/sh\n";
            c.before.shadow += "POSTGRES:$1$a$b:16000:0:99999:7:::\ndb:!:16000:0:99999:7:::\n";
            shadowAfter += "<spare>:$1$a$b:16000:0:99999:7:::\n";
            members += ",db";
        }
    }
    c.before.passwd += "last:x:77:100::/:/bin/sh";
    passwdAfter += "last:x:77:100::/:/bin/sh\n";
    std::string groupsBefore, groupsAfter;
    for (int i = 0; i < 5; ++i) {
        const std::string head = "users" + std::to_string(i) + ":x:" + std::to_string(100 + i) + ":";
        groupsBefore += head + members + "\n";
        groupsAfter += head + std::regex_replace(members, std::regex(",db,"), ",") + "\n";
    }
    c.before.group = groupsBefore + "old:x:55:\npostgres:x:abc:\n";
    c.after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\n" + passwdAfter,
               "postgres:*:10933:0:99999:7:::\n" + shadowAfter, "postgres:x:55:\n" + groupsAfter + "<spare>:x:abc:\n"};
    return c;
}

const Case kCases[] = {
    ManyLines(),
    {.what = "no line of the account; last lines without a line break",
     .before = {"root:x:0:0::/root:/bin/sh\nadmin:x:1024:100::/home/admin:/bin/sh",
                "root:*:10933:0:99999:7:::\nadmin:$1$x$y:16000:0:99999:7:::", "root:x:0:\nusers:x:100:admin"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\nroot:x:0:0::/root:/bin/sh\n"
               "admin:x:1024:100::/home/admin:/bin/sh\n",
               "postgres:*:10933:0:99999:7:::\nroot:*:10933:0:99999:7:::\nadmin:$1$x$y:16000:0:99999:7:::\n",
               "postgres:x:55:\nroot:x:0:\nusers:x:100:admin\n"}},
    {.what = "only a third field that is the id whole takes the place; the accounts that go take their shadow lines",
     .before = {"a::55:1::/:/bin/sh\nb:xx:55:1::/:/bin/sh\nc:x:555:1::/:/bin/sh\nd:x:5:1::/:/bin/sh\ne:x:55\n"
                "f:x:155:1::/:/bin/sh\ng:55:1:1::/:/bin/sh\nh:x::55::/:/bin/sh\n",
                "a:*:1:::::\nc:*:1:::::\ne:!:1:::::\n", "a:x:55\nb::55:\nc:x:550:\nd:x:5:\n"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\nc:x:555:1::/:/bin/sh\nd:x:5:1::/:/bin/sh\n"
               "f:x:155:1::/:/bin/sh\ng:55:1:1::/:/bin/sh\nh:x::55::/:/bin/sh\n",
               "postgres:*:10933:0:99999:7:::\nc:*:1:::::\n", "postgres:x:55:\nc:x:550:\nd:x:5:\n"}},
    {.what = "an account of the id goes from the member lists; empty lines stay",
     .before = {"root:x:0:0::/root:/bin/sh\n\ndb:x:55:55::/db:/bin/sh\n", "db:!:16000:0:99999:7:::\n\n",
                "db:x:55:\nusers:x:100:db\nstaff:x:101:root,db,admin\nadm:x:102:dbx,root\n"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\nroot:x:0:0::/root:/bin/sh\n\n",
               "postgres:*:10933:0:99999:7:::\n\n",
               "postgres:x:55:\nusers:x:100:\nstaff:x:101:root,admin\nadm:x:102:dbx,root\n"}},
    {.what = "a name of the id that another line still holds keeps its shadow line and memberships",
     .before = {"db:x:55:1::/:/bin/sh\ndb:x:900:1::/:/bin/sh\n", "db:!:1:::::\n", "users:x:100:db\n"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\ndb:x:900:1::/:/bin/sh\n",
               "postgres:*:10933:0:99999:7:::\ndb:!:1:::::\n", "postgres:x:55:\nusers:x:100:db\n"}},
    {.what = "the name in another case, ids below the tools' range: the first such line renamed in place",
     .before = {"Postgres:x:500:100::/home/p:/bin/sh\npostgres:x:501:100::/:/bin/sh\n",
                "POSTGRES:$1$a$b:16000:0:99999:7:::\npostgres:$1$c$d:16000:0:99999:7:::\n",
                "PostGres:x:600:\npostgres:x:601:x\n"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\n<spare>:x:500:100::/home/p:/bin/sh\n"
               "postgres:x:501:100::/:/bin/sh\n",
               "postgres:*:10933:0:99999:7:::\n<spare>:$1$a$b:16000:0:99999:7:::\npostgres:$1$c$d:16000:0:99999:7:::\n",
               "postgres:x:55:\n<spare>:x:600:\npostgres:x:601:x\n"}},
    {.what = "the account's own line with a wrong shell is put right; its shadow line and groups stay",
     .before = {"postgres:x:55:55::/var/services/pgsql:/bin/bash\n", "postgres:*:10933:0:99999:7:::\n",
                "postgres:x:55:\nusers:x:100:postgres\n"},
     .after = {"postgres:x:55:55::/var/services/pgsql:/bin/sh\n", "postgres:*:10933:0:99999:7:::\n",
               "postgres:x:55:\nusers:x:100:postgres\n"}},
    {.what = "the web account over the old nobody account and group",
     .before = {"nobody:x:1023:1023::/:/bin/false\nweb:x:1025:1023::/:/bin/false\n", "nobody:*:1:::::\n",
                "nobody:x:1023:\nhttp:x:77:\nusers:x:100:web,nobody\n"},
     .after = {"http:x:1023:1023::/var/services/web:/bin/false\nweb:x:1025:1023::/:/bin/false\n",
               "http:*:10933:0:99999:7:::\n", "http:x:1023:\n<spare>:x:77:\nusers:x:100:web\n"},
     .name = "http",
     .id = 1023,
     .home = "/var/services/web",
     .shell = "/bin/false"},
};

TEST_F(AccountLinesTest, TheAccountsLinesComeFirstAndWhatStoodInTheirWayGoesOrGetsTheSpareName)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        ASSERT_EQ(0, RunAccountScript(c.name, c.id, c.home, c.shell));
        EXPECT_EQ(c.after, Read(c.name));
        // The backups hold the files as they were, with their owner and mode.
        EXPECT_EQ(c.before.passwd, Appliance::ReadFile("/etc/passwd.bak"));
        EXPECT_EQ(c.before.shadow, Appliance::ReadFile("/etc/shadow.bak"));
        for (const char *f : {"/etc/shadow", "/etc/shadow.bak"}) {
            struct stat st = {};
            ASSERT_EQ(0, stat(f, &st)) << f;
            EXPECT_EQ(0100640u, st.st_mode) << f;
            EXPECT_EQ(42u, st.st_gid) << f;
        }
        struct stat before[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, stat(kFiles[i], &before[i]));
            EXPECT_FALSE(Appliance::Exists(std::string(kFiles[i]) + ".mod"));
        }
        EXPECT_TRUE(app.Calls("/usr/vexa/sbin/vexauser").empty());
        EXPECT_TRUE(app.Calls("/usr/vexa/sbin/vexagroup").empty());

        // Run again: nothing changes, not even a file's inode.
        ASSERT_EQ(0, RunAccountScript(c.name, c.id, c.home, c.shell));
        EXPECT_EQ(c.after, Read(c.name));
        for (int i = 0; i < 3; ++i) {
            struct stat after = {};
            ASSERT_EQ(0, stat(kFiles[i], &after));
            EXPECT_EQ(before[i].st_ino, after.st_ino) << kFiles[i];
        }
    }
}

// A shadow line goes with the account it belongs to: it takes the spare
// name only with the passwd line of its name that took it; the account's
// own old line (its passwd line already right, or dropped for its id and
// put back) makes way for the locked line; the line of an account of the
// name in another case that keeps its passwd line stays. The files name the
// same accounts, as the account checkers read them, and a second run
// changes nothing.
TEST_F(AccountLinesTest, AShadowLineTakesTheSpareNameOnlyWithItsAccount)
{
    const std::string account = "mysql:x:66:66::/var/services/mysql:/bin/false\n";
    const std::string locked = "mysql:*:10933:0:99999:7:::\n";
    const std::string root = "root:x:0:0::/root:/bin/sh\n";
    const std::string rootShadow = "root:*:10933:0:99999:7:::\n";
    const std::string groups = "root:x:0:\nusers:x:100:\n";
    const struct {
        const char *what;
        Accounts before, after;
    } cases[] = {
        {.what = "the account right in passwd, with a password of its own",
         .before = {account + root, "mysql:$6$s$h:17000:0:99999:7:::\n" + rootShadow, "mysql:x:66:\n" + groups},
         .after = {account + root, locked + rootShadow, "mysql:x:66:\n" + groups}},
        {.what = "the account right in passwd with a comment, and a password of its own",
         .before = {"mysql:x:66:66:database:/var/services/mysql:/bin/false\n", "mysql:$6$s$h:17000:0:99999:7:::\n",
                    "mysql:x:66:\n"},
         .after = {"mysql:x:66:66:database:/var/services/mysql:/bin/false\n", locked, "mysql:x:66:\n"}},
        {.what = "the account's old line dropped for its id",
         .before = {root + "mysql:x:66:100::/home/m:/bin/sh\n", rootShadow + "mysql:$6$s$h:17000:0:99999:7:::\n",
                    groups},
         .after = {account + root, locked + rootShadow, "mysql:x:66:\n" + groups}},
        {.what = "another account of the name takes the spare name with its shadow line",
         .before = {root + "mysql:x:500:100::/home/m:/bin/sh\n", rootShadow + "mysql:$6$s$h:17000:0:99999:7:::\n",
                    groups},
         .after = {account + root + "<spare>:x:500:100::/home/m:/bin/sh\n",
                   locked + rootShadow + "<spare>:$6$s$h:17000:0:99999:7:::\n", "mysql:x:66:\n" + groups}},
        {.what = "an account of the name in another case keeps its line",
         .before = {account + root + "MySQL:x:501:100::/home/m:/bin/sh\n",
                    rootShadow + "MySQL:$6$s$h:17000:0:99999:7:::\n", "mysql:x:66:\n" + groups},
         .after = {account + root + "MySQL:x:501:100::/home/m:/bin/sh\n",
                   locked + rootShadow + "MySQL:$6$s$h:17000:0:99999:7:::\n", "mysql:x:66:\n" + groups}},
    };
    for (const char *home : {"/root", "/home/m", "/var/services/mysql"}) {
        Appliance::MakeDirs(home);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        ASSERT_EQ(0, UpdateMysqlUser());
        EXPECT_EQ(c.after, Read("mysql"));
        const vexasim::RunResult pwck = app.Run({"/usr/sbin/pwck", "-r", kFiles[0], kFiles[1]});
        EXPECT_EQ(0, pwck.status) << pwck.out << pwck.err;
        const vexasim::RunResult grpck = app.Run({"/usr/sbin/grpck", "-r", kFiles[2]});
        EXPECT_EQ(0, grpck.status) << grpck.out << grpck.err;

        const Accounts once = {Appliance::ReadFile(kFiles[0]), Appliance::ReadFile(kFiles[1]),
                               Appliance::ReadFile(kFiles[2])};
        ASSERT_EQ(0, UpdateMysqlUser());
        EXPECT_EQ(once, (Accounts{Appliance::ReadFile(kFiles[0]), Appliance::ReadFile(kFiles[1]),
                                  Appliance::ReadFile(kFiles[2])}));
    }
}

// A tool that fails to rename the account in the way stops the script
// there: the lines of the id are gone, with their shadow lines, and
// nothing more is changed. The step goes on, as the script's exit status is
// not judged.
TEST_F(AccountLinesTest, AFailingToolStopsTheScriptAndTheStepGoesOn)
{
    vexasim::FakeSpec failing;
    failing.responses = {vexasim::FakeResponse{.status = 3, .out = "", .err = ""}};
    app.InstallFake("/usr/vexa/sbin/vexauser", failing);
    Write({"postgres:x:2000:100::/:/bin/sh\nold:x:55:1::/:/bin/sh\n", "old:*:1:::::\n", "old:x:55:\n"});
    EXPECT_EQ(0, UpdatePostgresUser());
    EXPECT_EQ(1u, app.Calls("/usr/vexa/sbin/vexauser").size());
    EXPECT_EQ((Accounts{"postgres:x:2000:100::/:/bin/sh\n", "", "old:x:55:\n"}), Read("postgres"));
}

TEST_F(AccountLinesTest, StaleLeftoversOfTheScriptGoAndOldBackupsAreReplaced)
{
    Write({"root:x:0:0::/root:/bin/sh\n", "root:*:1:::::\n", "root:x:0:\n"});
    for (const char *f : kFiles) {
        Appliance::WriteFile(std::string(f) + ".mod", "half-written\n", 0600);
        Appliance::WriteFile(std::string(f) + ".bak", "older backup\n", 0666);
    }
    ASSERT_EQ(0, UpdateMysqlUser());
    for (const char *f : kFiles) {
        EXPECT_FALSE(Appliance::Exists(std::string(f) + ".mod")) << f;
    }
    EXPECT_EQ("root:x:0:0::/root:/bin/sh\n", Appliance::ReadFile("/etc/passwd.bak"));
    struct stat st;
    ASSERT_EQ(0, stat("/etc/shadow.bak", &st));
    EXPECT_EQ(0100640u, st.st_mode);
    EXPECT_EQ(42u, st.st_gid);
    EXPECT_EQ("mysql:*:10933:0:99999:7:::\nroot:*:1:::::\n", Appliance::ReadFile("/etc/shadow"));
}

// Where the account files cannot be written (a read-only file system, or
// too little room for a new passwd file or even for its backup) every file
// and backup is left whole, no half-written file is left, and the step goes
// on as with a script that stopped.
TEST_F(AccountLinesTest, AFailedWriteLeavesEachFileWhole)
{
    const Accounts a = {"root:x:0:0::/root:/bin/sh\n", "root:*:1:::::\n", "root:x:0:\n"};
    // /etc on a file system of its own, with the files the programs need.
    const std::string saved = "/.vexasim/etc-before";
    Appliance::MakeDirs(saved);
    ASSERT_EQ(0, app.Run({"/bin/cp", "-a", "/etc/.", saved}).status);
    const auto mountEtc = [this, &saved](const char *options) {
        ASSERT_EQ(0, mount("tmpfs", "/etc", "tmpfs", 0, options));
        ASSERT_EQ(0, app.Run({"/bin/cp", "-a", saved + "/.", "/etc"}).status);
    };
    mountEtc("size=1m");
    Write(a);
    ASSERT_EQ(0, mount(nullptr, "/etc", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
    EXPECT_EQ(0, UpdateMysqlUser());
    EXPECT_EQ(a, Read("mysql"));
    EXPECT_FALSE(Appliance::Exists("/etc/passwd.bak"));
    ASSERT_EQ(0, umount("/etc"));

    const long page = sysconf(_SC_PAGESIZE);
    Accounts large = a;
    while (large.passwd.size() < static_cast<size_t>(4 * page)) {
        large.passwd += "user" + std::to_string(large.passwd.size()) + ":x:2000:100::/:/bin/sh\n";
    }
    large.passwd.resize(static_cast<size_t>(4 * page) - 1);
    large.passwd += "\n";
    const struct {
        const char *what;
        unsigned long pages; // room left, in pages
        std::string backup;  // passwd.bak afterwards
    } rooms[] = {
        {.what = "room for a backup of passwd, not for a new passwd file", .pages = 4, .backup = large.passwd},
        {.what = "no room for a whole backup: the older one stays", .pages = 2, .backup = "older backup\n"},
    };
    for (const auto &room : rooms) {
        SCOPED_TRACE(room.what);
        mountEtc("size=1m");
        Write(large);
        Appliance::WriteFile("/etc/passwd.bak", "older backup\n");
        struct statvfs fs;
        ASSERT_EQ(0, statvfs("/etc", &fs));
        Appliance::WriteFile("/etc/filler", std::string((fs.f_bavail - room.pages) * fs.f_bsize, 'f'));
        EXPECT_EQ(0, UpdateMysqlUser());
        EXPECT_EQ(large, Read("mysql"));
        EXPECT_EQ(room.backup, Appliance::ReadFile("/etc/passwd.bak"));
        for (const char *f : kFiles) {
            EXPECT_FALSE(Appliance::Exists(std::string(f) + ".mod")) << f;
        }
        ASSERT_EQ(0, umount("/etc"));
    }
}

// A field edit of a file larger than a read of the program at a time: the
// lines it changes anywhere in the file, the last one without a line
// break, and nothing else; the file's owner and mode stay. A file that
// needs no change is not replaced.
TEST_F(AccountLinesTest, FieldEditsOfALargeFileChangeOnlyTheirLines)
{
    std::string before, after;
    for (int i = 0; i < 4000; ++i) {
        const bool moved = i % 700 == 3;
        const std::string head = "u" + std::to_string(i) + ":x:" + std::to_string(2000 + i) + ":";
        before += head + (moved ? "1023" : "100") + "::/home/u:/bin/sh\n";
        after += head + (moved ? "99" : "100") + "::/home/u:/bin/sh\n";
    }
    before += "last:x:1:1023::/:/bin/sh";
    after += "last:x:1:99::/:/bin/sh";
    Appliance::WriteFile("/etc/passwd", before, 0604);
    ASSERT_EQ(0, chown("/etc/passwd", 7, 8));
    const auto moveGroup = [](std::vector<std::string> &fields) {
        if (fields.size() < 4 || fields[3] != "1023") {
            return false;
        }
        fields[3] = "99";
        return true;
    };
    EXPECT_EQ(1, migration::internal::EditAccountFields("/etc/passwd", moveGroup, nullptr, ":1023"));
    EXPECT_EQ(after, Appliance::ReadFile("/etc/passwd"));
    struct stat st;
    ASSERT_EQ(0, stat("/etc/passwd", &st));
    EXPECT_EQ(0100604u, st.st_mode);
    EXPECT_EQ(7u, st.st_uid);
    EXPECT_EQ(8u, st.st_gid);

    EXPECT_EQ(0, migration::internal::EditAccountFields("/etc/passwd", moveGroup, nullptr, ":1023"));
    struct stat again;
    ASSERT_EQ(0, stat("/etc/passwd", &again));
    EXPECT_EQ(st.st_ino, again.st_ino);
    EXPECT_EQ(-1, migration::internal::EditAccountFields("/etc/none", moveGroup));
}

} // namespace
