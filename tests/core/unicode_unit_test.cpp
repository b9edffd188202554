// UTF-8 names: upper-casing for database keys, caseless comparison and
// character counts, with ICU's root collation.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vlibc/error_state.h"
#include "vlibc/unicode.h"

namespace {

// Exercises upper-casing, validation, comparison and character counting of UTF-8 text, and
// upper-casing of UTF-16 text. Lengths are in bytes for UTF-8, in 16-bit units for UTF-16, and in
// code points for the counting function alone. Refused arguments and undecodable text leave
// different error codes, so tests clear the code before a failing call. The word defined here
// serves several tests because its letters, its bytes and its capital form differ in number or
// content.
const char kStrasse[] = "Stra\xc3\x9f"
                        "e"; // six letters, seven bytes

TEST(UnicodeUpper, SharpSBecomesTwoLettersAndMustFitWithItsNul)
{
    // Guards the constant itself. Its literal is written in two parts because a hex escape takes
    // in every hex digit that follows, and the final "e" would become part of it.
    ASSERT_EQ(7u, std::strlen(kStrasse));
    // The result is the full length needed, without the NUL, even when the text does not fit.
    // Capacity 7 therefore returns 7 and leaves an empty string, and a caller knows the text was
    // written only if the result is less than the capacity. Capacity 0 leaves the destination
    // alone.
    const struct {
        int capacity;
        int result;
        const char *written;
    } cases[] = {
        {0, 7, "untouched"},
        {7, 7, ""},
        {8, 7, "STRASSE"},
    };
    for (const auto &c : cases) {
        char dst[16] = "untouched";
        EXPECT_EQ(c.result, VLIBCUnicodeUTF8StrUpper(kStrasse, dst, c.capacity)) << c.capacity;
        EXPECT_STREQ(c.written, dst) << c.capacity;
    }
    // Null with capacity 0 is a valid way to ask for the length first.
    EXPECT_EQ(7, VLIBCUnicodeUTF8StrUpper(kStrasse, nullptr, 0));
}

TEST(UnicodeUpper, NamesInSeveralScripts)
{
    const struct {
        const char *name;
        const char *upper;
    } cases[] = {
        {"admin", "ADMIN"},
        {"\xc3\xa9mile", "\xc3\x89MILE"},                                         // émile
        {"\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd", "\xd0\x98\xd0\x92\xd0\x90\xd0\x9d"}, // иван
        {"\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xb1\xb1\xe7\x94\xb0"},                 // 山田, no case
        {"", ""},
    };
    for (const auto &c : cases) {
        char dst[32] = "x";
        // The expected result is a byte count: the second name has five letters but gives 6.
        EXPECT_EQ(static_cast<int>(std::strlen(c.upper)), VLIBCUnicodeUTF8StrUpper(c.name, dst, sizeof dst)) << c.name;
        EXPECT_STREQ(c.upper, dst) << c.name;
    }
}

TEST(UnicodeUpper, RefusalsAndInvalidText)
{
    char dst[8];
    // The first three rows fail on the arguments alone, the last two on decoding, and the codes
    // keep the two apart. Null is an error only with a capacity above 0.
    const struct {
        const char *name;
        const char *src;
        char *dst;
        int capacity;
        int code;
    } cases[] = {
        {"negative capacity", "a", dst, -1, VLIBC_ERR_BAD_ARGUMENT},
        {"NULL source", nullptr, dst, 8, VLIBC_ERR_BAD_ARGUMENT},
        {"NULL destination with a capacity", "a", nullptr, 8, VLIBC_ERR_BAD_ARGUMENT},
        {"invalid UTF-8", "a\xff", dst, 8, VLIBC_ERR_CHILD},
        {"cut sequence", "\xc3", dst, 8, VLIBC_ERR_CHILD},
    };
    for (const auto &c : cases) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCUnicodeUTF8StrUpper(c.src, c.dst, c.capacity)) << c.name;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.name;
    }
}

// What JSON (well-formed UTF-8) and XML 1.0 (that, and no control
// characters but tab, line feed and carriage return) can carry.
TEST(UnicodeDocumentText, WellFormedUtf8AndXmlCharacters)
{
    // Text accepted for XML is also valid UTF-8 in each row, never the other way round only. The
    // upper limit is tested from both sides: f4 8f bf bf decodes to U+10FFFF, while f4 90 80 80
    // would be U+110000. Null counts as invalid for both checks.
    const struct {
        const char *name;
        const char *text;
        bool utf8;
        bool xml;
    } cases[] = {
        {.name = "plain", .text = "LUN \"A\" & <B>", .utf8 = true, .xml = true},
        {.name = "empty", .text = "", .utf8 = true, .xml = true},
        {.name = "tab, line feed, carriage return", .text = "a\tb\nc\rd", .utf8 = true, .xml = true},
        {.name = "two-, three- and four-byte letters",
         .text = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         .utf8 = true,
         .xml = true},
        {.name = "delete and C1 controls", .text = "\x7f\xc2\x85", .utf8 = true, .xml = true},
        {.name = "last character", .text = "\xf4\x8f\xbf\xbf", .utf8 = true, .xml = true},
        {.name = "start of heading", .text = "a\x01", .utf8 = true, .xml = false},
        {.name = "escape", .text = "\x1b[0m", .utf8 = true, .xml = false},
        {.name = "unit separator", .text = "\x1f", .utf8 = true, .xml = false},
        {.name = "U+FFFE", .text = "\xef\xbf\xbe", .utf8 = true, .xml = false},
        {.name = "U+FFFF", .text = "\xef\xbf\xbf", .utf8 = true, .xml = false},
        {.name = "a byte that starts nothing", .text = "a\xffz", .utf8 = false, .xml = false},
        {.name = "a cut sequence", .text = "a\xc3", .utf8 = false, .xml = false},
        {.name = "a lone continuation byte", .text = "\x80", .utf8 = false, .xml = false},
        {.name = "an overlong slash", .text = "\xc0\xaf", .utf8 = false, .xml = false},
        {.name = "a surrogate", .text = "\xed\xa0\x80", .utf8 = false, .xml = false},
        {.name = "past U+10FFFF", .text = "\xf4\x90\x80\x80", .utf8 = false, .xml = false},
        {.name = "NULL", .text = nullptr, .utf8 = false, .xml = false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.utf8, vlibc::Utf8Valid(c.text)) << c.name;
        EXPECT_EQ(c.xml, vlibc::Utf8XmlText(c.text)) << c.name;
    }
}

TEST(UnicodeCaseCmp, OrdersByTheCollationOfTheCapitalForms)
{
    // Plain byte order would put "a" (0x61) after "B" (0x42); here it comes before. The sharp s
    // equals "SS" because the capital forms are compared, yet an accent still makes a difference.
    const struct {
        const char *a;
        const char *b;
        int result;
    } cases[] = {
        {"abc", "ABC", 0},
        {"a", "B", -1},
        {"B", "a", 1},
        {kStrasse, "STRASSE", 0},
        {"\xc3\xa9mile", "\xc3\x89MILE", 0}, // émile, ÉMILE
        {"\xc3\xa9mile", "EMILE", 1},        // accents order after the bare letter
        {"zo\xc3\xab", "ZO\xc3\x8b", 0},     // zoë, ZOË
        {"", "", 0},
        {"", "a", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, VLIBCUnicodeUTF8StrCaseCmp(c.a, c.b)) << c.a << " / " << c.b;
    }
}

TEST(UnicodeCaseCmp, FailuresGiveMinusTwo)
{
    VLIBCErrorCodeSet(0);
    // Failure is -2 because -1 already means "orders before". A caller must test for it first, or
    // a plain check for a negative result takes a failure for an order.
    EXPECT_EQ(-2, VLIBCUnicodeUTF8StrCaseCmp("abc", "ab\xfe"));
    EXPECT_EQ(VLIBC_ERR_CHILD, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-2, VLIBCUnicodeUTF8StrCaseCmp("\xc0\x80", "a")); // overlong NUL
    EXPECT_EQ(VLIBC_ERR_CHILD, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-2, VLIBCUnicodeUTF8StrCaseCmp(nullptr, "a"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(UnicodeCountChar, CountsCodePoints)
{
    // Counting UTF-16 units would give 2 for the single four-byte letter and 4 for the last row,
    // where 1 and 3 are expected.
    const struct {
        const char *text;
        int count;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {kStrasse, 6},
        {"\xf0\x9f\x98\x80", 1}, // one letter outside the basic plane
        {"a\xf0\x90\x8d\x88"
         "b",
         3},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.count, VLIBCUnicodeUTF8StrCountChar(c.text)) << c.text;
    }
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCUnicodeUTF8StrCountChar("\xed\xa0\x80")); // a lone surrogate
    EXPECT_EQ(VLIBC_ERR_CHILD, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBCUnicodeUTF8StrCountChar(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(UnicodeUtf16Upper, GrowsTheCallersBufferWhenNeeded)
{
    const char16_t source[] = u"stra\u00dfe";
    // The buffer must come from malloc, since the function may replace it with a larger one and
    // the test frees what it gets back.
    char16_t *pDst = static_cast<char16_t *>(std::malloc(4 * sizeof(char16_t)));
    // "STRASSE" needs 8 units with its NUL and the buffer has 4, so the pointer is updated through
    // its address. The next call passes 8, which now fits exactly.
    EXPECT_EQ(7, VLIBCUnicodeUTF16StrUpper(source, &pDst, 4));
    EXPECT_EQ(std::u16string(u"STRASSE"), std::u16string(pDst));
    EXPECT_EQ(7, VLIBCUnicodeUTF16StrUpper(source, &pDst, 8));
    std::free(pDst);

    VLIBCErrorCodeSet(0);
    char16_t *pNull = nullptr;
    // Growth applies to an existing buffer; a null one is refused even with a capacity that would
    // be enough.
    EXPECT_EQ(-1, VLIBCUnicodeUTF16StrUpper(source, &pNull, 8));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(UnicodeCollator, OpenedOnceAndKept)
{
    const char *szLocale = nullptr;
    // The empty locale name is the root locale, so the order does not depend on the system's
    // language settings.
    EXPECT_EQ(1, VLIBCUnicodeGetLocale(nullptr, &szLocale));
    EXPECT_STREQ("", szLocale);
    EXPECT_EQ(1, VLIBCUnicodeGetLocale("recheck", &szLocale));
    UCollator *pFirst = VLIBCUnicodeOpenCollator();
    ASSERT_NE(nullptr, pFirst);
    // Both calls return the same collator, so it is shared and a caller must not close it.
    EXPECT_EQ(pFirst, VLIBCUnicodeOpenCollator());
}

} // namespace
