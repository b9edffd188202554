// FTP chroot users: the list read by kinds and filters as the system's
// domain and LDAP settings allow, users removed from it, and the default
// passive port range.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/ftputil.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"

namespace {

using vexasim::Appliance;

// Checks how the FTP chroot list is read, filtered and rewritten, and how the default passive port
// range is worked out. Each test writes the list or a settings file into the appliance's file
// tree, calls the library, and compares the names, file text or ports that come back. The fixture
// turns the library's string list into a vector, so the expected values fix the order of the names
// as well. Later steps of a test build on files left by earlier ones, so their order matters.
constexpr const char *kChroot = "/usr/vexa/etc/ftpchroot.conf";

class FtpTest : public vexasim::ApplianceTest {
protected:
    // The folder exists before each test body runs, so a test can write, remove or replace the
    // list file in it.
    FtpTest() { Appliance::MakeDirs("/usr/vexa/etc"); }

    static std::vector<std::string> Items(const VLIBC_SZ_LIST *list)
    {
        // The strings are copied, so the result stays valid after the caller frees the list.
        std::vector<std::string> out;
        for (int i = 0; i < list->count; ++i) {
            out.emplace_back(VLIBCSzListGet(list, i));
        }
        return out;
    }

    // The names listed for the kinds and filters.
    static std::vector<std::string> Enum(int kinds, const char *name = nullptr, const char *domain = nullptr,
                                         int *pCount = nullptr)
    {
        // The call takes the address of the pointer and may change it, so the list freed below is
        // whichever one the pointer holds afterwards.
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
        const int count = VEXAFTPChrootUserEnum(&list, kinds, name, domain);
        if (pCount) {
            *pCount = count;
        }
        std::vector<std::string> out = Items(list);
        // The list starts empty, so the return value must equal its length. A failure returning -1
        // would not match the 0 names of an untouched list, so it shows even where a test expects
        // no names.
        EXPECT_EQ(static_cast<int>(out.size()), count);
        VLIBCSzListFree(list);
        return out;
    }
};

TEST_F(FtpTest, KindsFollowTheDomainAndLdapSettings)
{
    // The names stand unsorted here while the expected lists are sorted with case ignored, so
    // CORP\carol comes before corp\Erin. The comment line and the empty line must not turn up as
    // names.
    Appliance::WriteFile(kChroot, "# confined users\n"
                                  "bob\n"
                                  "\n"
                                  "CORP\\carol\n"
                                  "dave@ldap.example.com\n"
                                  "alice\n"
                                  "corp\\Erin\n");
    struct Case {
        const char *name = {};
        const char *settings = {};
        int kinds = {};
        std::vector<std::string> expect = {};
    } cases[] = {
        {.name = "joined with homes, also bound: no LDAP users",
         .settings = "domainjoined=\"yes\"\nenableduserhome=\"yes\"\nldapbinded=\"yes\"\nenableluserhome=\"yes\"\n",
         .kinds = 11,
         .expect = {"alice", "bob", "CORP\\carol", "corp\\Erin"}},
        {.name = "bound only",
         .settings = "domainjoined=\"no\"\nenableduserhome=\"yes\"\nldapbinded=\"yes\"\nenableluserhome=\"YES\"\n",
         .kinds = 11,
         .expect = {"alice", "bob", "dave@ldap.example.com"}},
        {.name = "joined without homes",
         .settings = "domainjoined=\"yes\"\nenableduserhome=\"no\"\n",
         .kinds = 11,
         .expect = {"alice", "bob"}},
        {.name = "domain users asked alone",
         .settings = "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n",
         .kinds = VEXA_FTP_USER_DOMAIN,
         .expect = {"CORP\\carol", "corp\\Erin"}},
        {.name = "LDAP asked without domain kind",
         .settings = "domainjoined=\"yes\"\nenableduserhome=\"yes\"\nldapbinded=\"yes\"\nenableluserhome=\"yes\"\n",
         .kinds = VEXA_FTP_USER_LDAP,
         .expect = {"dave@ldap.example.com"}},
        {.name = "no settings", .settings = "", .kinds = 11, .expect = {"alice", "bob"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the settings file changes from row to row; the list stays as written above.
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        EXPECT_EQ(c.expect, Enum(c.kinds));
    }
}

TEST_F(FtpTest, FiltersByNameAndDomain)
{
    Appliance::WriteFile("/etc/vexainfo.conf", "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
    Appliance::WriteFile(kChroot, "CORP\\carol\ncorp\\caroline\nCORP\\dan\nOTHER\\carl\nCaro\nmarc\n");
    // The domain must match as written; the name filter matches any case.
    EXPECT_EQ((std::vector<std::string>{"CORP\\carol", "CORP\\dan"}), Enum(VEXA_FTP_USER_DOMAIN, nullptr, "CORP"));
    EXPECT_EQ((std::vector<std::string>{"corp\\caroline"}), Enum(VEXA_FTP_USER_DOMAIN, nullptr, "corp"));
    // The domain filter binds domain users only: the local Caro stays, while CORP\carol and
    // OTHER\carl drop out because their domain is not spelled corp.
    EXPECT_EQ((std::vector<std::string>{"Caro", "corp\\caroline"}), Enum(3, "CAR", "corp"));
    EXPECT_EQ((std::vector<std::string>{"Caro", "CORP\\carol", "corp\\caroline", "OTHER\\carl"}), Enum(3, "car"));
    // The name filter looks at the user part of a domain user only.
    EXPECT_EQ((std::vector<std::string>{}), Enum(VEXA_FTP_USER_DOMAIN, "OTHER"));
}

TEST_F(FtpTest, ListingAddsToTheCallersList)
{
    Appliance::WriteFile(kChroot, "bob\nalice");
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    ASSERT_GE(VLIBCSzListPush(&list, "Bob"), 0);
    ASSERT_GE(VLIBCSzListPush(&list, "zed"), 0);
    // A name the list holds in any case is not taken twice.
    EXPECT_EQ(3, VEXAFTPChrootUserEnum(&list, VEXA_FTP_USER_LOCAL, nullptr, nullptr));
    // The caller's Bob gives way to the file's bob, and the names from the file follow zed in
    // sorted order; zed itself is not sorted in. The return value 3 is the length of the whole
    // list, not the number of names added.
    EXPECT_EQ((std::vector<std::string>{"zed", "alice", "bob"}), Items(list));
    VLIBCSzListFree(list);

    VLIBCErrorCodeSet(0);
    VLIBC_SZ_LIST *none = nullptr;
    // A null list also returns 0, the same as an empty result, so only the error code tells the
    // two apart. That is why it is cleared first.
    EXPECT_EQ(0, VEXAFTPChrootUserEnum(&none, VEXA_FTP_USER_LOCAL, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    unlink(kChroot);
    EXPECT_EQ((std::vector<std::string>{}), Enum(VEXA_FTP_USER_LOCAL));
}

TEST_F(FtpTest, DeletingRewritesTheListWithoutTheUsers)
{
    // Matching ignores case but needs the whole entry: Alice removes alice, neither Alice2 nor
    // CORP\Alice, which goes by its own entry corp\alice. The rewrite also drops the comment and
    // the empty line.
    Appliance::WriteFile(kChroot, "# confined users\nalice\n\nAlice2\nCORP\\Alice\nbob\ncarol", 0640);
    VLIBC_SZ_LIST *users = VLIBCSzListAlloc(0);
    ASSERT_GE(VLIBCSzListPush(&users, "Alice"), 0);
    ASSERT_GE(VLIBCSzListPush(&users, "corp\\alice"), 0);
    ASSERT_EQ(0, VEXAFTPDeleteChrootUser(users));
    // The last line lacks a line end and keeps every character.
    EXPECT_EQ("Alice2\nbob\ncarol", Appliance::ReadFile(kChroot));
    struct stat st;
    ASSERT_EQ(0, stat(kChroot, &st));
    // The mask leaves the permission bits without the file type, showing that the rewrite kept the
    // mode 0640.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    VLIBCSzListFree(users);

    // Nothing to delete from a missing list.
    unlink(kChroot);
    VLIBC_SZ_LIST *empty = VLIBCSzListAlloc(0);
    EXPECT_EQ(0, VEXAFTPDeleteChrootUser(empty));
    EXPECT_FALSE(Appliance::Exists(kChroot));
    VLIBCSzListFree(empty);
    EXPECT_EQ(-1, VEXAFTPDeleteChrootUser(nullptr));
}

TEST_F(FtpTest, DeletingAllDomainUsers)
{
    Appliance::WriteFile("/etc/vexainfo.conf", "domainjoined=\"yes\"\nenableduserhome=\"yes\"\n");
    Appliance::WriteFile(kChroot, "alice\nCORP\\carol\ndave@ldap\nOTHER\\erin\n");
    ASSERT_EQ(0, VEXAFTPDeleteAllChrootDomainUser());
    EXPECT_EQ("alice\ndave@ldap\n", Appliance::ReadFile(kChroot));

    // The file now holds alice and dave@ldap. With LDAP bound instead of a domain joined, the same
    // call removes the LDAP user it left alone before.
    Appliance::WriteFile("/etc/vexainfo.conf", "ldapbinded=\"yes\"\nenableluserhome=\"yes\"\n");
    ASSERT_EQ(0, VEXAFTPDeleteAllChrootDomainUser());
    EXPECT_EQ("alice\n", Appliance::ReadFile(kChroot));

    // A list that cannot be read is a failure, not "nothing to delete".
    unlink(kChroot);
    // A folder at the path makes reading fail even for root, whom file permissions would not stop.
    Appliance::MakeDirs(kChroot);
    EXPECT_EQ(-1, VEXAFTPDeleteAllChrootDomainUser());
}

TEST_F(FtpTest, DefaultPassiveRange)
{
    // Each full 32 services give one pair of ports from 55536 on. 100 services make 3 pairs, 6
    // ports, so the last is 55536 + 6 - 1 = 55541. A missing, unreadable or too small number gives
    // 8 ports, up to 55543. 1000000 services would end at 118035 and are held to 65535.
    struct Case {
        const char *name = {};
        const char *defaults = {};
        int high = {};
    } cases[] = {
        {.name = "no key", .defaults = "", .high = 55543},
        {.name = "256 services", .defaults = "maxservices=\"256\"\n", .high = 55551},
        {.name = "not a multiple of 32", .defaults = "maxservices=\"100\"\n", .high = 55541},
        {.name = "too few for one pair", .defaults = "maxservices=\"16\"\n", .high = 55543},
        {.name = "no number", .defaults = "maxservices=\"many\"\n", .high = 55543},
        {.name = "beyond the last port", .defaults = "maxservices=\"1000000\"\n", .high = 65535},
    };
    Appliance::MakeDirs("/etc.defaults");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        int low = 0;
        int high = 0;
        ASSERT_EQ(0, VEXAFTPDefaultPasvPortGet(&low, &high));
        EXPECT_EQ(55536, low);
        EXPECT_EQ(c.high, high);
    }
    int low = 0;
    EXPECT_EQ(-1, VEXAFTPDefaultPasvPortGet(&low, nullptr));
}

} // namespace
