// The pure pieces of the file family: the line test, the key of a line, the
// line format check, section headers and the creation-time helpers.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/section.h"

namespace {

// With no flags the pattern may sit anywhere in the line. A '#' or ';' in the first column makes
// the line a comment that matches nothing, while " #abc" with its leading space is still searched.
TEST(LineMatch, PrefixSuffixCaselessAndComments)
{
    // The suffix is measured at the first newline, so "def\nxyz" ends in "def". Given both
    // position flags, one is enough: "ab" starts "abc" but does not end it, and the row expects 1.
    // Caseless rows compare whole UTF-8 texts, where "Straße" equals "STRASSE", and a line with
    // invalid UTF-8 gives 0.
    struct Case {
        const char *line;
        const char *pattern;
        int flags;
        int ret;
    } cases[] = {
        {"abcdef\n", "cd", 0, 1},
        {"abcdef\n", "xy", 0, 0},
        {"abcdef\n", "ab", VLIBC_FILE_LINE_PREFIX, 1},
        {"abcdef\n", "cd", VLIBC_FILE_LINE_PREFIX, 0},
        {"abcdef\n", "def", VLIBC_FILE_LINE_SUFFIX, 1},
        {"abcdef", "def", VLIBC_FILE_LINE_SUFFIX, 1},
        {"ef\n", "def", VLIBC_FILE_LINE_SUFFIX, 0},
        {"abcdef\n", "cde", VLIBC_FILE_LINE_SUFFIX, 0},
        {"def\nxyz", "def", VLIBC_FILE_LINE_SUFFIX, 1},
        {"abc\n", "ab", VLIBC_FILE_LINE_PREFIX | VLIBC_FILE_LINE_SUFFIX, 1},
        {"#abc\n", "abc", 0, 0},
        {";abc\n", "abc", 0, 0},
        {" #abc\n", "abc", 0, 1},
        {"abc\n", "", 0, 1},
        {"Share Éclair\n", "éclair", 0, 0},
        {"Share Éclair\n", "éclair", VLIBC_FILE_LINE_UPPER, 1},
        {"Straße 1\n", "STRASSE", VLIBC_FILE_LINE_UPPER | VLIBC_FILE_LINE_PREFIX, 1},
        {"user=admin\n", "USER", VLIBC_FILE_LINE_UPPER | VLIBC_FILE_LINE_SUFFIX, 0},
        {"bad \xff utf-8\n", "bad", VLIBC_FILE_LINE_UPPER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + c.pattern + " / " + std::to_string(c.flags));
        EXPECT_EQ(c.ret, VLIBCFileLineMatch(c.line, c.pattern, c.flags));
    }
    // A refused argument returns 0 just as a plain mismatch does, so only the error code tells
    // them apart.
    struct Bad {
        const char *line;
        const char *pattern;
        int flags;
    } bad[] = {{nullptr, "a", 0}, {"a", nullptr, 0}, {"a", "a", -1}};
    for (const Bad &b : bad) {
        // Cleared for each row, or the code left by the row before would satisfy the check.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(0, VLIBCFileLineMatch(b.line, b.pattern, b.flags));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
}

// The cut does not depend on the answer: "kk=1" is no match for "k" but is still left as "kk".
// Comment lines and lines without an equals sign stay whole. Blanks and quotes around the key are
// ignored, and in "=k=1" the second equals sign is the one cut, leaving "=k".
TEST(KeyLine, LineKeyMatchCutsTheLineAtItsEquals)
{
    struct Case {
        const char *line;
        const char *key;
        int ret;
        const char *lineAfter;
    } cases[] = {
        {"k=1\n", "k", 1, "k"},        {" k = 1\n", "k", 1, " k "},   {"kk=1\n", "k", 0, "kk"},
        {"#k=1\n", "#k", 0, "#k=1\n"}, {";k=1\n", ";k", 0, ";k=1\n"}, {" #k=1\n", "#k", 1, " #k"},
        {"k\n", "k", 1, "k\n"},        {"\"k\"=1", "k", 1, "\"k\""},  {"=k=1", "k", 1, "=k"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The call writes into its argument, so each row needs a writable copy of the literal.
        std::string line(c.line);
        EXPECT_EQ(c.ret, VLIBCFileLineKeyMatch(line.data(), c.key));
        EXPECT_STREQ(c.lineAfter, line.c_str());
    }
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(0, VLIBCFileLineKeyMatch(nullptr, "k"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(KeyLine, CheckFormat)
{
    // "%%" is a '%' of the text: it reads no argument, and makes no "%s".
    struct Case {
        // An accepted format has exactly two "%s", an equals sign between them and a newline after
        // the second. "%%%s=%%%s%%\n" reads as "%%", "%s", "=", "%%", "%s", "%%", newline, and
        // passes; "%%s=%s\n" holds just one conversion and fails.
        const char *format;
        int ret;
    } cases[] = {
        {nullptr, 1},         {"%s=%s\n", 1},   {"%s=\"%s\"\n", 1}, {"%s = %s\n", 1},   {"%s: %s\n", 0},
        {"%s=%s", 0},         {"=%s%s\n", 0},   {"%s%s=\n", 0},     {"%s=%d\n", 0},     {"%s=%s\n%s", 0},
        {"%s=%s %%\n", 1},    {"%s=%s%n\n", 0}, {"%s=%s\n%", 0},    {"\n%s=%s", 0},     {"%s=%s 100%%\n", 1},
        {"%%%s=%%%s%%\n", 1}, {"%%s=%s\n", 0},  {"%s=%%s\n", 0},    {"%s=%s\n%%%d", 0}, {"%%d=%s=%s\n", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format ? c.format : "NULL");
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ret, VLIBCFileCheckFormat(c.format));
        // A valid format, null included, must also leave the cleared code at 0.
        EXPECT_EQ(c.ret ? 0 : VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet());
    }
}

// A header has '[' in the first column and ']' as its last character before trailing white space.
// "[a]]" is therefore a header, though not that of "a", and names compare with case.
TEST(SectionHeader, HeaderLines)
{
    struct Case {
        const char *line;
        int isHeader;
        int matchesA;
    } cases[] = {
        {"[a] \n", 1, 1}, {"[a]\n", 1, 1},   {"[a]\t\r\n", 1, 1}, {"[a]b\n", 0, 0}, {" [a]\n", 0, 0}, {"[A]\n", 1, 0},
        {"[ab]\n", 1, 0}, {"[a b]\n", 1, 0}, {"[]\n", 1, 0},      {"[a\n", 0, 0},   {"a]\n", 0, 0},   {"[a]]\n", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        int len = static_cast<int>(strlen(c.line));
        EXPECT_EQ(c.isHeader, VLIBCFileLineIsSection(c.line, len));
        EXPECT_EQ(c.matchesA, VLIBCFileMatchSection(c.line, len, "a"));
    }
    EXPECT_EQ(1, VLIBCFileMatchSection("[a]xyz", 3, "a")) << "only the given length counts";
    EXPECT_EQ(1, VLIBCFileMatchSection("[a b]", 5, "a b"));
    VLIBCErrorCodeSet(0);
    // Here -1 marks a bad argument, since 0 already means another section.
    EXPECT_EQ(-1, VLIBCFileMatchSection(nullptr, 3, "a"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCFileMatchSection("[a]", 3, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(CreationTime, TimeHelpers)
{
    // The earliest time that is set wins, whichever field holds it. Nanoseconds decide between
    // equal seconds, so 20.9, 20.3 and 20.5 in {sec, nsec} pairs give {20, 3}; with -1, 40 and 30
    // the unset -1 is passed over and 30 is taken.
    struct Case {
        struct timespec a, m, c;
        struct timespec want;
    } cases[] = {
        {{10, 0}, {20, 0}, {30, 0}, {10, 0}}, {{30, 0}, {20, 0}, {10, 0}, {10, 0}},
        {{20, 9}, {20, 3}, {20, 5}, {20, 3}}, {{0, 0}, {20, 0}, {30, 0}, {20, 0}},
        {{-1, 0}, {40, 0}, {30, 0}, {30, 0}},
    };
    for (const Case &c : cases) {
        VEXASTAT st{};
        st.st.st_atim = c.a;
        st.st.st_mtim = c.m;
        st.st.st_ctim = c.c;
        struct timespec out {};
        // The result is the caller's own output pointer.
        EXPECT_EQ(&out, VLIBCFileCrtimeSynthesize(&out, &st));
        EXPECT_EQ(c.want.tv_sec, out.tv_sec);
        EXPECT_EQ(c.want.tv_nsec, out.tv_nsec);
    }
    EXPECT_EQ(1, VLIBCFileTimeIsUnset(0));
    EXPECT_EQ(1, VLIBCFileTimeIsUnset(-1));
    EXPECT_EQ(0, VLIBCFileTimeIsUnset(1));
}

} // namespace
