// String utilities: trimming, splitting, replacement, growable buffers and
// the escapes.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "list_items.h"
#include "unit_log.h"
#include "vlibc/error_state.h"
#include "vlibc/str.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using listtest::Items;

// Runs the C string helpers and their string_view counterparts over tables of inputs, comparing
// the return value, the text written and the error code left behind. That error code is state
// shared between calls, so a test sets it to 0 before a call whose code it reads. Lists filled by
// the splitting helpers belong to a guard object that frees them at the end of its scope. Growable
// buffers are passed by address or returned, because growing may move them, and the test that
// obtained one frees it.
struct ListGuard {
    // Callees take the address of this member. The guard frees whatever the pointer holds at the
    // end, so it must not be copied: two guards would free the same list.
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    ~ListGuard() { VLIBCSzListFree(list); }
};

TEST(StrTrimSpace, TrimsSpaceAndOnePairOfQuotes)
{
    // Blanks go first, then one pair of quotes, and nothing is trimmed after that. So "\" spaced
    // \"" keeps its inner blanks, "\"\"x\"\"" keeps the inner pair, and a single quote without a
    // partner stays.
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"  \"a b\"\t\n", "a b"},
        {"\"a", "\"a"},
        {"\"\"", ""},
        {"   ", ""},
        {"", ""},
        {"\"", "\""},
        {"\"\"x\"\"", "\"x\""},
        {"\" spaced \"", " spaced "},
        {"\r\nvalue\r\n", "value"},
        {"\va\v", "\va\v"}, // only TAB, LF, CR and SPACE count
    };
    for (const auto &c : cases) {
        std::string inPlace = c.text;
        // A null destination with size 0 selects trimming in place. The result is the length left,
        // without the NUL: 3 for "a b".
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), VLIBCStrTrimSpace(inPlace.data(), nullptr, 0)) << c.text;
        // Compared through c_str(), which stops at the NUL written by the trim; the std::string
        // itself still has its old size.
        EXPECT_STREQ(c.expected, inPlace.c_str()) << c.text;

        std::string text = c.text;
        // Filled beforehand so that the rows expecting an empty string fail if the call writes
        // nothing.
        char dst[32] = "garbage";
        EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), VLIBCStrTrimSpace(text.data(), dst, sizeof dst)) << c.text;
        EXPECT_STREQ(c.expected, dst) << c.text;
        EXPECT_EQ(c.text, text) << "source kept";
    }
}

TEST(StrTrimSpace, ABoundedDestinationThatIsTooSmallFails)
{
    char text[] = "  abcd  ";
    // "abcd" needs four bytes and a NUL, so size 4 is one short and size 5 below is exact. The old
    // "xyz" must be gone after the failure: the destination is left as an empty string, not a cut
    // one.
    char dst[4] = "xyz";
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCStrTrimSpace(text, dst, sizeof dst));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_STREQ("", dst);
    char fits[5];
    EXPECT_EQ(4, VLIBCStrTrimSpace(text, fits, sizeof fits));
    EXPECT_STREQ("abcd", fits);

    VLIBCErrorCodeSet(0);
    // A destination that lies inside the source is refused; trimming in place is asked for only
    // with a null destination.
    EXPECT_EQ(-1, VLIBCStrTrimSpace(text, text + 2, 8));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCStrTrimSpace(nullptr, nullptr, 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StrSplit, SepKeepsEmptyFieldsAndTokSkipsThem)
{
    // The delimiter argument is a set of characters, not a word: with " \t" either one ends a
    // field. For ",a," the first function gives three fields, two of them empty, and the second
    // gives one. Empty text is one empty field to the first and no token to the second.
    const struct {
        const char *text;
        const char *delim;
        std::vector<std::string> sep;
        std::vector<std::string> tok;
    } cases[] = {
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}}, {"", ",", {""}, {}},
        {",a,", ",", {"", "a", ""}, {"a"}},        {"x y\tz", " \t", {"x", "y", "z"}, {"x", "y", "z"}},
        {"plain", ",", {"plain"}, {"plain"}},
    };
    for (const auto &c : cases) {
        ListGuard sep, tok;
        // The return value is the number of items added, so it is checked against the same
        // expected vector as the list's contents.
        EXPECT_EQ(static_cast<int>(c.sep.size()), VLIBCStrSep(c.text, c.delim, &sep.list)) << c.text;
        EXPECT_THAT(Items(sep.list), ElementsAreArray(c.sep)) << c.text;
        EXPECT_EQ(static_cast<int>(c.tok.size()), VLIBCStrTok(c.text, c.delim, &tok.list)) << c.text;
        EXPECT_THAT(Items(tok.list), ElementsAreArray(c.tok)) << c.text;
    }
    ListGuard list;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCStrSep(nullptr, ",", &list.list));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCStrTok("a", nullptr, &list.list));
    EXPECT_EQ(-1, VLIBCStrTok("a", ",", nullptr));
    // The address is valid here but the list behind it is null, which is refused as well: these
    // functions add to an existing list and do not create one.
    VLIBC_SZ_LIST *pNull = nullptr;
    EXPECT_EQ(-1, VLIBCStrSep("a", ",", &pNull));
}

TEST(StrSplit, SepTokenWalksACursor)
{
    // Delimiter runs at the start, between tokens and at the end yield no empty tokens. Once the
    // text is used up, further calls keep returning null, so a loop can stop on null and a
    // repeated call does no harm.
    char text[] = "::one:two::";
    char *cursor = text;
    EXPECT_STREQ("one", VLIBCStrSepToken(&cursor, ":"));
    EXPECT_STREQ("two", VLIBCStrSepToken(&cursor, ":"));
    EXPECT_EQ(nullptr, VLIBCStrSepToken(&cursor, ":"));
    EXPECT_EQ(nullptr, VLIBCStrSepToken(&cursor, ":"));
}

// A line feed or a carriage return anywhere, also past a NUL byte of the
// text; no other control character counts.
TEST(StrLineBreak, EitherBreakAnywhereInTheTextCounts)
{
    // The last row passes its length of 4 explicitly; built from the literal alone, the string
    // would end at the NUL and lose the line feed behind it.
    const struct {
        std::string text;
        bool breaks;
    } cases[] = {
        {"", false},     {"plain text", false}, {"tab\tand\vvertical\f", false},  {"\n", true},
        {"end\r", true}, {"a\r\nb", true},      {std::string("x\0\ny", 4), true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.breaks, vlibc::HasLineBreak(c.text)) << testing::PrintToString(c.text);
    }
}

// Exactly the four blanks go at both ends, or the blanks asked for;
// quotes, other control characters and the blanks between words stay.
TEST(StrTrimBlank, TakesTheFourBlanksOffBothEndsOnly)
{
    // Rows that leave out the blanks use the default set of four. With " \t" only, "
    // \tcommand\r\n\t" loses its last tab, but the line feed before it is not in the set and stops
    // the trimming there.
    const struct {
        std::string_view text;
        std::string_view trimmed;
        std::string_view blanks = " \t\r\n";
    } cases[] = {
        {.text = "", .trimmed = ""},
        {.text = " \t\r\n", .trimmed = ""},
        {.text = "\t EXAMPLE.COM \r\n", .trimmed = "EXAMPLE.COM"},
        {.text = "two  words", .trimmed = "two  words"},
        {.text = "\n\"quoted\"\t", .trimmed = "\"quoted\""},
        {.text = "\vform\f", .trimmed = "\vform\f"},
        {.text = "x", .trimmed = "x"},
        {.text = " \tcommand\r\n\t", .trimmed = "command\r\n", .blanks = " \t"},
        {.text = " \t ", .trimmed = "", .blanks = " \t"},
    };
    for (const auto &c : cases) {
        const std::string_view trimmed = vlibc::TrimBlank(c.text, c.blanks);
        EXPECT_EQ(c.trimmed, trimmed) << testing::PrintToString(std::string(c.text));
        // A view into the same bytes, even when nothing is left: a caller
        // copies its bytes from there.
        if (!c.text.empty()) {
            // The upper bound is inclusive because an empty result may point just past the last
            // byte.
            EXPECT_TRUE(trimmed.data() >= c.text.data() && trimmed.data() <= c.text.data() + c.text.size())
                << testing::PrintToString(std::string(c.text));
        }
    }
}

// The quote-stripping trim of the configuration readers, as
// VLIBCStrTrimSpace makes it in place, as a view into the same bytes.
TEST(StrTrimBlank, TheQuotedTrimTakesOnePairOfQuotesAfterTheBlanks)
{
    // Each text and what is left of it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  \"a b\"\t\n", "a b"}, {"\"a", "\"a"}, {"\"\"", ""}, {"   ", ""}, {"\"\"x\"\"", "\"x\""}, {"\" a \"", " a "},
    };
    // Each text goes through both the view version and the in-place version, which must agree; a
    // change to one trimming rule has to be made in both.
    for (const auto &[text, left] : cases) {
        const std::string_view trimmed = vlibc::TrimQuoted(text);
        EXPECT_EQ(left, trimmed) << testing::PrintToString(std::string(text));
        EXPECT_TRUE(trimmed.data() >= text.data() && trimmed.data() <= text.data() + text.size());
        std::string inPlace(text);
        EXPECT_EQ(static_cast<int>(left.size()), VLIBCStrTrimSpace(inPlace.data(), nullptr, 0));
        EXPECT_EQ(left, inPlace.c_str());
    }
}

TEST(StrSepPair, SplitsAtTheFirstEqualsSignAndTrimsBoth)
{
    // Only the first equals sign splits, so "v=1" and "a=b" survive as values. Both sides are
    // trimmed of blanks and one pair of quotes before the key is judged: "  \"\"  " becomes empty
    // and is refused like a missing key. An empty value is allowed.
    const struct {
        const char *text;
        int result;
        std::vector<std::string> pushed;
    } cases[] = {
        {" key = \"v=1\" ", 0, {"key", "v=1"}},
        {"key=", 0, {"key", ""}},
        {"\"quoted key\"=a=b", 0, {"quoted key", "a=b"}},
        {"no equals sign", -1, {}},
        {"=value", -1, {}},
        {"  \"\"  =value", -1, {}},
    };
    for (const auto &c : cases) {
        ListGuard list;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VLIBCStrSepPair(c.text, &list.list)) << c.text;
        // On failure the expected vector is empty: a refused line must not leave a key without its
        // value in the list.
        EXPECT_THAT(Items(list.list), ElementsAreArray(c.pushed)) << c.text;
        EXPECT_EQ(c.result == 0 ? 0 : VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.text;
    }
}

TEST(StrReplace, FirstOccurrenceIntoADestinationOrInPlace)
{
    // The capacity must hold the text after the replacement plus its NUL. For "abcabc" with "b"
    // becoming "XY" that is 6 - 1 + 2 + 1 = 8, so 7 is refused, even when the pattern does not
    // occur. Results are 1 for replaced, 0 for not found and -1 for an error.
    const struct {
        const char *name;
        const char *text;
        const char *pattern;
        const char *replacement;
        bool toDst;
        int capacity;
        int result;
        int code;
        const char *expected;
    } cases[] = {
        {"grows into a destination", "abcabc", "b", "XY", true, 8, 1, 0, "aXYcabc"},
        {"capacity checked before the search", "abcabc", "b", "XY", true, 7, -1, VLIBC_ERR_BUFFER_TOO_SMALL, ""},
        {"too small even without an occurrence", "abcabc", "q", "XY", true, 7, -1, VLIBC_ERR_BUFFER_TOO_SMALL, ""},
        {"no occurrence", "abcabc", "q", "XY", true, 8, 0, 0, ""},
        {"grows in place", "abcabc", "b", "XY", false, 8, 1, 0, "aXYcabc"},
        {"shrinks in place", "abcabc", "bc", "", false, 7, 1, 0, "aabc"},
        {"only the first of two", "abcabc", "bc", "Z", false, 7, 1, 0, "aZabc"},
        {"at the end", "abcxbc", "xbc", "Z", false, 5, 1, 0, "abcZ"},
        {"at the start", "abc", "ab", "xyz", true, 5, 1, 0, "xyzc"},
    };
    for (const auto &c : cases) {
        // Larger than each capacity in the table, so the limit being tested is the one passed to
        // the call and not the end of the array.
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.text);
        char dst[32] = "";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.result, VLIBCStrReplace(text, c.pattern, c.replacement, c.toDst ? dst : nullptr, c.capacity))
            << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
        if (c.result == 1) {
            EXPECT_STREQ(c.expected, c.toDst ? dst : text) << c.name;
        } else {
            // Without a replacement neither side changes: the text stays as it was and the
            // destination is not given a copy of it.
            EXPECT_STREQ(c.text, text) << c.name;
            EXPECT_STREQ("", dst) << c.name;
        }
    }
    char text[] = "path/to/x";
    // Removal behaves as a replacement by nothing and follows the same convention of a null
    // destination for working in place.
    EXPECT_EQ(1, VLIBCStrRemove(text, "/to", nullptr, sizeof text));
    EXPECT_STREQ("path/x", text);
    EXPECT_EQ(-1, VLIBCStrReplace(text, nullptr, "", nullptr, 10));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StrFormat, GetGrowsOnceForALongText)
{
    const std::string longText(300, 'x');
    // The result is a new buffer owned by the caller, who releases it with VLIBCStrFree.
    char *sz = VLIBCStrGet("%s", longText.c_str());
    ASSERT_NE(nullptr, sz);
    EXPECT_EQ(longText, sz);
    VLIBCStrFree(sz);

    char *szShort = VLIBCStrGet("%s-%d", "vol", 7);
    EXPECT_STREQ("vol-7", szShort);
    VLIBCStrFree(szShort);
}

TEST(StrFormat, VFormatReportsGrowthAndTheNewSize)
{
    size_t cbAlloc = 4;
    char *szBuf = static_cast<char *>(std::malloc(cbAlloc));
    int cch = -1;
    // Each call starts a fresh va_list, since formatting uses the list up and the text has to be
    // formatted again after growth. The indexes 2 and 3 count the closure object as argument 1.
    const auto pass = [&](const char *format, ...) VLIBC_PRINTF_FORMAT(2, 3) {
        va_list args;
        va_start(args, format);
        const int r = VLIBCStrVFormat(&szBuf, &cbAlloc, &cch, format, args);
        va_end(args);
        return r;
    };
    // "hello" needs 5 + 1 = 6 bytes and the buffer has 4, so the first pass returns 1 to report
    // growth, and the text is read only after the second pass returns 0. The length is reported
    // both times.
    EXPECT_EQ(1, pass("%s", "hello"));
    EXPECT_EQ(6u, cbAlloc);
    EXPECT_EQ(5, cch);
    EXPECT_EQ(0, pass("%s", "hello"));
    EXPECT_STREQ("hello", szBuf);
    EXPECT_EQ(0, pass("%d", 42));
    // A shorter text does not shrink the buffer; only the reported length changes.
    EXPECT_EQ(6u, cbAlloc);
    EXPECT_EQ(2, cch);
    std::free(szBuf);
}

TEST(StrFormat, VFormatLogsEachRefusedArgument)
{
    size_t cbAlloc = 8;
    size_t cbZero = 0;
    char *szBuf = static_cast<char *>(std::malloc(cbAlloc));
    char *szNull = nullptr;
    const char *formatNull = nullptr;
    // Each row spoils exactly one argument. The condition texts differ from one another, so a log
    // line from an earlier row cannot satisfy a later one. They must match the logged text
    // character for character.
    const struct {
        const char *condition;
        char **buf;
        size_t *size;
        const char *const *format;
    } cases[] = {
        {"((void *)0) != pszNew", nullptr, &cbAlloc, nullptr}, {"((void *)0) != *pszNew", &szNull, &cbAlloc, nullptr},
        {"((void *)0) != pcbAlloc", &szBuf, nullptr, nullptr}, {"0 != *pcbAlloc", &szBuf, &cbZero, nullptr},
        {"NULL != format", &szBuf, &cbAlloc, &formatNull},
    };
    static const char *const kFormat = "%s";
    for (const auto &c : cases) {
        VLIBCErrorCodeSet(0);
        const auto call = [&](const char *format, ...) {
            va_list args;
            va_start(args, format);
            const int r = VLIBCStrVFormat(c.buf, c.size, nullptr, format, args);
            va_end(args);
            return r;
        };
        // A null format pointer in the row means the ordinary format is used; the last row instead
        // points to a null format, which is the argument under test.
        EXPECT_EQ(-1, call(c.format ? *c.format : kFormat, "x")) << c.condition;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.condition;
        EXPECT_TRUE(vexaunit::Logged(std::string("Invaild Argument (") + c.condition + ")=[0]")) << c.condition;
    }
    std::free(szBuf);
}

TEST(StrFormat, SetReusesOrCreatesTheBuffer)
{
    size_t cbAlloc = 0;
    int cch = 0;
    // With no buffer given, one of 256 bytes is created although the text needs only 8. The size
    // and length come back through the pointers.
    char *szBuf = VLIBCStrSet(nullptr, &cbAlloc, &cch, "%s=%d", "count", 3);
    ASSERT_NE(nullptr, szBuf);
    EXPECT_STREQ("count=3", szBuf);
    EXPECT_EQ(256u, cbAlloc);
    EXPECT_EQ(7, cch);

    const std::string longText(1000, 'y');
    // The returned pointer replaces the old one, as growth may move the block. The new size is
    // exactly the need: 1000 characters and a NUL.
    szBuf = VLIBCStrSet(szBuf, &cbAlloc, &cch, "%s", longText.c_str());
    ASSERT_NE(nullptr, szBuf);
    EXPECT_EQ(longText, szBuf);
    EXPECT_EQ(1001u, cbAlloc);
    EXPECT_EQ(1000, cch);
    VLIBCStrFree(szBuf);

    char *szFresh = VLIBCStrSet(nullptr, nullptr, nullptr, "%s", "no size wanted");
    EXPECT_STREQ("no size wanted", szFresh);
    VLIBCStrFree(szFresh);
}

TEST(StrCat, CreatesAndGrowsTheBuffer)
{
    char *szBuf = nullptr;
    int cbBuf = 0;
    const std::string longText(2000, 'z');
    // The first allocation is 2001 bytes, the exact need, as that exceeds the usual step of 1024.
    // Adding "a" then needs 2002, and the buffer grows by a whole step to 3025. A short first text
    // such as "[" gets 1024.
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, longText.c_str()));
    EXPECT_EQ(2001, cbBuf);
    EXPECT_EQ(longText, szBuf);
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, "a"));
    EXPECT_EQ(2001 + 1024, cbBuf);
    EXPECT_EQ(longText + "a", szBuf);
    std::free(szBuf);

    szBuf = nullptr;
    cbBuf = 0;
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, "["));
    EXPECT_EQ(1024, cbBuf);
    // Null or empty text to append counts as success and changes nothing, unlike a null buffer or
    // size pointer below.
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, nullptr));
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, ""));
    EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, "1,2]"));
    EXPECT_STREQ("[1,2]", szBuf);
    EXPECT_EQ(1024, cbBuf);
    EXPECT_EQ(-1, VLIBCStrCat(nullptr, &cbBuf, "x"));
    EXPECT_EQ(-1, VLIBCStrCat(&szBuf, nullptr, "x"));
    std::free(szBuf);
}

TEST(StrCat, ABufferWithoutASizeIsReplacedNotLeaked)
{
    // LeakSanitizer fails the run when the old block is lost.
    for (int cbBuf : {0, -5}) {
        char *szBuf = static_cast<char *>(std::malloc(16));
        std::strcpy(szBuf, "old");
        EXPECT_EQ(0, VLIBCStrCat(&szBuf, &cbBuf, "new"));
        EXPECT_STREQ("new", szBuf);
        EXPECT_EQ(1024, cbBuf);
        std::free(szBuf);
    }
}

TEST(StrCaseLower, OnlyAsciiLettersChange)
{
    // The letter outside ASCII keeps its bytes, so lowering never changes the length of UTF-8
    // text. Without a destination the text is changed in place and its own pointer is returned.
    char text[] = "Share-ÄB_Zz";
    EXPECT_EQ(text, VLIBCStrCaseLower(text, 0, nullptr, 0));
    EXPECT_STREQ("share-Äb_zz", text);

    char dst[6];
    EXPECT_STREQ("abcde", VLIBCStrCaseLower(const_cast<char *>(std::string("ABCDE").c_str()), 0, dst, 6));
    char src[] = "ABCDEF";
    VLIBCErrorCodeSet(0);
    // Six letters need seven bytes with the NUL, one more than the destination has; the five
    // letters above fit exactly.
    EXPECT_EQ(nullptr, VLIBCStrCaseLower(src, 0, dst, 6));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, VLIBCStrCaseLower(nullptr, 0, nullptr, 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StrDecodeColon, UndoesTheAccountFileEscapes)
{
    // ";," stands for a colon and ";;" for a semicolon. Any other character after a semicolon, or
    // the end of the text, ends decoding there without an error: "a;xb" gives "a" and length 1.
    const struct {
        const char *src;
        int result;
        const char *expected;
    } cases[] = {
        {"a;,b;;c", 5, "a:b;c"}, {"a;xb", 1, "a"}, {"end;", 3, "end"}, {"plain", 5, "plain"}, {"", 0, ""},
    };
    for (const auto &c : cases) {
        char dst[16];
        EXPECT_EQ(c.result, VLIBCStrDecodeColon(c.src, dst, sizeof dst)) << c.src;
        EXPECT_STREQ(c.expected, dst) << c.src;
    }
    // The decoded "a:b;c" has five characters and needs six bytes. The limit applies to the
    // decoded text, not to the seven characters of the source.
    char dst[5];
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCStrDecodeColon("a;,b;;c", dst, sizeof dst));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    // Decoding onto the source itself is refused, although the result would be shorter.
    char same[] = "a;,b";
    EXPECT_EQ(-1, VLIBCStrDecodeColon(same, same, sizeof same));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StrBackslashEscape, EscapesEveryCharacterOrCutsTerminated)
{
    // Each character takes two bytes, so "a b" needs 3 * 2 + 1 = 7. With 6 bytes only two whole
    // pairs and the NUL fit; a pair is not split, so no lone backslash ends the text. With 2 bytes
    // not even one pair fits.
    char dst[7];
    EXPECT_EQ(0, VLIBCStrBackslashEscape("a b", dst, sizeof dst));
    EXPECT_STREQ("\\a\\ \\b", dst);
    EXPECT_EQ(-1, VLIBCStrBackslashEscape("a b", dst, 6));
    EXPECT_STREQ("\\a\\ ", dst);
    EXPECT_EQ(-1, VLIBCStrBackslashEscape("a", dst, 2));
    EXPECT_STREQ("", dst);
    EXPECT_EQ(0, VLIBCStrBackslashEscape("", dst, 1));
    EXPECT_EQ(-1, VLIBCStrBackslashEscape(nullptr, dst, 7));
}

TEST(StrBuffers, CheckAndReallocGrowsToExactlyTheNeed)
{
    void *pData = nullptr;
    size_t cbAlloc = 0;
    ASSERT_EQ(0, VLIBCCheckAndRealloc(&pData, &cbAlloc, 10));
    EXPECT_EQ(10u, cbAlloc);
    // The new memory is expected to be zeroed.
    EXPECT_EQ(0, std::memcmp(pData, "\0\0\0\0\0\0\0\0\0\0", 10));
    void *pBefore = pData;
    // A need that is already met leaves the block where it is, so pointers into it stay valid;
    // after a growing call they may not.
    EXPECT_EQ(0, VLIBCCheckAndRealloc(&pData, &cbAlloc, 4));
    EXPECT_EQ(pBefore, pData);
    EXPECT_EQ(10u, cbAlloc);
    EXPECT_EQ(0, VLIBCCheckAndRealloc(&pData, &cbAlloc, 40));
    EXPECT_EQ(40u, cbAlloc);

    size_t cbZero = 0;
    VLIBCErrorCodeSet(0);
    // A block with a recorded size of 0 is contradictory and refused; size 0 is accepted only
    // together with a null pointer, as in the first call. The block survives the refusals and is
    // still freed here.
    EXPECT_EQ(-1, VLIBCCheckAndRealloc(&pData, &cbZero, 8));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCCheckAndRealloc(&pData, &cbAlloc, 0));
    EXPECT_EQ(-1, VLIBCCheckAndRealloc(&pData, nullptr, 8));
    std::free(pData);

    // Size 0 frees the block and returns null, so here null does not mean that memory ran out and
    // the old pointer must not be used again.
    EXPECT_EQ(nullptr, VLIBCReallocOrFree(std::malloc(8), 0));
    void *pGrown = VLIBCReallocOrFree(nullptr, 16);
    EXPECT_NE(nullptr, pGrown);
    std::free(pGrown);
}

} // namespace
