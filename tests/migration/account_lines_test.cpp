// The system-account script's work done in the program against the script
// itself: on the same account files both leave the same bytes, backups,
// owners and modes; the cases the program leaves to the script (the user
// or group tool, files that are not plain lines) change nothing.
#include <sys/mount.h>
#include <sys/stat.h>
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
};

const Case kCases[] = {
    {.what = "no line of the account; last lines without a line break",
     .accounts = {"root:x:0:0::/root:/bin/sh\nadmin:x:1024:100::/home/admin:/bin/sh",
                  "root:*:10933:0:99999:7:::\nadmin:$1$x$y:16000:0:99999:7:::", "root:x:0:\nusers:x:100:admin"}},
    {.what = "ids taken by other names go, empty and comment lines stay",
     .accounts = {"root:x:0:0::/root:/bin/sh\n\n#old:x:55:1::/:/bin/sh\ndb:x:55:55::/db:/bin/sh\n",
                  "db:!:16000:0:99999:7:::\n", "db:x:55:\nusers:x:100:db\n"}},
    {.what = "the name in another case, ids below the tools' range: renamed in place",
     .accounts = {"Postgres:x:500:100::/home/p:/bin/sh\npostgres:x:501:100::/:/bin/sh\n",
                  "POSTGRES:$1$a$b:16000:0:99999:7:::\npostgres:$1$c$d:16000:0:99999:7:::\n",
                  "PostGres:x:600:\npostgres:x:601:x\n"}},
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
};

TEST_F(AccountLinesTest, TheProgramLeavesWhatTheScriptLeaves)
{
    for (const Case &c : kCases) {
        Write(c.accounts);
        ASSERT_EQ(0, RunScript(c.name, c.id, c.home, c.shell)) << c.what;
        const std::map<std::string, Picture> byScript = Snapshot(c.name);

        Write(c.accounts);
        EXPECT_EQ(AccountLines::InPlace, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", c.name, c.id,
                                                            c.id, c.home, c.shell))
            << c.what;
        const std::map<std::string, Picture> byProgram = Snapshot(c.name);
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

        // Run again, nothing changes, not even a file's inode.
        struct stat before[3], after[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(0, stat(kFiles[i], &before[i]));
        }
        EXPECT_EQ(AccountLines::InPlace, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", c.name, c.id,
                                                            c.id, c.home, c.shell));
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

// Cases for the script: an account in the way that only the tools may
// rename, and files the script's tools might read otherwise. Nothing is
// touched, and the step's run through the script still does the work.
TEST_F(AccountLinesTest, CasesForTheScriptAreLeftUntouched)
{
    const struct {
        const char *what;
        Accounts accounts;
        const char *tool;
    } cases[] = {
        {.what = "a user above 1023 of the name",
         .accounts = {"POSTGRES:x:2000:100::/:/bin/sh\n", "\n", "\n"},
         .tool = "/usr/vexa/sbin/vexauser"},
        {.what = "a group above 65535 of the name",
         .accounts = {"\n", "\n", "Postgres:x:70000:\n"},
         .tool = "/usr/vexa/sbin/vexagroup"},
        {.what = "an id the shell might read either way",
         .accounts = {"postgres:x:+2000:100::/:/bin/sh\n", "\n", "\n"},
         .tool = nullptr},
        {.what = "a NUL byte", .accounts = {std::string("a:x:1:1::/:/bin/sh\n\0\n", 21), "\n", "\n"}, .tool = nullptr},
    };
    for (const auto &c : cases) {
        Write(c.accounts);
        const std::map<std::string, Picture> before = Snapshot("postgres");
        EXPECT_EQ(AccountLines::Script, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "postgres", 55,
                                                           55, "/var/services/pgsql", "/bin/sh"))
            << c.what;
        EXPECT_EQ(before, Snapshot("postgres")) << c.what;
        unlink(vexasim::kCallLog);
        ASSERT_EQ(0, UpdatePostgresUser()) << c.what;
        if (c.tool) {
            const auto calls = app.Calls(c.tool);
            ASSERT_EQ(1u, calls.size()) << c.what;
            EXPECT_EQ("--rename", calls[0].args.at(0)) << c.what;
        }
        EXPECT_EQ(0u, Appliance::ReadFile("/etc/shadow").rfind("postgres:*:10933:0:99999:7:::\n", 0)) << c.what;
    }

    // A missing account file is the script's too.
    Write({"\n", "\n", "\n"});
    unlink("/etc/shadow");
    EXPECT_EQ(AccountLines::Script, EnsureAccountLines("/etc/passwd", "/etc/shadow", "/etc/group", "postgres", 55, 55,
                                                       "/var/services/pgsql", "/bin/sh"));
    EXPECT_EQ("\n", Appliance::ReadFile("/etc/passwd"));
    EXPECT_FALSE(Appliance::Exists("/etc/passwd.bak"));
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

} // namespace
