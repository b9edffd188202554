// The system-account script's work done in the program against the script
// itself: on the same account files both leave the same bytes, backups,
// owners and modes, and start the user and group tools alike; the files
// the program leaves to the script (not plain lines) change nothing.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>

#include "appliance_test.h"
#include "migration/account/account_int.h"
#include "vexa/migration.h"
#include "vexa/migration_step.h"

namespace {

using migration::internal::AccountLines;
using migration::internal::EnsureAccountLines;
using vexasim::Appliance;

constexpr const char *kFiles[] = {"/etc/passwd", "/etc/shadow", "/etc/group"};

struct Accounts {
    std::string passwd, shadow, group;
};

// What a file left: content (the spare name the random letters make
// written as "<spare>"), mode, owner, and for a backup its times.
struct Picture {
    std::string text;
    mode_t mode;
    uid_t uid;
    gid_t gid;
    long mtime;
    bool operator==(const Picture &) const = default;
};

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
        // Old times, so that a backup that keeps them shows it.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const char *f : kFiles) {
            ASSERT_EQ(0, utimensat(AT_FDCWD, f, old, 0));
        }
    }

    static std::map<std::string, Picture> Snapshot(const std::string &name)
    {
        std::map<std::string, Picture> files;
        const std::regex spare("(^|\n)" + name + "[A-Za-z]{8}(:|\n|$)");
        for (const char *f : kFiles) {
            for (const std::string suffix : {"", ".bak", ".mod"}) {
                const std::string path = f + suffix;
                struct stat st;
                if (stat(path.c_str(), &st) != 0) {
                    continue;
                }
                files[path] = {std::regex_replace(Appliance::ReadFile(path), spare, "$1<spare>$2"), st.st_mode,
                               st.st_uid, st.st_gid, suffix == ".bak" ? st.st_mtim.tv_sec : 0};
            }
        }
        return files;
    }

    int RunScript(const char *name, unsigned id, const char *home, const char *shell)
    {
        USER_GROUP_SCRIPT script;
        if (WriteUserGroupScript(name, id, id, home, shell, &script) != 0) {
            return -100;
        }
        return app.Run({"/bin/sh", script.file.Path()}).status;
    }
};

struct Case {
    const char *what;
    Accounts accounts;
    const char *name = "postgres";
    unsigned id = 55;
    const char *home = "/var/services/pgsql";
    const char *shell = "/bin/sh";
    int toolStatus = 0; // what the user and group tools answer
    AccountLines result = AccountLines::InPlace;
    size_t toolStarts = 0; // how often the script starts a tool
};

// Files larger than a read of the program at a time, whose lines that
// change lie far from their starts; a group line longer than such a read;
// the last passwd line without a line break.
Accounts ManyLines()
{
    Accounts a;
    std::string members;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = "u" + std::to_string(i);
        a.passwd += n + ":x:" + std::to_string(2000 + i) + ":100::/home/" + n + ":/bin/sh\n";
        a.shadow += n + ":$1$salt$hash" + std::to_string(i) + ":16000:0:99999:7:::\n";
        members += (i ? "," : "") + n;
        if (i == 1500) {
            a.passwd += "db:x:55:1::/:/bin/sh\nPostGres:x:600:100::/home/p:/bin/sh\n";
            a.shadow += "POSTGRES:$1$a$b:16000:0:99999:7:::\n";
        }
    }
    a.passwd += "last:x:77:100::/:/bin/sh";
    for (int i = 0; i < 5; ++i) {
        a.group += "users" + std::to_string(i) + ":x:" + std::to_string(100 + i) + ":" + members + "\n";
    }
    a.group += "old:x:55:\npostgres:x:abc:\n";
    return a;
}

const Case kCases[] = {
    {.what = "large files, long lines", .accounts = ManyLines()},
    {.what = "no line of the account; last lines without a line break",
     .accounts = {"root:x:0:0::/root:/bin/sh\nadmin:x:1024:100::/home/admin:/bin/sh",
                  "root:*:10933:0:99999:7:::\nadmin:$1$x$y:16000:0:99999:7:::", "root:x:0:\nusers:x:100:admin"}},
    {.what = "only a third field that is the id whole takes its place",
     .accounts = {"a::55:1::/:/bin/sh\nb:xx:55:1::/:/bin/sh\nc:x:555:1::/:/bin/sh\nd:x:5:1::/:/bin/sh\ne:x:55\n"
                  "f:x:155:1::/:/bin/sh\ng:55:1:1::/:/bin/sh\nh:x::55::/:/bin/sh\n",
                  "a:*:1:::::\n", "a:x:55\nb::55:\nc:x:550:\nd:x:5:\n"}},
    {.what = "ids taken by other names go, empty and comment lines stay",
     .accounts = {"root:x:0:0::/root:/bin/sh\n\n#old:x:55:1::/:/bin/sh\ndb:x:55:55::/db:/bin/sh\n",
                  "db:!:16000:0:99999:7:::\n", "db:x:55:\nusers:x:100:db\n"}},
    {.what = "the name in another case, ids below the tools' range: renamed in place",
     .accounts = {"Postgres:x:500:100::/home/p:/bin/sh\npostgres:x:501:100::/:/bin/sh\n",
                  "POSTGRES:$1$a$b:16000:0:99999:7:::\npostgres:$1$c$d:16000:0:99999:7:::\n",
                  "PostGres:x:600:\npostgres:x:601:x\n"}},
    {.what = "lines renamed and dropped between lines that stay",
     .accounts = {"a:x:1:1::/:/bin/sh\nPOSTGRES:x:500:1::/:/bin/sh\nb:x:2:2::/:/bin/sh\ndb:x:55:1::/:/bin/sh\n"
                  "c:x:3:3::/:/bin/sh",
                  "a:*:1:::::\nPostgres:$1$a$b:1:::::\nb:*:1:::::\n",
                  "a:x:1:\nold:x:55:\nb:x:2:\npostGRES:x:700:\nc:x:3:\n"}},
    {.what = "a line of the name without a colon, an id that is no number",
     .accounts = {"postgres\nroot:x:0:0::/root:/bin/sh\n", "root:*:1::::::\n", "postgres:x:abc:\n"}},
    {.what = "the passwd line in place with a comment, the shadow and group lines missing",
     .accounts = {"postgres:x:55:55:the db:/var/services/pgsql:/bin/sh\n", "postgres:$1$a$b:1:0:99999:7:::\n",
                  "users:x:100:\n"}},
    {.what = "the passwd line in place but with seven fields and a wrong shell",
     .accounts = {"postgres:x:55:55::/var/services/pgsql:/bin/bash\n", "postgres:*:10933:0:99999:7:::\n",
                  "postgres:x:55:\n"}},
    {.what = "the web account over the group of nobody",
     .accounts = {"nobody:x:1023:1023::/:/bin/false\nweb:x:1025:1023::/:/bin/false\n", "nobody:*:1:::::\n",
                  "nobody:x:1023:\nhttp:x:77:\n"},
     .name = "http",
     .id = 1023,
     .home = "/var/services/web",
     .shell = "/bin/false"},
    // The tools rename accounts above their ranges; the fakes change
    // nothing, so the account of the name is still there after them.
    {.what = "a user above 1023 and a group above 65535 of the name",
     .accounts = {"POSTGRES:x:2000:100::/:/bin/sh\nroot:x:0:0::/root:/bin/sh\n", "POSTGRES:!:1:::::\n",
                  "Postgres:x:70000:\n"},
     .toolStarts = 2},
    {.what = "ids the shell reads for itself",
     .accounts = {"postgres:x:+2000:100::/:/bin/sh\n", "\n", "postgres:x:-5:\n"},
     .toolStarts = 1},
    {.what = "the user tool fails: the script stops there",
     .accounts = {"postgres:x:2000:100::/:/bin/sh\nold:x:55:1::/:/bin/sh\n", "\n", "\n"},
     .toolStatus = 1,
     .result = AccountLines::ToolFailed,
     .toolStarts = 1},
};

// The tools' starts, the spare name written as "<spare>".
std::vector<std::string> ToolCalls(vexasim::Appliance &app, const std::string &name)
{
    std::vector<std::string> calls;
    const std::regex spare(name + "[A-Za-z]{8}$");
    for (const char *tool : {"/usr/vexa/sbin/vexauser", "/usr/vexa/sbin/vexagroup"}) {
        for (const vexasim::FakeCall &call : app.Calls(tool)) {
            std::string text = tool;
            for (const std::string &arg : call.args) {
                text += " " + std::regex_replace(arg, spare, "<spare>");
            }
            calls.push_back(text);
        }
    }
    unlink(vexasim::kCallLog);
    return calls;
}

TEST_F(AccountLinesTest, TheProgramLeavesWhatTheScriptLeaves)
{
    for (const Case &c : kCases) {
        for (const char *tool : {"/usr/vexa/sbin/vexauser", "/usr/vexa/sbin/vexagroup"}) {
            vexasim::FakeSpec spec;
            spec.responses = {vexasim::FakeResponse{.status = c.toolStatus, .out = "", .err = ""}};
            app.InstallFake(tool, spec);
        }
        unlink(vexasim::kCallLog);
        Write(c.accounts);
        ASSERT_EQ(c.result == AccountLines::InPlace ? 0 : 1, RunScript(c.name, c.id, c.home, c.shell)) << c.what;
        const std::map<std::string, Picture> byScript = Snapshot(c.name);
        const std::vector<std::string> scriptCalls = ToolCalls(app, c.name);
        ASSERT_EQ(c.toolStarts, scriptCalls.size()) << c.what;

        Write(c.accounts);
        EXPECT_EQ(c.result,
                  EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", c.name, c.id, c.id, c.home, c.shell))
            << c.what;
        const std::map<std::string, Picture> byProgram = Snapshot(c.name);
        for (const char *f : kFiles) {
            struct stat st, bst;
            if (stat((std::string(f) + ".bak").c_str(), &bst) == 0) {
                ASSERT_EQ(0, stat(f, &st));
                EXPECT_NE(st.st_ino, bst.st_ino) << c.what << ": the backup of " << f << " is the file";
            }
        }
        EXPECT_EQ(scriptCalls, ToolCalls(app, c.name)) << c.what;
        EXPECT_EQ(byScript.size(), byProgram.size()) << c.what;
        for (const auto &[path, picture] : byScript) {
            ASSERT_TRUE(byProgram.count(path)) << c.what << ": " << path;
            const Picture &p = byProgram.at(path);
            EXPECT_EQ(picture.text, p.text) << c.what << ": " << path;
            EXPECT_EQ(picture.mode, p.mode) << c.what << ": " << path;
            EXPECT_EQ(picture.uid, p.uid) << c.what << ": " << path;
            EXPECT_EQ(picture.gid, p.gid) << c.what << ": " << path;
            EXPECT_EQ(picture.mtime, p.mtime) << c.what << ": " << path;
        }

        // Run again, nothing changes, not even a file's inode (where the
        // tools did their work, which the fakes do not).
        if (c.result != AccountLines::InPlace || !scriptCalls.empty()) {
            continue;
        }
        struct stat before[3], after[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, stat(kFiles[i], &before[i]));
        }
        EXPECT_EQ(AccountLines::InPlace,
                  EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", c.name, c.id, c.id, c.home, c.shell));
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, stat(kFiles[i], &after[i]));
            EXPECT_EQ(before[i].st_ino, after[i].st_ino) << c.what << ": " << kFiles[i];
        }
        EXPECT_EQ(byProgram, Snapshot(c.name)) << c.what;
    }
}

TEST_F(AccountLinesTest, StaleLeftoversOfTheScriptGoAndOldBackupsAreReplaced)
{
    Write({"root:x:0:0::/root:/bin/sh\n", "root:*:1:::::\n", "root:x:0:\n"});
    for (const char *f : kFiles) {
        Appliance::WriteFile(std::string(f) + ".mod", "half-written\n", 0600);
        Appliance::WriteFile(std::string(f) + ".bak", "older backup\n", 0666);
    }
    ASSERT_EQ(AccountLines::InPlace,
              EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "mysql", 66, 66, "/m", "/bin/false"));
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

// Files the script's tools might read otherwise than as plain lines are
// the script's: nothing is touched, and the step's run through the script
// still does the work.
TEST_F(AccountLinesTest, FilesThatAreNotPlainLinesAreLeftToTheScript)
{
    Write({std::string("a:x:1:1::/:/bin/sh\n\0\n", 21), "\n", "\n"});
    const std::map<std::string, Picture> before = Snapshot("postgres");
    EXPECT_EQ(AccountLines::Script, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "postgres", 55, 55,
                                                       "/var/services/pgsql", "/bin/sh"));
    EXPECT_EQ(before, Snapshot("postgres"));
    ASSERT_EQ(0, UpdatePostgresUser());
    EXPECT_EQ(0u, Appliance::ReadFile("/etc/shadow").rfind("postgres:*:10933:0:99999:7:::\n", 0));

    // A missing account file, or a folder where a backup goes.
    Write({"\n", "\n", "\n"});
    unlink("/etc/shadow");
    EXPECT_EQ(AccountLines::Script, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "postgres", 55, 55,
                                                       "/var/services/pgsql", "/bin/sh"));
    EXPECT_FALSE(Appliance::Exists("/etc/passwd.bak"));
    Write({"\n", "\n", "\n"});
    Appliance::MakeDirs("/etc/group.bak");
    EXPECT_EQ(AccountLines::Script, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "postgres", 55, 55,
                                                       "/var/services/pgsql", "/bin/sh"));
    EXPECT_EQ("\n", Appliance::ReadFile("/etc/passwd"));
    EXPECT_FALSE(Appliance::Exists("/etc/passwd.bak"));
    rmdir("/etc/group.bak");
}

// A failing tool is told; the step goes on as with the script, whose exit
// status is not judged.
TEST_F(AccountLinesTest, AFailingToolIsToldAndTheStepGoesOn)
{
    vexasim::FakeSpec failing;
    failing.responses = {vexasim::FakeResponse{.status = 3, .out = "", .err = ""}};
    app.InstallFake("/usr/vexa/sbin/vexauser", failing);
    Write({"postgres:x:2000:100::/:/bin/sh\n", "\n", "\n"});
    EXPECT_EQ(0, UpdatePostgresUser());
    EXPECT_TRUE(app.Logged("failed to rename the account in the way of system user postgres"));
    EXPECT_EQ("\n", Appliance::ReadFile("/etc/shadow"));
}

// Files on a read-only file system: the failure is told, every file is
// left whole, and the step goes on as with a script that stopped.
TEST_F(AccountLinesTest, AFailedWriteLeavesEachFileWhole)
{
    Appliance::MakeDirs("/ro");
    ASSERT_EQ(0, mount("tmpfs", "/ro", "tmpfs", 0, nullptr));
    const Accounts a = {"root:x:0:0::/root:/bin/sh\n", "root:*:1:::::\n", "root:x:0:\n"};
    Appliance::WriteFile("/ro/passwd", a.passwd);
    Appliance::WriteFile("/ro/shadow", a.shadow);
    Appliance::WriteFile("/ro/group", a.group);
    ASSERT_EQ(0, mount(nullptr, "/ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
    EXPECT_EQ(AccountLines::Failed,
              EnsureAccountLines("/ro/passwd", "/ro/shadow", "/ro/group", "mysql", 66, 66, "/m", "/bin/false"));
    EXPECT_EQ(a.passwd, Appliance::ReadFile("/ro/passwd"));
    EXPECT_EQ(a.shadow, Appliance::ReadFile("/ro/shadow"));
    EXPECT_EQ(a.group, Appliance::ReadFile("/ro/group"));
    EXPECT_FALSE(Appliance::Exists("/ro/passwd.bak"));
    umount("/ro");
}

// The backups of the files that are replaced start as second names of the
// files; when the work stops before a file is replaced (here: no room for
// the new passwd file, but room for a copy of the old one), each backup is
// left a file of its own, with the file's bytes, mode, owner and times, so
// that no later change of the file in place can reach it.
TEST_F(AccountLinesTest, ABackupIsAFileOfItsOwnAlsoWhenTheWorkStops)
{
    Appliance::MakeDirs("/full");
    ASSERT_EQ(0, mount("tmpfs", "/full", "tmpfs", 0, "size=256k"));
    const long page = sysconf(_SC_PAGESIZE);
    std::string passwd;
    while (passwd.size() < static_cast<size_t>(4 * page)) {
        passwd += "user" + std::to_string(passwd.size()) + ":x:2000:100::/:/bin/sh\n";
    }
    passwd.resize(static_cast<size_t>(4 * page) - 1);
    passwd += "\n";
    Appliance::WriteFile("/full/passwd", passwd, 0640);
    Appliance::WriteFile("/full/shadow", "", 0600);
    Appliance::WriteFile("/full/group", "", 0604);
    ASSERT_EQ(0, chown("/full/passwd", 3, 4));
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, "/full/passwd", old, 0));
    // Room for four pages more: a copy of passwd, not passwd with a line more.
    struct statvfs fs;
    ASSERT_EQ(0, statvfs("/full", &fs));
    Appliance::WriteFile("/full/filler", std::string((fs.f_bavail - 4) * fs.f_bsize, 'f'));
    EXPECT_EQ(AccountLines::Failed,
              EnsureAccountLines("/full/passwd", "/full/shadow", "/full/group", "mysql", 66, 66, "/m", "/bin/false"));
    EXPECT_EQ(passwd, Appliance::ReadFile("/full/passwd"));
    for (const char *f : {"/full/passwd", "/full/shadow", "/full/group"}) {
        const std::string backup = std::string(f) + ".bak";
        struct stat st, bst;
        ASSERT_EQ(0, stat(f, &st)) << f;
        ASSERT_EQ(0, stat(backup.c_str(), &bst)) << backup;
        EXPECT_NE(st.st_ino, bst.st_ino) << backup;
        EXPECT_EQ(1u, bst.st_nlink) << backup;
        EXPECT_EQ(Appliance::ReadFile(f), Appliance::ReadFile(backup)) << backup;
        EXPECT_EQ(st.st_mode, bst.st_mode) << backup;
        EXPECT_EQ(st.st_uid, bst.st_uid) << backup;
        EXPECT_EQ(st.st_mtim.tv_sec, bst.st_mtim.tv_sec) << backup;
    }
    umount2("/full", MNT_DETACH);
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
