// The name-service switch of the appliance edited for the LDAP client and
// winbind: whole services added and removed on the account lines.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "vexa/ldap.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;

// Exercises the two calls that edit the name-service switch: VLIBLdapNssSet, which adds or removes
// one service on one database's line, and VLIBLdapNsswitchSet, which turns ldap and winbind on or
// off together. The tests write a whole switch file, make the call and compare the resulting text,
// so a change to a neighbouring line fails too. Tables hold the editing rules, and the last two
// tests cover a file that has to be copied first and input that is refused. The library's error
// code is process state, so it is cleared before a call whose code is then checked.
const char kNsswitch[] = "/etc/nsswitch.conf";
// Source of the copy that is made when the switch file is missing. An edit goes to the copy and
// leaves this text as it was.
const char kFactory[] = "/etc.defaults/nsswitch.conf";

using LdapTest = vexasim::ApplianceTest;

// The service is matched as a whole word on the first line whose name is exactly the database.
// Adding ldap to "passwd: files ldaps" therefore gives "passwd: files ldaps ldap", and removing
// winbind from "winbindx files winbind" takes the last word alone.
TEST_F(LdapTest, OneServiceAddedOrRemoved)
{
    struct Case {
        const char *name;
        const char *before;
        const char *database;
        const char *service;
        // 1 adds and 0 removes. The last row passes 2, which still returns 0 but changes nothing.
        int add;
        const char *after; // nullptr: the file is not rewritten
    } cases[] = {
        {.name = "added at the end",
         .before = "passwd: files\ngroup: files\n",
         .database = "passwd",
         .service = "ldap",
         .add = 1,
         .after = "passwd: files ldap\ngroup: files\n"},
        {.name = "already listed",
         .before = "passwd: files ldap\n",
         .database = "passwd",
         .service = "ldap",
         .add = 1,
         .after = nullptr},
        {.name = "a longer name is another service",
         .before = "passwd: files ldaps\n",
         .database = "passwd",
         .service = "ldap",
         .add = 1,
         .after = "passwd: files ldaps ldap\n"},
        {.name = "removed with its blank",
         .before = "group: files ldap winbind\n",
         .database = "group",
         .service = "ldap",
         .add = 0,
         .after = "group: files winbind\n"},
        {.name = "removed right after the colon",
         .before = "passwd:ldap files\n",
         .database = "passwd",
         .service = "ldap",
         .add = 0,
         .after = "passwd: files\n"},
        {.name = "only the whole word is removed",
         .before = "passwd: winbindx files winbind\n",
         .database = "passwd",
         .service = "winbind",
         .add = 0,
         .after = "passwd: winbindx files\n"},
        {.name = "a part of a word is not there",
         .before = "passwd: files winbindx\n",
         .database = "passwd",
         .service = "winbind",
         .add = 0,
         .after = nullptr},
        {.name = "the first line of the database",
         .before = "shadow: files\nshadow: compat\n",
         .database = "shadow",
         .service = "ldap",
         .add = 1,
         .after = "shadow: files ldap\nshadow: compat\n"},
        {.name = "comments are not the database",
         .before = "#passwd: files\npasswd: compat\n",
         .database = "passwd",
         .service = "ldap",
         .add = 1,
         .after = "#passwd: files\npasswd: compat ldap\n"},
        {.name = "another database with the same start",
         .before = "passwdx: files\n",
         .database = "passwd",
         .service = "ldap",
         .add = 1,
         .after = nullptr},
        {.name = "no such line",
         .before = "hosts: files dns\n",
         .database = "group",
         .service = "ldap",
         .add = 1,
         .after = nullptr},
        {.name = "any other switch value",
         .before = "passwd: files ldap\n",
         .database = "passwd",
         .service = "ldap",
         .add = 2,
         .after = nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, so no row builds on the edit of the one before.
        Appliance::WriteFile(kNsswitch, c.before);
        struct stat before {};
        // The inode number is noted before the call, because equal text alone can't tell an
        // untouched file from one replaced by an identical copy.
        ASSERT_EQ(0, stat(kNsswitch, &before));
        // Success is expected in every row. A service that is already listed, a word that isn't
        // there and a database without a line are not errors.
        ASSERT_EQ(0, VLIBLdapNssSet(c.database, c.service, c.add));
        struct stat after {};
        ASSERT_EQ(0, stat(kNsswitch, &after));
        if (c.after) {
            EXPECT_EQ(c.after, Appliance::ReadFile(kNsswitch));
        } else {
            EXPECT_EQ(c.before, Appliance::ReadFile(kNsswitch));
            EXPECT_EQ(before.st_ino, after.st_ino) << "rewritten";
        }
    }
}

// On must end with ldap before winbind whatever the order was: "files winbind ldap" becomes "files
// ldap winbind". Off takes both words away, including a winbind that stood there earlier.
TEST_F(LdapTest, TheLdapModeOnTheThreeLines)
{
    struct Case {
        const char *name;
        const char *before;
        int on;
        const char *after;
    } cases[] = {
        {.name = "on after winbind",
         .before = "passwd: files winbind\nshadow: files winbind\ngroup: files winbind\n",
         .on = 1,
         .after = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n"},
        {.name = "off",
         .before = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n",
         .on = 0,
         .after = "passwd: files\nshadow: files\ngroup: files\n"},
        {.name = "on without winbind before",
         .before = "passwd: files\ngroup: files\nhosts: files dns\n",
         .on = 1,
         .after = "passwd: files ldap winbind\ngroup: files ldap winbind\nhosts: files dns\n"},
        {.name = "winbind before ldap is put after it",
         .before = "passwd: files winbind ldap\nshadow: files\ngroup: files\n",
         .on = 1,
         .after = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n"},
        {.name = "on twice",
         .before = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n",
         .on = 1,
         .after = "passwd: files ldap winbind\nshadow: files ldap winbind\ngroup: files ldap winbind\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kNsswitch, c.before);
        // A missing line is no failure and is not created: the row without a shadow line still
        // returns 0 and gets its passwd and group lines changed, while hosts stays as it was.
        ASSERT_EQ(0, VLIBLdapNsswitchSet(c.on));
        EXPECT_EQ(c.after, Appliance::ReadFile(kNsswitch));
    }
}

TEST_F(LdapTest, AMissingFileIsTakenFromTheFactoryCopy)
{
    // The copy is made only when the file is absent, so whatever stands there has to go first.
    unlink(kNsswitch);
    Appliance::MakeDirs("/etc.defaults");
    Appliance::WriteFile(kFactory, "passwd: files\ngroup: files\n");
    ASSERT_EQ(0, VLIBLdapNssSet("passwd", "ldap", 1));
    EXPECT_EQ("passwd: files ldap\ngroup: files\n", Appliance::ReadFile(kNsswitch));
    // The service must land in the copy alone, or the factory text would no longer give a clean
    // starting point.
    EXPECT_EQ("passwd: files\ngroup: files\n", Appliance::ReadFile(kFactory));
    EXPECT_TRUE(app.Logged("File /etc/nsswitch.conf is not found, trying to copy from /etc.defaults/nsswitch.conf"));

    // With both files gone there is nothing to copy from, which has to end in an error.
    unlink(kNsswitch);
    unlink(kFactory);
    // Cleared so that the code read below can only come from the failing call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBLdapNsswitchSet(1));
    EXPECT_EQ(VLIBC_ERR_NOT_REGULAR, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("File /etc.defaults/nsswitch.conf is not found"));
    // The failed call must not leave an empty switch file behind.
    EXPECT_FALSE(Appliance::Exists(kNsswitch));
}

TEST_F(LdapTest, BadArgumentsAndLines)
{
    Appliance::WriteFile(kNsswitch, "passwd: files\n");
    EXPECT_EQ(-1, VLIBLdapNssSet(nullptr, "ldap", 1));
    // The log text is compared literally, so the spelling of the message is part of the check, as
    // is the different form the null test takes for each of the two arguments.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szDatabase)=[0]"));
    EXPECT_EQ(-1, VLIBLdapNssSet("passwd", nullptr, 1));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szService)=[0]"));
    // A service has to be one word. A blank would put two services on the line, and a line break
    // would start a new line for another database.
    for (const char *service : {"", "ldap files", "ldap\nhosts: evil"}) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBLdapNssSet("passwd", service, 1)) << service;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    // A line longer than the line buffer is not read in part.
    const std::string longLine = "passwd: files" + std::string(1100, 'x') + "\n";
    // The line has 13 bytes of ordinary text and 1100 more, 1113 before its line break.
    Appliance::WriteFile(kNsswitch, longLine);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBLdapNssSet("passwd", "ldap", 1));
    EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
    // The refusal comes before any write, so the file keeps its full line.
    EXPECT_EQ(longLine, Appliance::ReadFile(kNsswitch));
}

} // namespace
