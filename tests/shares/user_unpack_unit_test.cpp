// Account lines unpacked into records, and the account kind of a name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vexa/user.h"
#include "vlibc/error_state.h"

namespace {

// Feeds single account lines to the unpack functions and compares the returned record with what a
// row expects, or the recorded error code when no record comes back. The account kind of a name is
// checked the same way, from a table. A returned record is heap memory that the caller releases
// with free, which the small owner below does, also when an ASSERT leaves the test early. It holds
// a plain pointer, so it must not be copied: both copies would free the same record.
template <typename T> struct Freed {
    T *p;
    ~Freed() { std::free(p); }
};

TEST(UserUnpackTest, ShadowLines)
{
    struct Case {
        const char *name;
        const char *line;
        int code = 0; // 0: unpacked
        const char *user = "";
        const char *password = "";
        // A number that a row leaves out is still compared, and expected as 0.
        int32_t lastChange = 0, minimum = 0, maximum = 0, warning = 0, inactive = 0, expiry = 0;
    };
    // A line needs nine fields, so eight colons; seven or nine colons are a bad format. A default
    // belongs to an empty field and not to an unreadable one: an empty maximum gives 99999, while
    // "x" there gives 0.
    const Case cases[] = {
        {.name = "every field",
         .line = "alice:$6$x$y:19500:1:90:14:30:20000:",
         .user = "alice",
         .password = "$6$x$y",
         .lastChange = 19500,
         .minimum = 1,
         .maximum = 90,
         .warning = 14,
         .inactive = 30,
         .expiry = 20000},
        {.name = "ten fields", .line = "bob:::::::::", .code = VLIBC_ERR_BAD_FORMAT},
        {.name = "empty fields take the defaults",
         .line = "bob::::::::",
         .user = "bob",
         .lastChange = 1,
         .minimum = 0,
         .maximum = 99999,
         .warning = 0,
         .inactive = 0,
         .expiry = -1},
        {.name = "numbers as atoi reads them",
         .line = "bob:x:12abc:-3:x:7::-1:",
         .user = "bob",
         .password = "x",
         .lastChange = 12,
         .minimum = -3,
         .maximum = 0,
         .warning = 7,
         .inactive = 0,
         .expiry = -1},
        {.name = "past 32 bits is held at the limit",
         .line = "bob:x:99999999999:0:0:0:0:-99999999999:",
         .user = "bob",
         .password = "x",
         .lastChange = INT32_MAX,
         .expiry = INT32_MIN},
        {.name = "eight fields", .line = "bob:x:1:2:3:4:5:6", .code = VLIBC_ERR_BAD_FORMAT},
        {.name = "empty name", .line = ":x:1:2:3:4:5:6:", .code = VEXA_ERR_ACCOUNT_EMPTY_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that a code left by the row before cannot satisfy this one.
        VLIBCErrorCodeSet(0);
        const Freed<VEXA_USER_SHADOW> r{VEXAUserUnpackShadow(c.line)};
        if (c.code) {
            EXPECT_EQ(nullptr, r.p);
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
            // There is no record whose fields could be read, and free accepts the null pointer.
            continue;
        }
        // Ends the test here, since the comparisons below read through the pointer.
        ASSERT_NE(nullptr, r.p);
        EXPECT_STREQ(c.user, r.p->name);
        EXPECT_STREQ(c.password, r.p->password);
        EXPECT_EQ(c.lastChange, r.p->lastChange);
        EXPECT_EQ(c.minimum, r.p->minimum);
        EXPECT_EQ(c.maximum, r.p->maximum);
        EXPECT_EQ(c.warning, r.p->warning);
        EXPECT_EQ(c.inactive, r.p->inactive);
        EXPECT_EQ(c.expiry, r.p->expiry);
    }
}

TEST(UserUnpackTest, PasswdAndSmbpasswdLines)
{
    {
        const Freed<VEXA_USER_PASSWD> r{VEXAUserUnpackPasswd("alice:x:1026:100:Alice A:/home/alice:/bin/sh")};
        ASSERT_NE(nullptr, r.p);
        EXPECT_STREQ("alice", r.p->name);
        EXPECT_STREQ("x", r.p->password);
        EXPECT_EQ(1026u, r.p->uid);
        EXPECT_EQ(100u, r.p->gid);
        EXPECT_STREQ("Alice A", r.p->gecos);
        EXPECT_STREQ("/home/alice", r.p->home);
        EXPECT_STREQ("/bin/sh", r.p->shell);
    }
    {
        // The LDAP form of a name record: ids of nobody.
        const Freed<VEXA_USER_PASSWD> r{VEXAUserUnpackPasswd("ldapuser:x:-1:-1:::")};
        ASSERT_NE(nullptr, r.p);
        // The text "-1" wraps to the largest unsigned id, 4294967295 for a 32-bit uid_t, hence the
        // cast on the expected side.
        EXPECT_EQ(static_cast<uid_t>(-1), r.p->uid);
        EXPECT_EQ(static_cast<gid_t>(-1), r.p->gid);
        EXPECT_STREQ("", r.p->shell);
    }
    {
        const Freed<VEXA_USER_SMBPASSWD> r{VEXAUserUnpackSmbpasswd("alice:1026:LM:NT:[U ]:LCT-5F000000:")};
        ASSERT_NE(nullptr, r.p);
        EXPECT_STREQ("alice", r.p->name);
        EXPECT_EQ(1026u, r.p->uid);
        EXPECT_STREQ("LM", r.p->lmHash);
        EXPECT_STREQ("NT", r.p->ntHash);
        EXPECT_STREQ("[U ]", r.p->flags);
        EXPECT_STREQ("LCT-5F000000", r.p->lastChange);
    }
    struct Bad {
        const char *line;
        int code;
    };
    // Both formats take seven fields, so the same lines serve for both: the first has six, the
    // second eight, and the third has seven but no name.
    const Bad bad[] = {
        {.line = "alice:x:1026:100::/home", .code = VLIBC_ERR_BAD_FORMAT},
        {.line = "alice:x:1026:100::/home:/bin/sh:", .code = VLIBC_ERR_BAD_FORMAT},
        {.line = ":x:1026:100::/home:/bin/sh", .code = VEXA_ERR_ACCOUNT_EMPTY_NAME},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.line);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VEXAUserUnpackPasswd(b.line));
        EXPECT_EQ(b.code, VLIBCErrorCodeGet());
        // The passwd call has just recorded the very code expected below; without this reset the
        // smbpasswd check would pass on that leftover.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VEXAUserUnpackSmbpasswd(b.line));
        EXPECT_EQ(b.code, VLIBCErrorCodeGet());
    }
    EXPECT_EQ(nullptr, VEXAUserUnpackShadow(nullptr));
}

TEST(UserUnpackTest, AccountKindOfAName)
{
    struct Case {
        const char *name;
        int kind;
    };
    // A backslash outranks an at sign, as the last row shows with both in one name. An empty name
    // is a local one, whereas a null name has no kind and gives 0.
    const Case cases[] = {
        {.name = nullptr, .kind = 0},
        {.name = "alice", .kind = AUTH_LOCAL},
        {.name = "", .kind = AUTH_LOCAL},
        {.name = "DOMAIN\\alice", .kind = AUTH_DOMAIN},
        {.name = "alice@corp.example", .kind = AUTH_AT_NAME},
        {.name = "DOMAIN\\alice@corp", .kind = AUTH_DOMAIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "NULL");
        EXPECT_EQ(c.kind, VEXAGetAuthType(c.name));
    }
}

} // namespace
