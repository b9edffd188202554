// The text helpers the migration steps share: quoting, one key of two
// hashes, the scrambler with its length test, the JSON string buffer and
// the date text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "local_zone.h"
#include "unit_log.h"
#include "vexa/migration_step.h"
#include "vlibc/owner.h"
#include "vlibc/scrambler.h"

namespace {

// The size must cover the text, one backslash for each quote or backslash, and the NUL. For a"b\c
// that is 5 + 2 + 1 = 8, so 7 is refused; a lone quote needs 3, so 2 is refused.
TEST(EscapeQuoteString, QuotesAndBackslashesGetABackslashAndTheNulMustFit)
{
    struct Case {
        const char *name;
        const char *src;
        int size;
        int result;
        const char *escaped = nullptr; // when the result is 0
    } cases[] = {
        {.name = "fits exactly", .src = "a\"b\\c", .size = 8, .result = 0, .escaped = "a\\\"b\\\\c"},
        {.name = "no room for the NUL", .src = "a\"b\\c", .size = 7, .result = -1},
        {.name = "no room for the escaped quote", .src = "\"", .size = 2, .result = -1},
        {.name = "plain text", .src = "share", .size = 6, .result = 0, .escaped = "share"},
        {.name = "empty text", .src = "", .size = 1, .result = 0, .escaped = ""},
        {.name = "no room at all", .src = "", .size = 0, .result = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        // Filled so that a NUL the function failed to write is not there by chance.
        std::memset(buf, 'x', sizeof(buf));
        ASSERT_EQ(c.result, EscapeQuoteString(c.src, buf, c.size));
        if (c.result == 0) {
            EXPECT_STREQ(c.escaped, buf);
        }
    }
}

TEST(EscapeQuoteString, RefusesMissingAndSharedBuffers)
{
    char buf[16] = "abc";
    EXPECT_EQ(-1, EscapeQuoteString(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(-1, EscapeQuoteString("abc", nullptr, 16));
    // Escaping in place would overwrite characters not yet read, so a shared buffer is refused
    // even for abc, which needs no escape.
    EXPECT_EQ(-1, EscapeQuoteString(buf, buf, sizeof(buf)));
}

TEST(HashValueCompare, ComparesOnlyWhenBothHashesHoldTheKey)
{
    vlibc::OwnedHash first(VLIBCSzHashAlloc(512));
    vlibc::OwnedHash second(VLIBCSzHashAlloc(512));
    ASSERT_TRUE(first && second);
    VLIBCSzHashSetValue(first.ptr(), "same", "on");
    VLIBCSzHashSetValue(second.ptr(), "same", "on");
    VLIBCSzHashSetValue(first.ptr(), "differs", "a");
    VLIBCSzHashSetValue(second.ptr(), "differs", "b");
    VLIBCSzHashSetValue(first.ptr(), "only first", "x");
    VLIBCSzHashSetValue(second.ptr(), "only second", "x");

    EXPECT_EQ(0, HashValueCompare("same", first.get(), second.get()));
    // The sign follows the argument order, as with strcmp: a sorts before b. A missing key gives
    // -1, which is negative too, so only 0 has a single meaning: both hold the key with equal
    // values.
    EXPECT_LT(HashValueCompare("differs", first.get(), second.get()), 0);
    EXPECT_GT(HashValueCompare("differs", second.get(), first.get()), 0);
    EXPECT_EQ(-1, HashValueCompare("only first", first.get(), second.get()));
    EXPECT_EQ(-1, HashValueCompare("only second", first.get(), second.get()));
    EXPECT_EQ(-1, HashValueCompare("nowhere", first.get(), second.get()));
}

TEST(StrCryptCheckLen, TheTextMustBeShorterThanTheBuffer)
{
    // Nine characters, so a length of 9 leaves no room for the NUL and 10 is the smallest that
    // passes.
    const char password[] = "nine char";
    char scrambled[16];
    std::memset(scrambled, 'x', sizeof(scrambled));
    EXPECT_EQ(-1, StrCryptCheckLen(password, scrambled, 9));
    EXPECT_TRUE(vexaunit::Logged("updater_lib.cpp:"));
    EXPECT_TRUE(vexaunit::Logged("iLen is not enough!!!"));

    vexaunit::ClearLog();
    ASSERT_EQ(0, StrCryptCheckLen(password, scrambled, 10));
    EXPECT_FALSE(vexaunit::Logged("iLen is not enough"));
    EXPECT_EQ('\0', scrambled[9]);
    // Compared as bytes, since scrambled text may hold a zero anywhere.
    EXPECT_NE(0, std::memcmp(password, scrambled, 9));
    // The scrambler is its own inverse: the nine bytes give the text back.
    char plain[16] = {};
    // Goes in as the room in plain. That buffer starts zeroed, so the nine bytes end in a NUL for
    // the comparison below.
    int cbPlain = sizeof(plain);
    ASSERT_EQ(0, VEXABufCrypt(scrambled, 9, plain, &cbPlain));
    EXPECT_STREQ(password, plain);
}

TEST(JsonStrQuote, TheBufferIsReplacedOnlyWhenTooSmall)
{
    // On the heap, because the function may replace the block. Five bytes are exactly two quotes,
    // ab and the NUL.
    char *buf = static_cast<char *>(std::calloc(5, 1));
    int cb = 5;
    ASSERT_EQ(0, JsonStrQuote("ab", &buf, &cb));
    EXPECT_STREQ("\"ab\"", buf);
    EXPECT_EQ(5, cb);

    ASSERT_EQ(0, JsonStrQuote("abcdef", &buf, &cb));
    EXPECT_STREQ("\"abcdef\"", buf);
    // 6 characters, 2 quotes and the NUL; pointer and size change together.
    EXPECT_EQ(9, cb);

    // A shorter text is written from the start of the same block again.
    char *const grown = buf;
    ASSERT_EQ(0, JsonStrQuote("x", &buf, &cb));
    EXPECT_EQ(grown, buf);
    EXPECT_STREQ("\"x\"", buf);
    // The size tells the room in the block, not the length of the text, so it stays at 9.
    EXPECT_EQ(9, cb);
    std::free(buf);

    // A null buffer of size 0 is a valid start. The empty text still needs two quotes and the NUL,
    // hence 3.
    char *none = nullptr;
    int cbNone = 0;
    ASSERT_EQ(0, JsonStrQuote("", &none, &cbNone));
    EXPECT_STREQ("\"\"", none);
    EXPECT_EQ(3, cbNone);
    EXPECT_EQ(-1, JsonStrQuote(nullptr, &none, &cbNone));
    std::free(none);
}

TEST(DateToSeconds, LocalTimeOfTheMinute)
{
    // In POSIX zone texts the sign counts westward, so CET-1 is one hour ahead of UTC: 10:30 there
    // is 09:30 UTC, 3600 seconds less than in the first case. The epoch itself gives "0", a valid
    // result and no failure.
    struct Case {
        const char *tz;
        const char *date;
        int result;
        const char *seconds = nullptr;
    } cases[] = {
        {.tz = "UTC0", .date = "2014/03/01 10:30", .result = 0, .seconds = "1393669800"},
        {.tz = "CET-1", .date = "2014/03/01 10:30", .result = 0, .seconds = "1393666200"},
        {.tz = "UTC0", .date = "1970/01/01 00:00", .result = 0, .seconds = "0"},
        {.tz = "UTC0", .date = "2014-03-01 10:30", .result = -1},
        {.tz = "UTC0", .date = "2014/03/01", .result = -1},
        {.tz = "UTC0", .date = "", .result = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.date);
        // Set before the conversion, which reads the date as local time, and limited to one case.
        migration_test::LocalZone zone(c.tz);
        // The preset text makes a call that returns 0 without writing fail the comparison.
        char seconds[MIGRATION_SECONDS_TEXT_SIZE] = "unset";
        ASSERT_EQ(c.result, DateToSeconds(c.date, seconds));
        if (c.result == 0) {
            EXPECT_STREQ(c.seconds, seconds);
        }
    }
    char seconds[MIGRATION_SECONDS_TEXT_SIZE];
    EXPECT_EQ(-1, DateToSeconds(nullptr, seconds));
    EXPECT_EQ(-1, DateToSeconds("2014/03/01 10:30", nullptr));
}

} // namespace
