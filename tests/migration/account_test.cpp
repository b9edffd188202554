// The account and stored-password steps on the files an older release
// leaves, each run twice: the second run finds its work done, changes
// nothing and succeeds.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/migration.h"
#include "vlibc/base64.h"
#include "vlibc/file.h"
#include "vlibc/scrambler.h"
#include "vlibc/section.h"

namespace {

using vexasim::Appliance;

constexpr const char *kPasswd = "/etc/passwd";
constexpr const char *kShadow = "/etc/shadow";
constexpr const char *kGroup = "/etc/group";
constexpr const char *kSettings = "/etc/vexainfo.conf";

// Each test starts from these folders and fakes, writes the files it needs, calls a step twice and
// compares the files byte for byte or by key. The steps are plain functions returning 0 or -1, so
// the state under test is in the files and in the log that app reads.
class AccountStepTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/sbin");
        Appliance::MakeDirs("/usr/vexa/etc");
        app.InstallFake("/usr/vexa/sbin/vexauser");
        app.InstallFake("/usr/vexa/sbin/vexagroup");
    }

    // Replaces all three files, so a loop over cases can call it to start afresh. It returns void
    // because ASSERT_EQ needs that, and a failed chown leaves this helper without ending the test
    // that called it.
    static void WriteAccounts(const std::string &passwd, const std::string &shadow, const std::string &group)
    {
        Appliance::WriteFile(kPasswd, passwd, 0644);
        Appliance::WriteFile(kShadow, shadow, 0640);
        // A group other than root's lets a test see whether a rewrite of the shadow file keeps its
        // owner: a plain new file would not have group 42.
        ASSERT_EQ(0, chown(kShadow, 0, 42));
        Appliance::WriteFile(kGroup, group, 0644);
    }

    // The names in the folder, for files left behind.
    static std::set<std::string> Names(const char *dir)
    {
        std::set<std::string> names;
        // A folder that cannot be opened gives an empty set, the same as an empty folder.
        if (DIR *d = opendir(dir)) {
            while (const dirent *e = readdir(d)) {
                // Dropping the two standing entries lets a test compare the set with the exact
                // names it expects.
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                    names.insert(e->d_name);
                }
            }
            closedir(d);
        }
        return names;
    }
};

// The buffer starts empty and the check is not fatal, so a failed call is reported here and the
// caller goes on with whatever the buffer holds.
std::string Encrypt(const std::string &plain)
{
    char out[512] = "";
    EXPECT_NE(nullptr, VLIBCryptSzEncrypt(plain.c_str(), out, sizeof(out)));
    return out;
}

std::string Decrypt(const std::string &crypted)
{
    char out[512] = "";
    EXPECT_NE(nullptr, VLIBCryptSzDecrypt(crypted.c_str(), out, sizeof(out)));
    return out;
}

// A password whose scrambled form holds a 0 byte after its first byte:
// a code that stops at the first 0 keeps only the front of it.
std::string PasswordScrambledWithAZero()
{
    // Starts at 1 because a 0 character would end the password early where it is passed on as a C
    // string. Only the third character changes between tries, which is the place the test on
    // scrambled[2] looks at.
    for (int c = 1; c < 256; ++c) {
        const std::string password = std::string("pw") + static_cast<char>(c) + "tail";
        // Room enough for the seven characters tried: two in front, the varying one and four
        // behind.
        unsigned char scrambled[16] = {};
        int cb = sizeof(scrambled);
        if (VEXABufCrypt(password.data(), static_cast<int>(password.size()), scrambled, &cb) == 0 &&
            scrambled[2] == 0) {
            return password;
        }
    }
    // Unlike a fatal check, ADD_FAILURE can be used in a function that returns a value; the short
    // password just lets the caller finish.
    ADD_FAILURE() << "no byte scrambles to 0 at the third place";
    return "pw";
}

// The Base64 an older release stored: the scrambled text up to its first
// 0 byte.
std::string OldReleaseCrypted(const std::string &plain)
{
    // The zero fill ends the scrambled text for strlen below when it holds no 0 byte of its own.
    // This needs a password whose scrambled form is shorter than 256 bytes.
    unsigned char scrambled[256] = {};
    int cb = sizeof(scrambled);
    EXPECT_EQ(0, VEXABufCrypt(plain.data(), static_cast<int>(plain.size()), scrambled, &cb));
    // The length comes from strlen and not from cb, and that is what makes this the old form: if
    // the third scrambled byte were 0, at most two bytes would be coded.
    const char *coded = VEXAEncodingBase64EncodeStr(reinterpret_cast<const char *>(scrambled),
                                                    static_cast<int>(std::strlen(reinterpret_cast<char *>(scrambled))));
    return coded ? coded : "";
}

// A result above 0 counts as found here, so a key with a result of 0 or less reads as "<absent>",
// which also keeps it apart from a real value in the comparisons.
std::string Key(const char *file, const char *key)
{
    char value[4096] = "";
    return VLIBCFileGetKeyValue(file, key, value, sizeof(value), 0) > 0 ? value : "<absent>";
}

// Success is 0 in this call, the opposite of the test in Key above; mixing up the two would turn
// found values into "<absent>".
std::string SectionKey(const char *file, const char *section, const char *key)
{
    char value[4096] = "";
    return VLIBCFileGetSectionValue(file, section, key, value, sizeof(value)) == 0 ? value : "<absent>";
}

TEST_F(AccountStepTest, TheWebAndNobodyAccountsTakeTheirIdsOnce)
{
    // The number 1023 stands in several places on purpose. For guest it is the group id, part of
    // the comment and the home folder, and just the group id may change, to 99. Admin's user id
    // 1024 is a near miss that must stay.
    WriteAccounts("root:x:0:0::/root:/bin/sh\n"
                  "nobody:x:1023:1023::/:/bin/false\n"
                  "guest:x:1025:1023:room 1023:/1023:/bin/false\n"
                  "admin:x:1024:100::/home:/bin/sh\n",
                  "root:$6$salt$hash:17000:0:99999:7:::\n"
                  "nobody:*:10933:0:99999:7:::\n",
                  "root:x:0:\nusers:x:100:\nnobody:x:1023:\n");
    Appliance::WriteFile("/etc/group_desc", "users:Everyone\nhttp:old words\n");

    // The old nobody line goes, and new nobody and http lines are put in front. Guest follows the
    // nobody group from 1023 to 99, because 1023 now belongs to http. The remaining lines keep
    // their order.
    ASSERT_EQ(0, UpdateHttpNobodyUsers());
    const std::string passwd = "nobody:x:99:99::/:/bin/false\n"
                               "http:x:1023:1023::/var/services/web:/bin/false\n"
                               "root:x:0:0::/root:/bin/sh\n"
                               "guest:x:1025:99:room 1023:/1023:/bin/false\n"
                               "admin:x:1024:100::/home:/bin/sh\n";
    EXPECT_EQ(passwd, Appliance::ReadFile(kPasswd));
    EXPECT_EQ("nobody:x:99:\nhttp:x:1023:\nroot:x:0:\nusers:x:100:\n", Appliance::ReadFile(kGroup));
    // The old nobody account went with its shadow line; the new one has a
    // locked password.
    EXPECT_EQ("nobody:*:10933:0:99999:7:::\nhttp:*:10933:0:99999:7:::\nroot:$6$salt$hash:17000:0:99999:7:::\n",
              Appliance::ReadFile(kShadow));
    // The old words for http are replaced in place, while the line for users is left alone.
    EXPECT_EQ("users:Everyone\nhttp:System default group for Web services\n", Appliance::ReadFile("/etc/group_desc"));

    // Run again: group 1023 is the web group now, its account keeps it, and
    // no line moves.
    const std::string accounts =
        Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup);
    // If the step moved group 1023 to 99 without looking at whose group it is, this run would take
    // the http account out of its own group.
    ASSERT_EQ(0, UpdateHttpNobodyUsers());
    EXPECT_EQ(accounts, Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup));
    EXPECT_EQ("users:Everyone\nhttp:System default group for Web services\n", Appliance::ReadFile("/etc/group_desc"));
    // Checked after both runs, so that neither rewrite may widen the mode or drop the group that
    // WriteAccounts set.
    struct stat st = {};
    ASSERT_EQ(0, stat(kShadow, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(42u, st.st_gid);
}

// An account of the older release that holds the web account's user id
// goes with its shadow line and its group memberships: passwd, shadow and
// group name the same accounts, as the account checkers of the appliance's
// programs read them, and a second run changes nothing.
TEST_F(AccountStepTest, AnAccountInTheWebAccountsPlaceGoesWithItsShadowLineAndMemberships)
{
    // Both cases end in the same three files, so the expected texts below are written once. The
    // first also has a nobody group to move to 99; in the second that group has to be made.
    struct Case {
        const char *what;
        std::string passwd, shadow, group;
    } cases[] = {
        {.what = "the old nobody account, with a password of its own",
         .passwd = "nobody:x:1023:1023::/:/bin/false\n",
         .shadow = "nobody:$6$old$pw:17000:0:99999:7:::\n",
         .group = "nobody:x:1023:\nusers:x:100:admin,nobody\n"},
        {.what = "an ordinary account",
         .passwd = "guest:x:1023:100::/home/guest:/bin/sh\n",
         .shadow = "guest:$6$g$h:17000:0:99999:7:::\n",
         .group = "users:x:100:admin,guest\n"},
    };
    // The folders the accounts name, as on the volume.
    for (const char *home : {"/home/admin", "/var/services/web"}) {
        // pwck reports an account whose home folder is missing and then exits with an error, which
        // would hide what this test looks for.
        Appliance::MakeDirs(home);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The account to be removed sits between root and admin, and shares the users group with
        // admin. That shows that its neighbours keep their lines and that "admin,guest" shrinks to
        // "admin" without a stray comma.
        WriteAccounts("root:x:0:0::/root:/bin/sh\n" + c.passwd + "admin:x:1024:100::/home/admin:/bin/sh\n",
                      "root:*:10933:0:99999:7:::\n" + c.shadow + "admin:$6$a$b:17000:0:99999:7:::\n",
                      "root:x:0:\n" + c.group);
        ASSERT_EQ(0, UpdateHttpNobodyUsers());
        EXPECT_EQ("nobody:x:99:99::/:/bin/false\nhttp:x:1023:1023::/var/services/web:/bin/false\n"
                  "root:x:0:0::/root:/bin/sh\nadmin:x:1024:100::/home/admin:/bin/sh\n",
                  Appliance::ReadFile(kPasswd));
        EXPECT_EQ("nobody:*:10933:0:99999:7:::\nhttp:*:10933:0:99999:7:::\nroot:*:10933:0:99999:7:::\n"
                  "admin:$6$a$b:17000:0:99999:7:::\n",
                  Appliance::ReadFile(kShadow));
        EXPECT_EQ("nobody:x:99:\nhttp:x:1023:\nroot:x:0:\nusers:x:100:admin\n", Appliance::ReadFile(kGroup));
        // With -r the checker only reads, so the files compared further down are still those the
        // step wrote. It matches passwd lines against shadow lines.
        const vexasim::RunResult pwck = app.Run({"/usr/sbin/pwck", "-r", kPasswd, kShadow});
        EXPECT_EQ(0, pwck.status) << pwck.out << pwck.err;
        // grpck complains about a group member that has no account, which is what a membership
        // left behind would cause.
        const vexasim::RunResult grpck = app.Run({"/usr/sbin/grpck", "-r", kGroup});
        EXPECT_EQ(0, grpck.status) << grpck.out << grpck.err;

        const std::string accounts =
            Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup);
        ASSERT_EQ(0, UpdateHttpNobodyUsers());
        EXPECT_EQ(accounts, Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup));
    }
}

TEST_F(AccountStepTest, OnlyGroupFieldsOf1023BecomeTheNobodyGroup)
{
    // Accounts the account lines of http and nobody do not touch.
    const std::string head = "http:x:1023:1023::/var/services/web:/bin/false\nnobody:x:99:99::/:/bin/false\n";
    // Line a is the ordinary match. Line b has 1023 only as the start of 10230, c has it in the
    // comment and home fields, d ends right after the group id, #e is commented out, and f has no
    // line break at the end.
    WriteAccounts(head + "a:x:5:1023::/h:/bin/sh\n"
                         "b:x:6:10230::/h:/bin/sh\n"
                         "c:x:7:7:1023:/1023:/bin/sh\n"
                         "d:x:8:1023\n"
                         "#e:x:9:1023::/h:/bin/sh\n"
                         "f:x:10:1023::/h:/bin/sh",
                  "http:*:10933:0:99999:7:::\nnobody:*:10933:0:99999:7:::\n", "http:x:1023:\nnobody:x:99:\n");
    // The group of id 1023 is still the old one here, as in an older
    // release: the web account's own line moves to 99 too, and the account
    // script puts it back in place (the last line then ends with a break).
    Appliance::WriteFile(kGroup, "nobody:x:99:\nold:x:1023:\n");
    ASSERT_EQ(0, UpdateHttpNobodyUsers());
    // Lines a, d and f change to 99. For d this means that the end of the line closes the field
    // just as a colon does; b, c and #e come back untouched.
    EXPECT_EQ(head + "a:x:5:99::/h:/bin/sh\n"
                     "b:x:6:10230::/h:/bin/sh\n"
                     "c:x:7:7:1023:/1023:/bin/sh\n"
                     "d:x:8:99\n"
                     "#e:x:9:1023::/h:/bin/sh\n"
                     "f:x:10:99::/h:/bin/sh\n",
              Appliance::ReadFile(kPasswd));
}

TEST_F(AccountStepTest, RootsPasswordIsLockedOnce)
{
    // The name rootx begins with root, so a match on the first four letters without the colon
    // would lock this account too.
    const std::string others = "rootx:$6$a:1:0:99999:7:::\nadmin:$6$b:1:0:99999:7:::\n";
    WriteAccounts("root:x:0:0::/root:/bin/sh\n", "root:$6$salt$hash:17000:0:99999:7:::\n" + others, "root:x:0:\n");
    // Both runs expect the same text: the password field alone becomes *, and the date 17000 and
    // the other ageing fields stay.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateLockRootPassword()) << "run " << run;
        EXPECT_EQ("root:*:17000:0:99999:7:::\n" + others, Appliance::ReadFile(kShadow)) << "run " << run;
    }
    struct stat st = {};
    ASSERT_EQ(0, stat(kShadow, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(42u, st.st_gid);
    // No copy of the secrets is left in the folder.
    for (const std::string &name : Names("/etc")) {
        // The dot in the search text matters: the shadow file itself is meant to be there, while a
        // copy named with a suffix after a dot is not.
        EXPECT_EQ(std::string::npos, name.find("shadow.")) << name;
    }

    // Without a shadow file the step logs and still succeeds.
    unlink(kShadow);
    // The step must not make an empty shadow file while it looks for root's line, hence the check
    // that the path is still absent.
    EXPECT_EQ(0, UpdateLockRootPassword());
    EXPECT_TRUE(app.Logged("Failed to replace root's password"));
    EXPECT_FALSE(Appliance::Exists(kShadow));
}

TEST_F(AccountStepTest, TheDatabaseAccountsAreMadeOnce)
{
    // The two steps differ in name, id, home folder and shell, and are otherwise held to the same
    // rules.
    struct Case {
        const char *name;
        int (*step)(void);
        const char *passwdLine;
    } cases[] = {
        {.name = "mysql", .step = UpdateMysqlUser, .passwdLine = "mysql:x:66:66::/var/services/mysql:/bin/false\n"},
        {.name = "postgres",
         .step = UpdatePostgresUser,
         .passwdLine = "postgres:x:55:55::/var/services/pgsql:/bin/sh\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the files, so the postgres case does not meet the mysql account made just before.
        WriteAccounts("root:x:0:0::/root:/bin/sh\n", "root:*:10933:0:99999:7:::\n", "root:x:0:\n");
        ASSERT_EQ(0, c.step());
        // The new line is expected in front of root's, as with nobody and http.
        EXPECT_EQ(std::string(c.passwdLine) + "root:x:0:0::/root:/bin/sh\n", Appliance::ReadFile(kPasswd));
        const std::string accounts =
            Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup);
        ASSERT_EQ(0, c.step());
        EXPECT_EQ(accounts, Appliance::ReadFile(kPasswd) + Appliance::ReadFile(kShadow) + Appliance::ReadFile(kGroup));
        // The script went with its folder.
        for (const std::string &name : Names("/tmp")) {
            EXPECT_EQ(std::string::npos, name.find("DDUSERGROUP")) << name;
        }
    }
}

TEST_F(AccountStepTest, TheBuiltInCmsAccountIsRenamedOnce)
{
    // The fake tool keeps its state in two files: the first exists as long as the account does,
    // and the second gains one line for each rename.
    constexpr const char *kExists = "/.vexasim/cms-account";
    constexpr const char *kRenamed = "/.vexasim/cms-renamed";
    // --get succeeds while the account file is there. --rename notes both names and deletes that
    // file, so the lookup of a second run fails as it would after a real rename. Any other option
    // exits with 2, so an unexpected call does not pass for success.
    Appliance::InstallScript("/usr/vexa/sbin/vexauser", std::string("case \"$1\" in\n"
                                                                    "--get) [ -f ") +
                                                            kExists +
                                                            " ] ;;\n"
                                                            "--rename) echo \"$2 $3\" >> " +
                                                            kRenamed + "; rm -f " + kExists +
                                                            " ;;\n"
                                                            "*) exit 2 ;;\nesac\n");
    // Without the account nothing happens and nothing is logged.
    ASSERT_EQ(0, UpdateRenameCmsAccount());
    EXPECT_FALSE(Appliance::Exists(kRenamed));
    EXPECT_TRUE(app.LogLines().empty());

    // From here on the lookup finds the account.
    Appliance::WriteFile(kExists, "");
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(0, UpdateRenameCmsAccount());
        const std::string renamed = Appliance::ReadFile(kRenamed);
        // One line after the first run and still one after the second: the second run asked for no
        // rename.
        EXPECT_EQ(1, std::count(renamed.begin(), renamed.end(), '\n')) << renamed;
        // The new name is the old one with a dot and a number behind it; position 0 means that the
        // noted line starts with this text.
        EXPECT_EQ(0u, renamed.find("VexamarkCMS VexamarkCMS.")) << renamed;
        // std::stol stops at the line break and throws when no number follows the dot, so a
        // missing number also fails the test.
        EXPECT_GT(std::stol(renamed.substr(std::strlen("VexamarkCMS VexamarkCMS."))), 1700000000L);
    }

    // A rename the tool refuses is logged; the step still succeeds.
    vexasim::FakeSpec refuses;
    // The answers are used in order: the lookup succeeds and the rename that follows is refused.
    refuses.responses = {{0, "", ""}, {1, "", ""}};
    app.InstallFake("/usr/vexa/sbin/vexauser", refuses);
    EXPECT_EQ(0, UpdateRenameCmsAccount());
    // The text ends at the bracket, so the number after it is not fixed by the test.
    EXPECT_TRUE(app.Logged("failed to rename VexamarkCMS account.[0x"));
}

TEST_F(AccountStepTest, TheMailPasswordIsScrambledOnce)
{
    struct Case {
        const char *name;
        std::string password;
    } cases[] = {
        {.name = "plain", .password = "pa\"ss w0rd"},
        {.name = "scrambled with a 0 byte", .password = PasswordScrambledWithAZero()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The password goes between the quotes as it is. The first case gives eventpass="pa"ss
        // w0rd", and the inner quote has to be read as part of the value.
        Appliance::WriteFile(kSettings, "hostname=\"nas\"\neventpass=\"" + c.password + "\"\n");
        ASSERT_EQ(0, UpdateEventPassCrypted());
        EXPECT_EQ("<absent>", Key(kSettings, "eventpass"));
        // For the second case this holds only if the scrambled bytes were coded by their length;
        // stopping at the 0 byte would lose the end of the password.
        EXPECT_EQ(c.password, Decrypt(Key(kSettings, "eventpasscrypted")));
        const std::string converted = Appliance::ReadFile(kSettings);
        // Looks through the whole file, since the clear text must not remain under another key
        // either.
        EXPECT_EQ(std::string::npos, converted.find(c.password));
        ASSERT_EQ(0, UpdateEventPassCrypted());
        EXPECT_EQ(converted, Appliance::ReadFile(kSettings));
    }
    // No clear password: the scrambled one is left as it is.
    Appliance::WriteFile(kSettings, "eventpasscrypted=\"abcd\"\n");
    EXPECT_EQ(0, UpdateEventPassCrypted());
    EXPECT_EQ("eventpasscrypted=\"abcd\"\n", Appliance::ReadFile(kSettings));
}

TEST_F(AccountStepTest, ScrambledPasswordsTakeThisReleasesFormAndKeepIt)
{
    constexpr const char *kSms = "/usr/vexa/etc/vexasms.conf";
    const std::string zero = PasswordScrambledWithAZero();
    // The expected result applies to both runs. A case that fails gives no password, because its
    // value is never decrypted.
    struct Case {
        const char *name;
        int (*step)(void);
        const char *file;
        std::string stored;
        int result;
        std::string password = {}; // what the value decrypts to afterwards
    } cases[] = {
        {.name = "mail, older release",
         .step = UpdateEventPassReencrypt,
         .file = kSettings,
         .stored = OldReleaseCrypted("mail pw"),
         .result = 0,
         .password = "mail pw"},
        {.name = "mail, this release with a scrambled 0",
         .step = UpdateEventPassReencrypt,
         .file = kSettings,
         .stored = Encrypt(zero),
         .result = 0,
         .password = zero},
        // A value that is no Base64 cannot be converted: the step fails, and
        // fails again on the next run, with the value left as it was.
        {.name = "mail, no Base64",
         .step = UpdateEventPassReencrypt,
         .file = kSettings,
         .stored = "not*base64",
         .result = -1},
        {.name = "SMS, older release",
         .step = UpdateSmsPassReencrypt,
         .file = kSms,
         .stored = OldReleaseCrypted("sms pw"),
         .result = 0,
         .password = "sms pw"},
        {.name = "SMS, this release with a scrambled 0",
         .step = UpdateSmsPassReencrypt,
         .file = kSms,
         .stored = Encrypt(zero),
         .result = 0,
         .password = zero},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison goes through std::string, so it compares the paths as text and not two
        // pointers.
        const bool sms = c.file == std::string(kSms);
        // The SMS file has a second section with the same key, which a change made without regard
        // to the section would overwrite.
        Appliance::WriteFile(c.file, sms ? "[vexasms]\n\tuser=me\n\tpasswd=\"" + c.stored + "\"\n[other]\n\tpasswd=x\n"
                                         : "hostname=\"nas\"\neventpasscrypted=\"" + c.stored + "\"\n");
        const std::string before = Appliance::ReadFile(c.file);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(c.result, c.step()) << "run " << run;
            const std::string value = sms ? SectionKey(kSms, "vexasms", "passwd") : Key(kSettings, "eventpasscrypted");
            // A failed step must leave the file byte for byte as it was. The value here is no
            // Base64, so the check below would have nothing to decrypt.
            if (c.result != 0) {
                EXPECT_EQ(before, Appliance::ReadFile(c.file));
                continue;
            }
            // Compares the decrypted password rather than the stored text, as the old form may be
            // rewritten. A value scrambled a second time would not decrypt to the password in one
            // pass.
            EXPECT_EQ(c.password, Decrypt(value)) << "run " << run;
        }
        if (sms) {
            EXPECT_EQ("x", SectionKey(kSms, "other", "passwd"));
        }
    }
    // Nothing stored: nothing to do.
    unlink(kSms);
    Appliance::WriteFile(kSettings, "hostname=\"nas\"\n");
    // Three ways of having nothing stored follow: settings without the key, no SMS file, and an
    // SMS section without a password. The last must not gain an empty one.
    EXPECT_EQ(0, UpdateEventPassReencrypt());
    EXPECT_EQ(0, UpdateSmsPassReencrypt());
    Appliance::WriteFile(kSms, "[vexasms]\n\tuser=me\n");
    EXPECT_EQ(0, UpdateSmsPassReencrypt());
    EXPECT_EQ("[vexasms]\n\tuser=me\n", Appliance::ReadFile(kSms));
}

TEST_F(AccountStepTest, DdnsPasswordsAreScrambledOnce)
{
    constexpr const char *kDdns = "/etc/ddns.conf";
    // 150 characters are more than the step converts. It leaves such a password clear and still
    // returns 0, as the checks below show.
    const std::string tooLong(150, 'L');
    // One section has a password to convert, one has none and one has the overlong value, so a
    // section that is skipped must not stop the others.
    Appliance::WriteFile(kDdns,
                         "[DynDNS]\n\tusername=me\n\tpasswd=clear1\n[NoIP]\n\tusername=you\n"
                         "[Long]\n\tpasswd=" +
                             tooLong + "\n",
                         0600);
    ASSERT_EQ(0, UpdateDDNSConfPasswd());
    const std::string converted = Appliance::ReadFile(kDdns);
    EXPECT_EQ("clear1", Decrypt(SectionKey(kDdns, "DynDNS", "passwd")));
    EXPECT_EQ("<absent>", SectionKey(kDdns, "NoIP", "passwd"));
    EXPECT_EQ(tooLong, SectionKey(kDdns, "Long", "passwd"));
    EXPECT_EQ("me", SectionKey(kDdns, "DynDNS", "username"));
    struct stat st = {};
    // The step leaves this second file beside the settings. It holds passwords as well, so its
    // mode has to be as narrow as the 0600 of the original.
    ASSERT_EQ(0, stat("/etc/ddns.conf.crypted", &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);

    // Run again: the scrambled password is not scrambled a second time.
    ASSERT_EQ(0, UpdateDDNSConfPasswd());
    EXPECT_EQ(converted, Appliance::ReadFile(kDdns));

    // A clear password put back (an older release's files restored) is
    // scrambled again.
    ASSERT_EQ(0, VLIBCFileSetSectionValue(kDdns, "DynDNS", "passwd", "clear2", "\t%s=%s\n"));
    // The .crypted file from the earlier runs still exists here, so its presence alone cannot tell
    // the step that the work is done.
    ASSERT_EQ(0, UpdateDDNSConfPasswd());
    EXPECT_EQ("clear2", Decrypt(SectionKey(kDdns, "DynDNS", "passwd")));
}

TEST_F(AccountStepTest, IscsiSecretsAreScrambledOnceOnACopyBesideTheFile)
{
    constexpr const char *kTargets = "/usr/vexa/etc/iscsi_target.conf";
    constexpr const char *kOne = "iqn.2000-01.com.vexa:nas.one";
    constexpr const char *kTwo = "iqn.2000-01.com.vexa:nas.two";
    constexpr const char *kThree = "iqn.2000-01.com.vexa:nas.three";
    // The first target has both secrets, the second only the mutual one and the third only the
    // password, so each kind of gap is met once.
    Appliance::WriteFile(kTargets,
                         std::string("[") + kOne + "]\n\tpassword=secret-one\n\tmutual_password=mutual-one\n" + "[" +
                             kTwo + "]\n\tmutual_password=mutual-two\n" + "[" + kThree + "]\n\tpassword=secret-three\n",
                         0640);
    // As with the shadow file, a group other than root's shows whether the owner outlives the
    // rewrite.
    ASSERT_EQ(0, chown(kTargets, 0, 26));
    ASSERT_EQ(0, UpdateIscsiTargetPasswd());
    EXPECT_EQ("secret-one", Decrypt(SectionKey(kTargets, kOne, "password")));
    EXPECT_EQ("mutual-one", Decrypt(SectionKey(kTargets, kOne, "mutual_password")));
    // A target whose password cannot be read keeps both its secrets.
    EXPECT_EQ("mutual-two", SectionKey(kTargets, kTwo, "mutual_password"));
    // The gaps are not treated alike: a missing mutual secret is logged, but the password of the
    // same target is still scrambled.
    EXPECT_EQ("secret-three", Decrypt(SectionKey(kTargets, kThree, "password")));
    EXPECT_TRUE(app.Logged("failed to get CHAP password[0x"));
    EXPECT_TRUE(app.Logged("failed to get Mutual CHAP password[0x"));
    for (const vexasim::LogLine &line : app.LogLines()) {
        // Both clear passwords, secret-one and secret-three, begin with this text, so one search
        // covers them.
        EXPECT_EQ(std::string::npos, line.message.find("secret-")) << line.message;
    }
    struct stat st = {};
    ASSERT_EQ(0, stat(kTargets, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(26u, st.st_gid);
    // Comparing the whole set also catches a working copy left under a name the test does not
    // know.
    EXPECT_EQ((std::set<std::string>{"iscsi_target.conf", "iscsi_target.conf.crypted"}), Names("/usr/vexa/etc"));
    EXPECT_FALSE(Appliance::Exists("/tmp/iscsi_target.conf"));

    // Run again: the scrambled secrets stay as they are.
    const std::string converted = Appliance::ReadFile(kTargets);
    // The second target still has its clear mutual secret, so this run meets the same gap again;
    // it must neither fail nor change the file.
    ASSERT_EQ(0, UpdateIscsiTargetPasswd());
    EXPECT_EQ(converted, Appliance::ReadFile(kTargets));
    EXPECT_EQ((std::set<std::string>{"iscsi_target.conf", "iscsi_target.conf.crypted"}), Names("/usr/vexa/etc"));

    // No target file: nothing to do.
    unlink(kTargets);
    EXPECT_EQ(0, UpdateIscsiTargetPasswd());
}

} // namespace
