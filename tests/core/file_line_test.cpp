// Plain text files edited line by line, and the small file predicates.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_fixture.h"
#include "list_items.h"
#include "vlibc/file.h"
#include "vlibc/list.h"

namespace {

using namespace filetest;
using LineFileTest = vexasim::ApplianceTest;

// The table-driven tests below rebuild this file for each row, so a row never starts from what the
// row before it left behind.
constexpr const char *kFile = "/etc/lines";

// Flag 0x200 puts the new line after the anchor instead of before it, and 0x001 makes the last
// match the anchor instead of the first. With "x1\nx2\ny\n", pattern "x" and 0x001 the anchor is
// x2, so N lands between x1 and x2; with 0x200 alone the anchor is x1 and N lands in the same
// place. Without a pattern the anchor is the file itself: its start, or with 0x200 its end.
TEST_F(LineFileTest, AddLine)
{
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        const char *pattern;
        int flags;
        int ret;
        std::string after;
    } cases[] = {
        {"no pattern, no flags: first line", true, "a\nb\n", nullptr, 0, 1, "N\na\nb\n"},
        {"no pattern, after: last line", true, "a\nb\n", nullptr, 0x200, 1, "a\nb\nN\n"},
        {"appending mends a missing newline", true, "a\nb", nullptr, 0x200, 1, "a\nb\nN\n"},
        {"before the first match", true, "x1\nx2\ny\n", "x", 0, 1, "N\nx1\nx2\ny\n"},
        {"before the last match", true, "x1\nx2\ny\n", "x", 0x001, 1, "x1\nN\nx2\ny\n"},
        {"after the first match", true, "x1\nx2\ny\n", "x", 0x200, 1, "x1\nN\nx2\ny\n"},
        {"after the last match", true, "x1\ny\nx2\ny\n", "x", 0x201, 1, "x1\ny\nx2\nN\ny\n"},
        {"after the last line", true, "y\nx1\nx2\n", "x", 0x201, 1, "y\nx1\nx2\nN\n"},
        {"after a last line without newline", true, "y\nx1", "x", 0x201, 1, "y\nx1\nN\n"},
        {"no match", true, "a\nb\n", "x", 0, 0, "a\nb\n"},
        {"comment lines never match", true, "#x\n", "x", 0, 0, "#x\n"},
        {"empty file", true, "", nullptr, 0, 1, "N\n"},
        {"missing file", false, "", "x", 0, 1, "N\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is ignored because the file may not exist yet. Rows with exists false depend
        // on this removal to start without a file.
        unlink(kFile);
        if (c.exists) {
            Write(kFile, c.before);
        }
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileAddLine(kFile, c.pattern, "N", c.flags));
        // A return of 0 means no line matched, and it comes with the not-found code. A missing
        // file is different: even with a pattern that cannot match, the line becomes the new
        // file's content and the call returns 1 with no error.
        EXPECT_EQ(c.ret == 0 ? VLIBC_ERR_NOT_FOUND : 0, VLIBCErrorCodeGet());
        EXPECT_EQ(c.after, Read(kFile));
        // Holds for the rows that change nothing as well: a call that ends without a match must
        // not leave a half-made copy beside the file.
        EXPECT_TRUE(TempFilesIn("/etc").empty());
    }
}

// The return value is the line's length plus one for the terminator, with the newline dropped:
// "b=2" gives 4. The same sum decides whether it fits, so "abc" needs exactly size 4, while "abcd"
// needs 5 and fails with -1 when given 4.
TEST_F(LineFileTest, GetLine)
{
    // Long enough to show up a fixed-size line buffer inside the call. Its row passes size 5001,
    // which is 5000 characters and the terminator.
    const std::string longLine(5000, 'x');
    struct Case {
        const char *name;
        std::string content;
        const char *pattern;
        int size;
        int flags;
        int ret;
        int code;
        std::string line;
    } cases[] = {
        {"first match", "a=1\nb=2\nb=3\n", "b=", 64, 0, 4, 0, "b=2"},
        {"last match", "a=1\nb=2\nb=3\n", "b=", 64, 0x001, 4, 0, "b=3"},
        {"prefix", "ab\nba\n", "b", 64, 0x002, 3, 0, "ba"},
        {"no final newline", "ab", "a", 64, 0, 3, 0, "ab"},
        {"no match", "ab\n", "x", 64, 0, 0, VLIBC_ERR_NOT_FOUND, ""},
        {"just fits", "abc\n", "a", 4, 0, 4, 0, "abc"},
        {"does not fit", "abcd\n", "a", 4, 0, -1, VLIBC_ERR_BUFFER_TOO_SMALL, ""},
        {"a line of any length", "a\n" + longLine + "\n", "xx", 5001, 0, 5001, 0, longLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.content);
        ClearError();
        // Filled with a non-zero byte so that the terminator has to come from the call. In the
        // "just fits" row a missing one would make the text read "abc\x7f" instead of "abc".
        std::string buf(c.size, '\x7f');
        EXPECT_EQ(c.ret, VLIBCFileGetLine(kFile, c.pattern, buf.data(), c.size, c.flags));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        // The buffer's content is only compared on success; after 0 or -1 nothing is promised here
        // about what it holds.
        if (c.ret > 0) {
            EXPECT_EQ(c.line, std::string(buf.c_str()));
        }
    }
    char buf[8];
    // Each row spoils one argument of an otherwise good call. The last row's arguments are all
    // well formed and only the file is absent, which must give the open error rather than the
    // argument error.
    struct Bad {
        const char *file;
        const char *pattern;
        char *buf;
        int size;
        int flags;
        int code;
    } bad[] = {
        {nullptr, "a", buf, 8, 0, VLIBC_ERR_BAD_ARGUMENT},   {kFile, nullptr, buf, 8, 0, VLIBC_ERR_BAD_ARGUMENT},
        {kFile, "a", nullptr, 8, 0, VLIBC_ERR_BAD_ARGUMENT}, {kFile, "a", buf, 0, 0, VLIBC_ERR_BAD_ARGUMENT},
        {kFile, "a", buf, 8, -1, VLIBC_ERR_BAD_ARGUMENT},    {"/etc/none", "a", buf, 8, 0, VLIBC_ERR_OPEN},
    };
    for (const Bad &b : bad) {
        ClearError();
        EXPECT_EQ(-1, VLIBCFileGetLine(b.file, b.pattern, b.buf, b.size, b.flags));
        EXPECT_EQ(b.code, VLIBCErrorCodeGet());
    }
}

// A missing file and a file without a match are told apart: the first returns 1 and, given a text,
// ends up holding just that text, while the second returns 0 and stays as it was. A replaced last
// line gains a newline even if the old one had none, so "a\nxb" becomes "a\nN\n".
TEST_F(LineFileTest, SetLine)
{
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        const char *text;
        int flags;
        int ret;
        std::string after;
    } cases[] = {
        {"replaces the first match", true, "a\nxa\nxb\n", "N", 0, 1, "a\nN\nxb\n"},
        {"replaces the last match", true, "a\nxa\nxb\n", "N", 0x001, 1, "a\nxa\nN\n"},
        {"text NULL deletes exactly one line", true, "xa\nxb\n", nullptr, 0, 1, "xb\n"},
        {"last line without newline", true, "a\nxb", "N", 0, 1, "a\nN\n"},
        {"no match", true, "a\n", "N", 0, 0, "a\n"},
        {"missing file", false, "", "N", 0, 1, "N\n"},
        {"missing file, no text", false, "", nullptr, 0, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kFile);
        if (c.exists) {
            Write(kFile, c.before);
        }
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileSetLine(kFile, "x", c.text, c.flags));
        EXPECT_EQ(c.ret == 0 ? VLIBC_ERR_NOT_FOUND : 0, VLIBCErrorCodeGet());
        EXPECT_EQ(c.after, Read(kFile));
    }
}

// Here the text must equal the whole line, unlike the pattern searches above: "xx" and " x" are
// not matches for "x". The return value is the number of matching lines dealt with, limited by the
// maximum when that is positive. With maximum 0 the file stays as it is but the matches are still
// counted, so "x\nx\nxx\n" gives 2.
TEST_F(LineFileTest, ReplaceLine)
{
    struct Case {
        const char *name;
        std::string before;
        const char *newLine;
        int max;
        int ret;
        std::string after;
    } cases[] = {
        {"maximum 1 changes only the first", "x\nx\nx\n", "N", 1, 1, "N\nx\nx\n"},
        {"negative maximum changes all", "x\ny\nx", "N", -1, 2, "N\ny\nN\n"},
        {"new NULL drops", "x\ny\nx\n", nullptr, 5, 2, "y\n"},
        {"maximum 0 only counts", "x\nx\nxx\n", "N", 0, 2, "x\nx\nxx\n"},
        {"exact text only", "xx\n x\n", "N", -1, 0, "xx\n x\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileReplaceLine(kFile, "x", c.newLine, c.max));
        // Maximum 0 is left out of the not-found rule, because a count of zero is a valid answer
        // to a pure counting call.
        EXPECT_EQ(c.ret == 0 && c.max != 0 ? VLIBC_ERR_NOT_FOUND : 0, VLIBCErrorCodeGet());
        EXPECT_EQ(c.after, Read(kFile));
    }
    // Unlike adding or setting a line, replacing does not create a missing file, even though a new
    // text is given.
    ClearError();
    EXPECT_EQ(-1, VLIBCFileReplaceLine("/etc/none", "x", "y", 1));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
}

// The return value says whether anything changed, not how many lines did: two lines are commented
// in the first row and it is still 1. Commenting puts the # in the first column and keeps the
// indent after it, so "  ntp b" becomes "#  ntp b". Uncommenting drops the blanks before the #
// along with it, so "  #ntp b" becomes "ntp b" and the indent is not restored.
TEST_F(LineFileTest, LineComment)
{
    struct Case {
        const char *name;
        std::string before;
        int uncomment;
        int ret;
        std::string after;
    } cases[] = {
        {"comments matching lines", "ntp a\n  ntp b\nother\n", 0, 1, "#ntp a\n#  ntp b\nother\n"},
        {"already commented", "#ntp a\n  # ntp b\n", 0, 0, "#ntp a\n  # ntp b\n"},
        {"uncomments", "#ntp a\n  #ntp b\n#other\n", 1, 1, "ntp a\nntp b\n#other\n"},
        {"nothing to uncomment", "ntp a\n", 1, 0, "ntp a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write(kFile, c.before);
        // A fixed time in the past makes a rewrite visible even if it put back the same bytes,
        // since that would move the modification time to the present.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, kFile, times, 0));
        ClearError();
        EXPECT_EQ(c.ret, VLIBCFileLineComment(kFile, "ntp", c.uncomment));
        EXPECT_EQ(c.after, Read(kFile));
        if (c.ret == 0) {
            EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
            EXPECT_EQ(1000000000, StatOf(kFile).st_mtim.tv_sec) << "file untouched";
        }
        EXPECT_TRUE(TempFilesIn("/etc").empty());
    }
}

// Both paths fail to open for a reason other than absence: one goes through a regular file as if
// it were a folder, the other is a link to itself. Creating the file is right only when it is
// really missing, so both calls must report the open error here.
TEST_F(LineFileTest, OnlyAMissingFileIsCreated)
{
    Write("/etc/plain", "x\n");
    ASSERT_EQ(0, symlink("/etc/loop", "/etc/loop"));
    for (const char *path : {"/etc/plain/f", "/etc/loop"}) {
        SCOPED_TRACE(path);
        ClearError();
        EXPECT_EQ(-1, VLIBCFileAddLine(path, nullptr, "N", 0));
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
        ClearError();
        EXPECT_EQ(-1, VLIBCFileSetLine(path, "x", "N", 0));
        EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    }
    // Putting a new file in place by renaming it over the path would have turned the link into a
    // regular file.
    EXPECT_TRUE(S_ISLNK(StatOf("/etc/loop").st_mode));
}

// Owns one list for the length of a scope. The library calls are given the address of the pointer,
// so the destructor frees whatever pointer they left there, also when an assertion ends the test
// early.
struct ListGuard {
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    ~ListGuard() { VLIBCSzListFree(list); }
    std::vector<std::string> Items() const { return listtest::Items(list); }
};

// Lines are appended to what the list already holds and keep their newlines. A long line is split
// into pieces of at most 1023 characters: 3000 is 1023 + 1023 + 954, and only the last piece
// carries the newline.
TEST_F(LineFileTest, ReadLines)
{
    const std::string longLine(3000, 'x');
    Write(kFile, "a\n" + longLine + "\nlast");
    ListGuard g;
    VLIBCSzListPush(&g.list, "before");
    EXPECT_EQ(0, VLIBCFileReadLines(kFile, &g.list));
    EXPECT_EQ((std::vector<std::string>{"before", "a\n", std::string(1023, 'x'), std::string(1023, 'x'),
                                        std::string(954, 'x') + "\n", "last"}),
              g.Items());

    ClearError();
    EXPECT_EQ(-1, VLIBCFileReadLines("/etc/none", &g.list));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    // The file exists this time, so the error can only come from the null list.
    VLIBC_SZ_LIST *none = nullptr;
    ClearError();
    EXPECT_EQ(-1, VLIBCFileReadLines(kFile, &none));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Links are judged by their target: link_dir counts as a directory, while the dangling link
// belongs to neither kind. The fifo is there to show that anything else is skipped, even when no
// kind is asked for.
TEST_F(LineFileTest, EnumDir)
{
    Appliance::MakeDirs("/etc/d/sub_a");
    Appliance::MakeDirs("/etc/d/other");
    Write("/etc/d/file_a", "");
    Write("/etc/d/file_b", "");
    ASSERT_EQ(0, symlink("sub_a", "/etc/d/link_dir"));
    ASSERT_EQ(0, symlink("nowhere", "/etc/d/link_dangling"));
    ASSERT_EQ(0, mkfifo("/etc/d/fifo", 0600));
    struct Case {
        const char *name;
        const char *pattern;
        int flags;
        std::vector<std::string> items;
    } cases[] = {
        {"both kinds", nullptr, 0, {"file_a", "file_b", "link_dir", "other", "sub_a"}},
        {"directories", nullptr, VLIBC_FILE_ENUM_DIR, {"link_dir", "other", "sub_a"}},
        {"regular files", nullptr, VLIBC_FILE_ENUM_REG, {"file_a", "file_b"}},
        {"pattern anywhere", "_a", 0, {"file_a", "sub_a"}},
        {"pattern as prefix", "file", VLIBC_FILE_ENUM_REG | VLIBC_FILE_LINE_PREFIX, {"file_a", "file_b"}},
        {"caseless pattern", "SUB", VLIBC_FILE_LINE_UPPER, {"sub_a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListGuard g;
        EXPECT_EQ(static_cast<int>(c.items.size()), VLIBCFileEnumDir("/etc/d", c.pattern, &g.list, c.flags));
        // Directory entries come in no fixed order, so the list is sorted first. The expected
        // items in the table must therefore be written in byte order.
        VLIBCSzListSort(g.list, VLIBC_SZ_LIST_SORT_BYTE);
        EXPECT_EQ(c.items, g.Items());
    }
    ListGuard g;
    ClearError();
    EXPECT_EQ(-1, VLIBCFileEnumDir("/etc/none", nullptr, &g.list, 0));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    ClearError();
    EXPECT_EQ(-1, VLIBCFileEnumDir("/etc/d", nullptr, &g.list, -1));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(LineFileTest, FilePredicatesAndTouch)
{
    Write("/etc/reg", "x");
    Appliance::MakeDirs("/etc/dir");
    ASSERT_EQ(0, symlink("/etc/dir", "/etc/dirlink"));
    // The directory check follows links. The root and a relative path are refused by both checks,
    // even though the root is a directory.
    struct Case {
        const char *path;
        int isDir;
        int isReg;
    } cases[] = {
        {"/etc/dir", 1, 0}, {"/etc/dirlink", 1, 0}, {"/etc/reg", 0, 1}, {"/etc/none", 0, 0},
        {"/", 0, 0},        {"etc/dir", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.isDir, VLIBCFileCheckDir(c.path));
        EXPECT_EQ(c.isReg, VLIBCFileIsRegFile(c.path));
    }
    // The loop above has already made the same failing call for "/", so the log is emptied to make
    // sure the message comes from the call below.
    app.ClearLog();
    ClearError();
    EXPECT_EQ(0, VLIBCFileCheckDir("/"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The expected text stops right after the source file's name and colon, which leaves the line
    // number in the message free to change.
    EXPECT_TRUE(app.Logged("Parameters error. [0x0D00 file_check_dir.cpp:"));

    EXPECT_EQ(0, VLIBCFileTouch("/etc/reg"));
    EXPECT_EQ("x", Read("/etc/reg")) << "an existing file is left alone";
    EXPECT_EQ(0, VLIBCFileTouch("/etc/new"));
    EXPECT_EQ("", Read("/etc/new"));
    EXPECT_EQ(-1, VLIBCFileTouch("/etc/dir"));
    EXPECT_TRUE(app.Logged("file exist: /etc/dir, errno="));
    ClearError();
    EXPECT_EQ(-1, VLIBCFileTouch(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Bad parameters"));

    // These calls build on each other: the renamed file is unlinked once, and the second unlink
    // must fail because the name is gone. Remove, in contrast, is tried on a directory too, which
    // has to be empty at this point.
    EXPECT_EQ(0, VLIBCFileRename("/etc/new", "/etc/new2"));
    EXPECT_EQ(1, VLIBCFileIsRegFile("/etc/new2"));
    EXPECT_EQ(0, VLIBCFileUnlink("/etc/new2"));
    EXPECT_EQ(-1, VLIBCFileUnlink("/etc/new2"));
    EXPECT_EQ(0, VLIBCFileRemove("/etc/reg"));
    EXPECT_EQ(0, VLIBCFileRemove("/etc/dir"));
    EXPECT_EQ(0, VLIBCFileIsRegFile("/etc/reg"));
}

} // namespace
