// Key-value files: reading, testing, writing and removing keys.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "vlibc/file.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using KeyValueFileTest = vexasim::ApplianceTest;

// Runs the key-value file functions on real files inside the simulated appliance and checks what
// they return, record and leave on disk. A typical test walks a table: it writes the file, clears
// the recorded error, calls the function, then compares the return value, the error code and the
// content. The file path, the recorded error and the log outlive a single case, so a case has to
// reset whichever of them it checks. Readers return the value's length plus one for the
// terminating NUL, 0 with a "not found" code, or -1 on failure; writers are judged by reading the
// file back and by the absence of leftover temporary files.
constexpr const char *kFile = "/etc/kv.conf";

// The return value counts the terminating NUL, so "a b" gives 4 and a value that is present but
// empty gives 1. Nothing at all after the equals sign gives 0 and "not found", while a single
// blank there gives 1. With VLIBC_FILE_KEY_LAST the length and the copy can part: for "k=1", "k",
// "k=333" the result is 4, the size of "333", yet the buffer still holds "1".
TEST_F(KeyValueFileTest, GetKeyValueReadsAsTheFormatSays)
{
    // With its NUL this value needs 100001 bytes, which is exactly the buffer size its case
    // passes, so it tests both an exact fit and a very long line.
    const std::string longValue(100000, 'v');
    struct Case {
        const char *name;
        std::string content;
        const char *key;
        int size;
        int flags;
        int ret;
        int code; // 0: no error recorded
        std::string value;
    } cases[] = {
        {"equals and nothing more", "k=\n", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"equals at the end of the file", "k=", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"quoted value with a blank", "k=\"a b\"\n", "k", 64, 0, 4, 0, "a b"},
        {"key without equals", "k\n", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"blanks only read as empty", "k= \n", "k", 64, 0, 1, 0, ""},
        {"empty quotes read as empty", "k=\"\"\n", "k", 64, 0, 1, 0, ""},
        {"blanks around key and value", " k \t= v \r\n", "k", 64, 0, 2, 0, "v"},
        {"further equals belong to the value", "k=a=b\n", "k", 64, 0, 4, 0, "a=b"},
        {"leading equals are skipped", "==k=v\n", "k", 64, 0, 2, 0, "v"},
        {"quoted key", "\"k\"=v\n", "k", 64, 0, 2, 0, "v"},
        {"no final newline", "a=1\nk=v", "k", 64, 0, 2, 0, "v"},
        {"hash comment never matches", "#k=1\n", "#k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"semicolon comment never matches", ";k=1\n", ";k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"blank before hash is a key", " #x=1\n", "#x", 64, 0, 2, 0, "1"},
        {"keys are case-sensitive", "K=1\n", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"first occurrence", "k=1\nk=22\n", "k", 64, 0, 2, 0, "1"},
        {"last occurrence", "k=1\nk=22\n", "k", 64, VLIBC_FILE_KEY_LAST, 3, 0, "22"},
        {"first match without value ends the search", "k\nk=1\n", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"a key without value stops the copying", "k=1\nk\nk=333\n", "k", 64, VLIBC_FILE_KEY_LAST, 4, 0, "1"},
        {"ten characters into ten bytes", "k=0123456789\n", "k", 10, 0, -1, VLIBC_ERR_BUFFER_TOO_SMALL, ""},
        {"ten characters into eleven bytes", "k=0123456789\n", "k", 11, 0, 11, 0, "0123456789"},
        {"a line of any length", "a=1\nk=" + longValue + "\n", "k", 100001, 0, 100001, 0, longValue},
        {"empty file", "", "k", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.content);
        // Successful cases expect code 0, so a code left by the case before must be wiped first.
        ClearError();
        // The buffer has exactly the size that is passed on and is filled with a non-NUL byte, so
        // a value stored without its terminator would show up with 0x7f bytes behind it.
        std::string buf(c.size, '\x7f');
        EXPECT_EQ(c.ret, VLIBCFileGetKeyValue(kFile, c.key, buf.data(), c.size, c.flags));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        // After 0 or -1 the buffer's content is not part of what is checked; the value column is
        // then just a placeholder.
        if (c.ret > 0) {
            EXPECT_EQ(c.value, std::string(buf.c_str()));
        }
    }
}

// A null buffer with size 0 asks for the size needed: "hello" is 5 characters, plus the NUL makes
// 6. A real buffer with size 0 is not such a question but a buffer that is too small, so it fails
// and must stay untouched.
TEST_F(KeyValueFileTest, GetKeyValueMeasuresWithoutABuffer)
{
    Write(kFile, "k=hello\n");
    EXPECT_EQ(6, VLIBCFileGetKeyValue(kFile, "k", nullptr, 0, 0));
    char small[2] = {'x', 'x'};
    ClearError();
    EXPECT_EQ(-1, VLIBCFileGetKeyValue(kFile, "k", small, 0, 0)) << "a buffer of size 0";
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_EQ('x', small[0]);
}

TEST_F(KeyValueFileTest, GetKeyValueRefusals)
{
    Write(kFile, "k=1\n");
    char buf[8];
    struct Case {
        const char *name;
        const char *file;
        const char *key;
        char *buf;
        int size;
        int flags;
        int code;
        // The expected text is the failed condition as the log prints it, with NULL already
        // expanded to ((void *)0). A null entry means that no argument message is looked for, as
        // with the missing file, which is an open error rather than a bad argument.
        const char *logged;
    } cases[] = {
        {"no path", nullptr, "k", buf, 8, 0, VLIBC_ERR_BAD_ARGUMENT, "(((void *)0) != szFile)=[0]"},
        {"no key", kFile, nullptr, buf, 8, 0, VLIBC_ERR_BAD_ARGUMENT, "(((void *)0) != szKey)"},
        {"negative flags", kFile, "k", buf, 8, -1, VLIBC_ERR_BAD_ARGUMENT, "(0 <= flags)"},
        {"negative size", kFile, "k", buf, -1, 0, VLIBC_ERR_BAD_ARGUMENT, "(0 <= cbValue)"},
        {"size without a buffer", kFile, "k", nullptr, 8, 0, VLIBC_ERR_BAD_ARGUMENT,
         "(0 == cbValue || ((void *)0) != szValue)"},
        {"missing file", "/etc/none.conf", "k", buf, 8, 0, VLIBC_ERR_OPEN, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        // The cases share the log, so a message of an earlier refusal would otherwise satisfy the
        // check of a later one.
        app.ClearLog();
        EXPECT_EQ(-1, VLIBCFileGetKeyValue(c.file, c.key, c.buf, c.size, c.flags));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        // The recorded error also carries the source file that set it, here the public function's
        // own file, for bad arguments and for the failed open alike.
        EXPECT_STREQ("file_get_key_value.cpp", VLIBCErrorFileGet());
        if (c.logged) {
            EXPECT_TRUE(app.Logged("file_get_key_value.cpp:")) << c.logged;
            EXPECT_TRUE(app.Logged(std::string("Invaild Argument ") + c.logged)) << c.logged;
        }
    }
}

// The default is 7 so that it cannot be mistaken for the answers 1 (equal) and 0 (different). It
// comes back when the key is absent, but not when the file cannot be read.
TEST_F(KeyValueFileTest, CheckKeyValue)
{
    struct Case {
        const char *name;
        std::string content;
        const char *expect;
        int def;
        int ret;
    } cases[] = {
        {"equal ignoring case", "k=Yes\n", "yes", 7, 1},
        {"different", "k=no\n", "yes", 7, 0},
        {"absent gives the default", "a=1\n", "yes", 7, 7},
        {"empty value", "k= \n", "", 7, 1},
        {"value too long for the check", "k=" + std::string(600, 'y') + "\n", "y", 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.content);
        EXPECT_EQ(c.ret, VLIBCFileCheckKeyValue(kFile, "k", c.expect, c.def));
    }
    ClearError();
    // An unreadable file answers 0 and not the default 7, so by the return value alone it looks
    // like a different value; the log line tells them apart.
    EXPECT_EQ(0, VLIBCFileCheckKeyValue("/etc/none.conf", "k", "x", 7)) << "read error";
    EXPECT_TRUE(app.Logged("VLIBCFileGetKeyValue(/etc/none.conf) failed [0x0900 "));
    ClearError();
    EXPECT_EQ(0, VLIBCFileCheckKeyValue(kFile, "k", nullptr, 7));
    // A null expected value also answers 0, which leaves the error code as the sign that the
    // comparison never took place.
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(KeyValueFileTest, SetKeyValueRewritesTheFile)
{
    // Placed both before and after the key's line, so a writer working with a fixed line buffer
    // would split or cut one of them.
    const std::string longLine = std::string(70000, 'x') + "=1\n";
    // The explicit length 10 is needed because of the NUL inside: built from the literal alone,
    // the string would end after "a=x".
    const std::string withNul("a=x\0y\nk=1\n", 10);
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        const char *value;
        const char *format;
        std::string after;
    } cases[] = {
        {"first replaced, later dropped", true, "a=1\nk=1\nb=1\nk=3\n", "2", nullptr, "a=1\nk=2\nb=1\n"},
        {"no final newline", true, "a=1", "2", nullptr, "a=1\nk=2\n"},
        {"empty file", true, "", "2", nullptr, "k=2\n"},
        {"missing file", false, "", "2", nullptr, "k=2\n"},
        {"the key keeps its spelling", true, " k = 1\n", "2", nullptr, " k =2\n"},
        {"quoted format", true, "k=\"1\"\n", "a b", "%s=\"%s\"\n", "k=\"a b\"\n"},
        {"comments are no keys", true, "#k=1\n;k=1\n", "2", nullptr, "#k=1\n;k=1\nk=2\n"},
        {"key without equals is replaced", true, "k\n", "2", nullptr, "k=2\n"},
        {"empty value", true, "k=1\n", "", nullptr, "k=\n"},
        {"long lines kept whole", true, longLine + "k=1\n" + longLine, "2", nullptr, longLine + "k=2\n" + longLine},
        {"bytes kept as they are", true, withNul, "2", nullptr, std::string("a=x\0y\nk=2\n", 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The path still holds the previous case's result, and the "missing file" case needs it
        // gone.
        unlink(kFile);
        if (c.exists) {
            Write(kFile, c.before);
        }
        // The result is 1 whether the line was replaced, appended or written to a new file; only
        // the content tells these apart. A replaced line keeps the text before its equals sign, so
        // " k = 1" becomes " k =2".
        EXPECT_EQ(1, VLIBCFileSetKeyValue(kFile, "k", c.value, c.format));
        EXPECT_EQ(c.after, Read(kFile));
        // A rewrite's temporary file would lie in the same folder under a name ending in "." and
        // six characters, so an empty list shows that it was renamed or removed.
        EXPECT_TRUE(TempFilesIn("/etc").empty());
    }
}

// A '%' of the line format's text, written "%%", is written once by every
// writer of pairs, of key-value files and of sections alike.
TEST_F(KeyValueFileTest, APercentOfTheFormatIsWrittenOnce)
{
    constexpr const char *kFormat = "%s=%s 100%%\n";
    // The "add section" case captures this hash by reference, so it has to live as long as the
    // table.
    HashGuard h{{"k", "v"}};
    struct Case {
        const char *name;
        std::function<int()> write;
        std::string after;
    } cases[] = {
        {.name = "set key",
         .write = [] { return VLIBCFileSetKeyValue(kFile, "k", "v", kFormat); },
         .after = "k=v 100%\n"},
        {.name = "set keys",
         .write =
             [] {
                 // VLIBCFileSetKeys takes the address of the hash handle, so this case builds a
                 // hash of its own, freed when the lambda returns.
                 HashGuard keys{{"k", "v"}};
                 return VLIBCFileSetKeys(kFile, &keys.hash, nullptr, kFormat);
             },
         .after = "k=v 100%\n"},
        {.name = "add section",
         .write = [&] { return VLIBCFileAddSection(kFile, "a", h.hash, kFormat); },
         .after = "\n[a]\nk=v 100%\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kFile);
        Write(kFile, "");
        ClearError();
        EXPECT_EQ(1, c.write());
        EXPECT_EQ(c.after, Read(kFile));
    }
    // Any other conversion is still refused, and nothing is written.
    EXPECT_EQ(-1, VLIBCFileSetKeyValue(kFile, "k", "v", "%s=%d\n"));
    EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
    // The refused call ran on the file the last table case left behind, hence the section text;
    // reordering the cases would change what is expected here.
    EXPECT_EQ("\n[a]\nk=v 100%\n", Read(kFile));
}

TEST_F(KeyValueFileTest, SetKeyValueCreatesWithTheUsualMode)
{
    // The umask belongs to the whole process, so it is put back right after the call. A new file
    // starts from 0666, and 0666 without the bits of 027 is 0640.
    mode_t old = umask(027);
    EXPECT_EQ(1, VLIBCFileSetKeyValue("/etc/new.conf", "k", "v", nullptr));
    umask(old);
    EXPECT_EQ(0640u, StatOf("/etc/new.conf").st_mode & 07777);
    EXPECT_EQ("k=v\n", Read("/etc/new.conf"));
}

// A line break inside a value would start a line of its own: "1\nadmin=yes" would store a second
// key, admin. A format has to hold exactly two %s, an equals sign and a newline, since without
// them the written line could not be read back as one pair.
TEST_F(KeyValueFileTest, SetKeyValueRefusesWhatCannotBeStored)
{
    struct Case {
        const char *name;
        const char *key;
        const char *value;
        const char *format;
        int code;
    } cases[] = {
        {"line feed in the value", "k", "1\nadmin=yes", nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"carriage return in the value", "k", "1\r", nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"line feed in the key", "a\nk", "1", nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"no key", nullptr, "1", nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"no value", "k", nullptr, nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"number conversion", "k", "1", "%s=%d\n", VLIBC_ERR_BAD_FORMAT},
        {"three conversions", "k", "1", "%s=%s%s\n", VLIBC_ERR_BAD_FORMAT},
        {"a percent sign that is no conversion", "k", "1", "%s=%s%\n", VLIBC_ERR_BAD_FORMAT},
        {"no equals", "k", "1", "%s: %s\n", VLIBC_ERR_BAD_FORMAT},
        {"no newline", "k", "1", "%s=%s", VLIBC_ERR_BAD_FORMAT},
    };
    // The key is already present, so a write that slipped through would change its line and be
    // noticed.
    const std::string before = "a=1\nk=1\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, before);
        ClearError();
        EXPECT_EQ(-1, VLIBCFileSetKeyValue(kFile, c.key, c.value, c.format));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_EQ(before, Read(kFile));
    }
}

// A key whose line the readers would take for a comment, for another key or
// for none is refused before anything is written; one that reads back as
// written is stored.
TEST_F(KeyValueFileTest, SetKeyValueRefusesAKeyThatWouldNotReadBack)
{
    // The refused keys are those the reader would alter or skip: blanks at either end and a
    // surrounding pair of quotes are stripped, an equals sign ends the key or is skipped at the
    // start, and a leading # or ; makes a comment. A single quote mark, an inner blank or a later
    // # or ; survives reading, so those keys are stored.
    struct Case {
        const char *key;
        bool stored;
    } cases[] = {
        {"", false},    {"x=y", false}, {"=x", false},    {"#x", false}, {";x", false}, {" x", false}, {"x ", false},
        {"\tx", false}, {"x\t", false}, {"\"x\"", false}, {"x y", true}, {"x#", true},  {"\"x", true}, {"x;y", true},
    };
    // The line of x is the bait: " x" or a quoted "x" would be read back as x, so storing such a
    // key could clash with this line.
    const std::string before = "a=1\nx=1\n";
    // The cast gives both list elements the same type, without which the loop's list would not
    // compile. The null entry selects the default format.
    for (const char *format : {static_cast<const char *>(nullptr), "%s=\"%s\"\n"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("key [") + c.key + "], format " + (format ? format : "default"));
            Write(kFile, before);
            ClearError();
            app.ClearLog();
            if (!c.stored) {
                EXPECT_EQ(-1, VLIBCFileSetKeyValue(kFile, c.key, "v", format));
                EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
                EXPECT_TRUE(app.Logged("Invaild Argument ("));
                EXPECT_EQ(before, Read(kFile));
                continue;
            }
            EXPECT_EQ(1, VLIBCFileSetKeyValue(kFile, c.key, "v", format));
            char value[8] = "";
            // The result 2 is the one character "v" plus its NUL, read through the same key that
            // was written.
            EXPECT_EQ(2, VLIBCFileGetKeyValue(kFile, c.key, value, sizeof(value), 0));
            EXPECT_STREQ("v", value);
            EXPECT_EQ(2, VLIBCFileGetKeyValue(kFile, "x", value, sizeof(value), 0)) << "x keeps its own line";
            EXPECT_STREQ("1", value);
        }
    }
}

TEST_F(KeyValueFileTest, OnlyAMissingFileIsCreated)
{
    Write("/etc/plain", "x\n");
    // A link to itself makes opening fail with a loop error, which must not be taken for a file
    // that does not exist yet.
    ASSERT_EQ(0, symlink("/etc/loop", "/etc/loop"));
    ASSERT_EQ(0, mkdir("/etc/dir.conf", 0755));
    struct Case {
        const char *name;
        const char *path;
        int code;
    } cases[] = {
        {"path through a regular file", "/etc/plain/kv.conf", VLIBC_ERR_OPEN},
        {"loop of links", "/etc/loop", VLIBC_ERR_OPEN},
        {"a directory", "/etc/dir.conf", VLIBC_ERR_OPEN},
        {"missing folder", "/etc/nodir/kv.conf", VLIBC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        EXPECT_EQ(-1, VLIBCFileSetKeyValue(c.path, "k", "1", nullptr));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_STREQ("file_set_key_value.cpp", VLIBCErrorFileGet()) << "the caller's file";
    }
    EXPECT_EQ("x\n", Read("/etc/plain"));
    // StatOf uses lstat, so it sees the link itself; following it would fail.
    EXPECT_TRUE(S_ISLNK(StatOf("/etc/loop").st_mode));
    EXPECT_TRUE(S_ISDIR(StatOf("/etc/dir.conf").st_mode));
    EXPECT_TRUE(TempFilesIn("/etc").empty());
}

// The result is the number of lines removed, so "k=1" and " k = 3" together give 2. A line without
// an equals sign counts as well, and a last line without a newline is removed whole.
TEST_F(KeyValueFileTest, RemoveKey)
{
    struct Case {
        const char *name;
        std::string before;
        int ret;
        std::string after;
    } cases[] = {
        {"every occurrence", "a=1\nk=1\nb=2\n k = 3\n", 2, "a=1\nb=2\n"},
        {"key without value", "k\na=1\n", 1, "a=1\n"},
        {"comments stay", "#k=1\n;k=2\nk=3", 1, "#k=1\n;k=2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        EXPECT_EQ(c.ret, VLIBCFileRemoveKey(kFile, "k"));
        EXPECT_EQ(c.after, Read(kFile));
    }
}

TEST_F(KeyValueFileTest, RemovingAnAbsentKeyLeavesTheFileAlone)
{
    Write(kFile, "a=1\n#k=2\n");
    // A time far in the past makes a write visible, since it would move the modification time to
    // the present.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, kFile, times, 0));
    // The inode catches a file replaced by an identical copy, even one whose times were carried
    // over.
    const ino_t inode = StatOf(kFile).st_ino;
    ClearError();
    EXPECT_EQ(0, VLIBCFileRemoveKey(kFile, "k"));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    struct stat st = StatOf(kFile);
    EXPECT_EQ(1000000000, st.st_mtim.tv_sec);
    EXPECT_EQ(inode, st.st_ino);
    EXPECT_TRUE(TempFilesIn("/etc").empty());

    ClearError();
    // A missing file is a failure, -1, whereas an absent key is 0 with "not found".
    EXPECT_EQ(-1, VLIBCFileRemoveKey("/etc/none.conf", "k"));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

TEST_F(KeyValueFileTest, GetKeys)
{
    // Holds one line of each kind that matters. With "=" as separator, the d line has none, "=e=5"
    // gives e because the leading one is skipped, " =6" has no key, and "f=" counts as a pair with
    // an empty value, although VLIBCFileGetKeyValue reports such a key as not found.
    Write(kFile, "a=1\n#b=2\n;c=3\n d : \"4 4\" \n=e=5\nnokey\n =6\nf=\na=7\nlast=8");
    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char *name;
        std::vector<const char *> wanted; // empty: no list
        // Tells a null list from an empty one, which a vector alone cannot express; both ask for
        // every pair.
        bool list;
        const char *sep;
        Pairs pairs;
    } cases[] = {
        {"every pair, a later line wins", {}, false, "=", {{"a", "7"}, {"e", "5"}, {"f", ""}, {"last", "8"}}},
        {"an empty list wants every pair", {}, true, "=", {{"a", "7"}, {"e", "5"}, {"f", ""}, {"last", "8"}}},
        {"wanted keys: the first occurrence", {"a", "last", "zz"}, true, "=", {{"a", "1"}, {"last", "8"}}},
        {"a set of separators", {"d", "e"}, true, ":=", {{"d", "4 4"}, {"e", "5"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VLIBC_SZ_LIST *wanted = c.list ? VLIBCSzListAlloc(0) : nullptr;
        for (const char *w : c.wanted) {
            VLIBCSzListPush(&wanted, w);
        }
        HashGuard h;
        // The result counts distinct keys in the hash, not lines: a stands twice in the file, yet
        // the full reading gives 4. A wanted key that is absent, such as zz, adds nothing.
        EXPECT_EQ(static_cast<int>(c.pairs.size()), VLIBCFileGetKeys(kFile, wanted, &h.hash, c.sep));
        EXPECT_EQ(c.pairs, h.Pairs());
        VLIBCSzListFree(wanted);
    }
    HashGuard h;
    ClearError();
    EXPECT_EQ(-1, VLIBCFileGetKeys("/etc/none", nullptr, &h.hash, "="));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    ClearError();
    EXPECT_EQ(-1, VLIBCFileGetKeys(kFile, nullptr, &h.hash, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Unlike VLIBCFileSetKeyValue, this replaces the first line of a key and keeps later ones, so
// "k=9" stays, and "k = 1" becomes "k=2" without its old blanks. The result counts the keys acted
// on: in the first case a is dropped, k replaced and n appended, which makes 3.
TEST_F(KeyValueFileTest, SetKeys)
{
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        bool remove;
        int ret;
        std::string after;
    } cases[] = {
        {"replace, drop, append after a missing newline", true, "a=1\n# k=0\n\nk = 1\nk=9\nb=2", true, 3,
         "# k=0\n\nk=2\nk=9\nb=2\nn=3\n"},
        {"without a remove hash", true, "a=1\nk=1\n", false, 2, "a=1\nk=2\nn=3\n"},
        {"comments and blank lines are copied", true, " ;k=1\n\t#n=1\n \n", false, 2, " ;k=1\n\t#n=1\n \nk=2\nn=3\n"},
        {"missing file", false, "", false, 1, "k=2\nn=3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kFile);
        if (c.exists) {
            Write(kFile, c.before);
        }
        HashGuard set{{"k", "2"}, {"n", "3"}};
        // The key alone decides the removal: "a=1" is dropped although the value given here is
        // empty.
        HashGuard remove{{"a", ""}};
        int ret = VLIBCFileSetKeys(kFile, &set.hash, c.remove ? &remove.hash : nullptr, nullptr);
        // For the missing file the table says 1 and this adds 1, giving 2 for the two keys
        // written.
        EXPECT_EQ(c.ret + (c.exists ? 0 : 1), ret);
        // Two keys of the set hash fit in either order in an appended tail.
        std::string after = Read(kFile);
        if (after != c.after) {
            std::string swapped = c.after;
            // Only where the two lines stand next to each other is the swapped order accepted.
            // Elsewhere the search finds nothing, swapped still equals the expected text, and the
            // comparison below fails with both texts shown.
            size_t at = swapped.find("k=2\nn=3\n");
            if (at != std::string::npos) {
                swapped.replace(at, 8, "n=3\nk=2\n");
            }
            EXPECT_EQ(swapped, after);
        }
        EXPECT_TRUE(TempFilesIn("/etc").empty());
    }
    // Relies on the "missing file" case being the last of the table, as that is the one whose file
    // was newly created.
    EXPECT_EQ(0644u, StatOf(kFile).st_mode & 07777) << "a missing file gets mode 0644";

    Write(kFile, "k=1\n");
    HashGuard bad{{"k", "2\nadmin=1"}};
    ClearError();
    EXPECT_EQ(-1, VLIBCFileSetKeys(kFile, &bad.hash, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("k=1\n", Read(kFile));
}

TEST_F(KeyValueFileTest, TempfileOpen)
{
    // Has to be a writable array, because the six X are replaced in place by the name actually
    // chosen.
    char name[] = "/etc/t.XXXXXX";
    FILE *f = VLIBCFileTempfileOpen(name);
    ASSERT_NE(nullptr, f);
    EXPECT_STRNE("/etc/t.XXXXXX", name);
    EXPECT_EQ(3, static_cast<int>(fwrite("abc", 1, 3, f)));
    fclose(f);
    // Reading comes after fclose, since until then the three bytes may still sit in the stream's
    // buffer.
    EXPECT_EQ("abc", Read(name));

    struct Case {
        const char *name;
        const char *tmpl;
        int code;
    } cases[] = {
        {"no template", nullptr, VLIBC_ERR_BAD_ARGUMENT},
        {"no XXXXXX", "/etc/t.abc", VLIBC_ERR_OPEN},
        {"missing folder", "/nodir/t.XXXXXX", VLIBC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A writable copy, as the function may change the template it is given. The null case
        // passes nullptr itself and leaves this string unused.
        std::string tmpl = c.tmpl ? c.tmpl : "";
        ClearError();
        EXPECT_EQ(nullptr, VLIBCFileTempfileOpen(c.tmpl ? tmpl.data() : nullptr));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
}

} // namespace
