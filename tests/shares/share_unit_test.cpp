// Share records and their database value, share names, path rules and type
// masks: everything of the share family that needs no stored database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shares/share/share_int.h"
#include "tests/shares/share_records.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using namespace std::string_literals;
using sharetest::Alloc;
using sharetest::Desc;
using sharetest::OwnedShare;
using sharetest::Pack;
using sharetest::PackOf;
using sharetest::Rec;

// The thirteen fields of a value, split at its NULs.
std::vector<std::string> Fields(const std::string &value)
{
    // A field counts only once its NUL is found, so bytes after the last NUL are dropped: "a\0b"
    // gives just {"a"}, and a value without a NUL gives an empty vector. Tests that must notice
    // trailing bytes therefore compare the value's size as well.
    std::vector<std::string> out;
    size_t at = 0;
    // The search restarts one past the NUL just found, so two NULs in a row yield an empty string.
    // Empty comments and user lists keep their index this way, and the later fields do not slide
    // forward.
    for (size_t nul; (nul = value.find('\0', at)) != std::string::npos; at = nul + 1) {
        out.push_back(value.substr(at, nul - at));
    }
    return out;
}

// Unpacks from a heap copy of exactly the value's bytes, so that any read
// past its end is caught.
int Unpack(const std::string &value, VEXA_SHARE **pp)
{
    // A std::string keeps a NUL of its own behind its last byte, which would quietly end a final
    // field that has none. The vector holds the value's bytes without that extra NUL.
    std::vector<char> exact(value.begin(), value.end());
    // data() of an empty vector may be null, and a null value is refused as a bad argument. The ""
    // keeps the pointer valid, so that an empty value is judged by its length and ends as a format
    // error.
    return VEXAShareDBUnPack(exact.empty() ? "" : exact.data(), exact.size(), pp);
}

// Common ground of the tests below. They share no records; the one thing that outlives a test is
// the library's error code, which a failing call sets and the assertions read afterwards.
class ShareUnitTest : public ::testing::Test {
protected:
    // Without this reset a code left by an earlier test could satisfy a check here. Tests that
    // loop over failing cases clear the code again in each round for the same reason.
    void SetUp() override { VLIBCErrorCodeSet(0); }
};

// Fixes the byte layout with the smallest record. The parts left out of the initialiser take Rec's
// defaults, which show up here as version 2, browseable 1, FTP flags 0, status 0 and key length
// 32.
TEST_F(ShareUnitTest, RecordWithEmptyStringsPacksToItsThirteenFields)
{
    // The literal is split before each number because "\0" followed by a digit would be read as
    // one longer octal escape: "\02" is a single byte. The s suffix covers the joined literal and
    // keeps the embedded NULs, at which a plain const char * conversion would stop.
    const std::string expected = "a\0v1\0\0/v\0\0\0\0"s
                                 "2\0"
                                 "1\0"
                                 "0\0"
                                 "0\0"
                                 "26\0"
                                 "32\0"s;
    OwnedShare share = Alloc({.name = "a", .path = "/v"});
    ASSERT_TRUE(share);
    // The length is known before packing: texts and tag with their NULs take 12 bytes, the four
    // numbers after them 8, "26" and its NUL 3, "32" and its NUL 3, which makes 26.
    EXPECT_EQ(26u, share.get()->cbPacked);
    EXPECT_EQ(expected, Pack(share.get()));
}

TEST_F(ShareUnitTest, EveryFieldTakesItsPlaceInTheValue)
{
    // Texts and numbers differ from one another, so two fields that trade places cannot go
    // unnoticed. Field 2 is the tag "v1", which comes from packing and not from the record, and
    // field 8 is the version.
    const std::vector<std::string> expected = {"Media",
                                               "v1",
                                               "films & more",
                                               "/volume2/media",
                                               "guest,@nobody",
                                               "admin,@writers",
                                               "@readers",
                                               "2",
                                               "0",
                                               "5",
                                               "2378",
                                               "92",
                                               "16"};
    // Numbers are stored in decimal whatever base the source uses: status 0x94A comes out as
    // "2378", four bytes and a NUL. User lists go in as one text, commas and "@" included.
    const std::string value = PackOf({.name = "Media",
                                      .comment = "films & more",
                                      .path = "/volume2/media",
                                      .invalid = "guest,@nobody",
                                      .write = "admin,@writers",
                                      .read = "@readers",
                                      .browseable = 0,
                                      .ftpFlags = 5,
                                      .status = 0x94A,
                                      .keyLength = 16});
    EXPECT_EQ(expected, Fields(value));
    // Fields() would ignore stray bytes at the end, so the size is checked too. The seven texts
    // take 75 bytes with their NULs, the numbers up to status 11, "92" three and "16" three.
    EXPECT_EQ(92u, value.size());
}

// The total is part of the value it measures, so its digits must be counted before the total is
// known. A digit more in the total makes the value a byte longer, which can itself cross the next
// power of ten.
TEST_F(ShareUnitTest, PackedLengthCountsItsOwnDigitsAcrossEveryDecade)
{
    // The name alone grows; the rest of the value is 24 bytes without field
    // 12's digits ("a" as name gives 26 bytes in all).
    struct Case {
        const char *label;
        size_t nameLen;
        unsigned int cbExpected;
    } const cases[] = {
        {.label = "one digit is never enough", .nameLen = 1, .cbExpected = 26},
        {.label = "last two-digit total", .nameLen = 32, .cbExpected = 57},
    };
    // Besides the name and the digits of the total, such a value has 23 bytes. A 32-character name
    // gives 23 + 32 = 55, and two digits make 57. Longer names are refused, so the name cannot
    // carry the total to 100.
    for (const Case &c : cases) {
        OwnedShare share = Alloc({.name = std::string(c.nameLen, 'n'), .path = "/v"});
        ASSERT_TRUE(share) << c.label;
        EXPECT_EQ(c.cbExpected, share.get()->cbPacked) << c.label;
    }
    // Totals around 100 and 1000 need longer texts than a name: the comment.
    struct Cross {
        const char *label;
        size_t commentLen;
        unsigned int cbExpected;
        const char *field12;
    } const crossings[] = {
        {.label = "99 bytes", .commentLen = 73, .cbExpected = 99, .field12 = "99"},
        {.label = "one more text byte passes 100", .commentLen = 74, .cbExpected = 101, .field12 = "101"},
        {.label = "then 102", .commentLen = 75, .cbExpected = 102, .field12 = "102"},
        {.label = "999 bytes", .commentLen = 972, .cbExpected = 999, .field12 = "999"},
        {.label = "one more text byte passes 1000", .commentLen = 973, .cbExpected = 1001, .field12 = "1001"},
    };
    // With name "a" and path "/v" a value has 24 bytes plus the comment and the total's digits. A
    // comment of 73 gives 97 + 2 = 99. A comment of 74 gives 98, and 98 + 2 = 100 already needs
    // three digits, so the result is 101 and a total of 100 cannot occur. In the same way 973
    // gives 997 + 4 = 1001, passing over 1000.
    for (const Cross &c : crossings) {
        OwnedShare share = Alloc({.name = "a", .comment = std::string(c.commentLen, 'c'), .path = "/v"});
        ASSERT_TRUE(share) << c.label;
        EXPECT_EQ(c.cbExpected, share.get()->cbPacked) << c.label;
        const std::string value = Pack(share.get());
        // cbPacked was computed when the record was made, while this is the size really written.
        // The two must agree, and field 12 must spell the same number, since unpacking refuses a
        // value whose stored length is not its own.
        EXPECT_EQ(c.cbExpected, value.size()) << c.label;
        ASSERT_EQ(13u, Fields(value).size()) << c.label;
        EXPECT_EQ(c.field12, Fields(value)[11]) << c.label;
        // The key length comes after the total, so a wrong digit count would damage this field
        // first.
        EXPECT_EQ("32", Fields(value)[12]) << c.label;
    }
}

// A record and its texts form one allocation: the struct first, the strings behind it. The bounds
// below hold because cbPacked counts those strings with their NULs, and the tag and numbers
// besides, so it is an upper limit for the text area.
TEST_F(ShareUnitTest, AllocMakesOneBlockWithEveryStringInsideIt)
{
    Rec r = {.name = "Docs", .comment = "team", .path = "/volume1/docs", .write = "admin"};
    VEXA_SHARE d = Desc(r);
    // A null user list is allowed and is stored as an empty string, so readers of a finished
    // record need no null check. Name and path have no such default and are refused when null.
    d.szInvalidUsers = nullptr;
    d.szReadList = nullptr;
    OwnedShare share(VEXAShareAlloc(&d));
    ASSERT_TRUE(share);
    const VEXA_SHARE *s = share.get();
    // The text area starts right behind the struct, which is what s + 1 points to.
    const char *begin = reinterpret_cast<const char *>(s + 1);
    const char *end = reinterpret_cast<const char *>(s) + sizeof(VEXA_SHARE) + s->cbPacked;
    for (const char *sz : {s->szName, s->szComment, s->szPath, s->szInvalidUsers, s->szWriteList, s->szReadList}) {
        ASSERT_NE(nullptr, sz);
        // A pointer outside this range would be one still borrowed from the caller, or one into a
        // second allocation.
        EXPECT_TRUE(sz >= begin && sz < end);
    }
    EXPECT_STREQ("Docs", s->szName);
    EXPECT_STREQ("team", s->szComment);
    EXPECT_STREQ("/volume1/docs", s->szPath);
    EXPECT_STREQ("", s->szInvalidUsers);
    EXPECT_STREQ("admin", s->szWriteList);
    EXPECT_STREQ("", s->szReadList);
    EXPECT_EQ(2, s->version);
    // The copy does not lean on the caller's strings.
    r.name.assign("XXXX");
    // Both replacements are exactly as long as the old texts, 4 and 13 characters, so the strings
    // can be overwritten in place. A pointer kept into r would then read the X characters instead
    // of the old text.
    r.path.assign("/XXXXXXXXXXXX");
    EXPECT_STREQ("Docs", s->szName);
    EXPECT_STREQ("/volume1/docs", s->szPath);
}

// Refusals come in two groups: missing or negative parts are bad arguments, while a malformed name
// or path has a share error of its own, so that a caller can tell a user what to change. An empty
// path belongs to the second group, as a path that does not start with a slash.
TEST_F(ShareUnitTest, AllocRefusesRecordsThatCannotBeStored)
{
    struct Case {
        const char *label;
        Rec rec;
        // A Rec holds strings and cannot express a null pointer, so these flags ask for one to be
        // put into the descriptor after it is built.
        bool nullName = false;
        bool nullPath = false;
        int code;
    } const cases[] = {
        {.label = "no name", .rec = {}, .nullName = true, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.label = "no path", .rec = {}, .nullPath = true, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.label = "negative browseable", .rec = {.browseable = -1}, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.label = "negative FTP bits", .rec = {.ftpFlags = -2}, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.label = "invalid name", .rec = {.name = "a/b"}, .code = VEXA_ERR_SHARE_NAME_INVALID},
        {.label = "name not UTF-8", .rec = {.name = "caf\xE9"}, .code = VEXA_ERR_SHARE_NAME_INVALID},
        {.label = "relative path", .rec = {.path = "volume1/music"}, .code = VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE},
        {.label = "empty path", .rec = {.path = ""}, .code = VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE},
    };
    for (const Case &c : cases) {
        // The table is const, so each round works on a copy, which stays alive as long as the
        // descriptor made from it.
        Rec r = c.rec;
        VEXA_SHARE d = Desc(r);
        if (c.nullName) {
            d.szName = nullptr;
        }
        if (c.nullPath) {
            d.szPath = nullptr;
        }
        // Several cases in a row expect the same code. Without the reset, a refusal that set no
        // code would pass on the code of the case before.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VEXAShareAlloc(&d)) << c.label;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.label;
    }
    EXPECT_EQ(nullptr, VEXAShareAlloc(nullptr));
}

TEST_F(ShareUnitTest, PackRefusesARecordChangedSinceItsLengthWasCounted)
{
    // Counted here: 21 fixed bytes, 5 for the name, 14 for the path and 2 digits give cbPacked 42.
    OwnedShare share = Alloc({.name = "music", .path = "/volume1/music"});
    ASSERT_TRUE(share);
    char longer[] = "a much longer comment than the record was counted with";
    // Assigning a field does not update cbPacked. With these 54 characters the value would need 96
    // bytes against the 42 counted, and packing must refuse rather than write past the counted
    // length or store a wrong total. To change a text, build a new record.
    share.get()->szComment = longer;
    EXPECT_EQ(nullptr, VEXAShareDBPack(share.get()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, VEXAShareDBPack(nullptr));
}

TEST_F(ShareUnitTest, UnpackGivesBackEveryFieldAsStored)
{
    // Browseable 0 and key length 16 differ from the defaults 1 and 32, so a field that was
    // skipped and left at its default would show. Status 0x1122 has bits in both bytes and must
    // come back whole.
    const std::string value = PackOf({.name = "Media",
                                      .comment = "films",
                                      .path = "/volume2/media",
                                      .invalid = "guest",
                                      .write = "admin",
                                      .read = "@users",
                                      .browseable = 0,
                                      .ftpFlags = 6,
                                      .status = 0x1122,
                                      .keyLength = 16});
    OwnedShare share;
    // This must be an ASSERT, since the lines after it read through the record.
    ASSERT_EQ(0, Unpack(value, share.ptr()));
    const VEXA_SHARE *s = share.get();
    EXPECT_STREQ("Media", s->szName);
    EXPECT_STREQ("films", s->szComment);
    EXPECT_STREQ("/volume2/media", s->szPath);
    EXPECT_STREQ("guest", s->szInvalidUsers);
    EXPECT_STREQ("admin", s->szWriteList);
    EXPECT_STREQ("@users", s->szReadList);
    EXPECT_EQ(2, s->version);
    EXPECT_EQ(0, s->browseable);
    EXPECT_EQ(6, s->ftpFlags);
    EXPECT_EQ(0x1122, s->status);
    EXPECT_EQ(value.size(), s->cbPacked);
    EXPECT_EQ(16, s->keyLength);
    // What was read packs to the same bytes.
    EXPECT_EQ(value, Pack(s));
}

TEST_F(ShareUnitTest, UnpackTakesNumbersAndTagAsStoredByOtherWriters)
{
    // Version 1, a tag other than "v1" and negative numbers: read as they are.
    const std::string value = "old\0v0\0\0/volume1/old\0\0\0\0"
                              "1\0"
                              "1\0"
                              "0\0"
                              "-8\0"
                              "39\0"
                              "32\0"s;
    // Guards the handmade text: were its size not the 39 written in field 12, unpacking would fail
    // for that reason and say nothing about version or sign. The minus sign counts as a byte like
    // any other.
    ASSERT_EQ(39u, value.size());
    OwnedShare share;
    ASSERT_EQ(0, Unpack(value, share.ptr()));
    EXPECT_EQ(1, share.get()->version);
    EXPECT_EQ(-8, share.get()->status);
    EXPECT_STREQ("/volume1/old", share.get()->szPath);
}

TEST_F(ShareUnitTest, UnpackRefusesMalformedValues)
{
    // The cut cases follow from this layout: the last three bytes are "32" and its NUL. 23 bytes
    // leave twelve whole fields, and 25 bytes leave the thirteenth without its NUL.
    const std::string good = PackOf({.name = "a", .path = "/v"}); // 26 bytes
    ASSERT_EQ(26u, good.size());
    // In the handmade number cases field 12 is adjusted to the changed text, so that the bad
    // number is the one thing wrong: "two" is two bytes longer than "2", hence 28, and an empty
    // number is one shorter, hence 25. 4294967296 is 2 to the power 32, which would wrap to 0 in
    // 32 bits and pass as a plausible status if its range were not checked.
    struct Case {
        const char *label;
        std::string value;
    } const cases[] = {
        {.label = "empty", .value = ""},
        {.label = "no NUL at all", .value = "music"},
        {.label = "twelve fields", .value = good.substr(0, 23)},
        {.label = "last field without NUL", .value = good.substr(0, 25)},
        {.label = "a byte after the last field", .value = good + "x"},
        {.label = "a fourteenth field", .value = good + "1\0"s},
        {.label = "word for a number",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "two\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "28\0"
                  "32\0"s},
        {.label = "plus sign",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "+2\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "27\0"
                  "32\0"s},
        {.label = "blank before a number",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  " 2\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "27\0"
                  "32\0"s},
        {.label = "empty number",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "25\0"
                  "32\0"s},
        {.label = "number past int",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "2\0"
                  "1\0"
                  "0\0"
                  "4294967296\0"
                  "35\0"
                  "32\0"s},
        {.label = "negative packed length",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "2\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "-26\0"
                  "32\0"s},
        {.label = "packed length not the value's",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "2\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "27\0"
                  "32\0"s},
        {.label = "packed length huge",
         .value = "a\0v1\0\0/v\0\0\0\0"
                  "2\0"
                  "1\0"
                  "0\0"
                  "0\0"
                  "4000000000\0"
                  "32\0"s},
    };
    for (const Case &c : cases) {
        OwnedShare share;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, Unpack(c.value, share.ptr())) << c.label;
        EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet()) << c.label;
        // With no record to start from, a failure must not hand out a half-filled one: the owner
        // stays empty.
        EXPECT_FALSE(share) << c.label;
    }
}

TEST_F(ShareUnitTest, EveryCutOfAStoredValueIsAFormatError)
{
    // The comment and one list are filled, so the cuts fall inside texts, on empty fields and
    // inside numbers alike.
    const std::string value = PackOf({.name = "Media", .comment = "films", .path = "/volume2/media", .read = "@u"});
    // The loop stops one short of the full size, because the whole value is valid. Length 0 is
    // included and goes through the "" in the helper.
    for (size_t len = 0; len < value.size(); ++len) {
        OwnedShare share;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, Unpack(value.substr(0, len), share.ptr())) << "cut at " << len;
        EXPECT_EQ(VLIBC_ERR_BAD_FORMAT, VLIBCErrorCodeGet()) << "cut at " << len;
    }
}

TEST_F(ShareUnitTest, AFailedUnpackLeavesAReusedRecordAsItWas)
{
    OwnedShare share;
    // The pointer handed to unpacking is input as well as output: a null one receives a new
    // record, while one that already holds a record has it reused.
    ASSERT_EQ(0, Unpack(PackOf({.name = "keep", .path = "/volume1/keep"}), share.ptr()));
    // Two good fields come before the end, so a reader that filled in the record while parsing
    // would already have replaced the name "keep". The value has to be checked as a whole before
    // the old record is touched.
    EXPECT_EQ(-1, Unpack("bad\0v1\0"s, share.ptr()));
    ASSERT_TRUE(share);
    EXPECT_STREQ("keep", share.get()->szName);
    EXPECT_STREQ("/volume1/keep", share.get()->szPath);
}

TEST_F(ShareUnitTest, AReusedRecordGrowsAndShrinksWithTheValues)
{
    // The small value has 26 bytes and the big one 3540: 21 fixed, 3 + 12 for name and path, 3000
    // + 500 for the texts and 4 digits.
    const std::string small = PackOf({.name = "a", .path = "/v"});
    const std::string big = PackOf(
        {.name = "big", .comment = std::string(3000, 'c'), .path = "/volume1/big", .write = std::string(500, 'w')});
    OwnedShare share;
    // The order covers growing, shrinking, growing again and a reuse at the same size. After the
    // step back to the small value, nothing of the 3000-byte comment may remain.
    for (const std::string *value : {&small, &big, &small, &big, &big}) {
        ASSERT_EQ(0, Unpack(*value, share.ptr()));
        // The record is fetched from the owner again after each call. Growing may need a larger
        // block, so pointers to the record or its texts must not be kept across an unpack.
        EXPECT_EQ(*value, Pack(share.get()));
    }
    // A record from VEXAShareAlloc is as good for reuse as one read before.
    OwnedShare made = Alloc({.name = "x", .path = "/x"});
    // This works because both functions lay out a record in the same way. The block made here was
    // sized for a tiny record and has to grow for the big value.
    ASSERT_EQ(0, Unpack(big, made.ptr()));
    EXPECT_EQ(big, Pack(made.get()));
}

TEST_F(ShareUnitTest, UnpackRefusesMissingArguments)
{
    OwnedShare share;
    // The length is not zero, so the refusal rests on the null pointer. It counts as a misuse of
    // the call and not as a bad value, hence a different code from the malformed values above.
    EXPECT_EQ(-1, VEXAShareDBUnPack(nullptr, 4, share.ptr()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAShareDBUnPack("x", 1, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Two questions are asked of each name: may it exist in a record, and may a new share get it. The
// second is stricter, so reserved names and the dot names can still be read from stored records
// although they cannot be created.
TEST_F(ShareUnitTest, NameRules)
{
    // 64 bytes but 32 characters: the length limit counts characters, and one more of them is
    // refused in the table.
    const std::string twoByte32 = [] {
        std::string s;
        for (int i = 0; i < 32; ++i) {
            s += "\xC3\xA9"; // é
        }
        return s;
    }();
    // 128 bytes, and 64 units in UTF-16, where each of these characters takes two. That it is
    // accepted shows that the limit of 32 counts whole code points.
    const std::string fourByte32 = [] {
        std::string s;
        for (int i = 0; i < 32; ++i) {
            s += "\xF0\x9F\x8E\xB5"; // a musical note, outside the BMP
        }
        return s;
    }();
    // The malformed UTF-8 rows matter beyond spelling. C0 AF and E0 80 AF are overlong forms of
    // "/", which a lenient decoder would turn into a path separator after the check had passed
    // them. ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code
    // point.
    struct Case {
        const char *label;
        std::string name;
        int valid;
        int creatable;
    } const cases[] = {
        {.label = "plain", .name = "music", .valid = 1, .creatable = 1},
        {.label = "every allowed ASCII", .name = "Az09._- x", .valid = 1, .creatable = 1},
        {.label = "inner space", .name = "my music", .valid = 1, .creatable = 1},
        {.label = "32 ASCII", .name = std::string(32, 'a'), .valid = 1, .creatable = 1},
        {.label = "33 ASCII", .name = std::string(33, 'a'), .valid = 0, .creatable = 0},
        {.label = "32 two-byte characters", .name = twoByte32, .valid = 1, .creatable = 1},
        {.label = "33 two-byte characters", .name = twoByte32 + "\xC3\xA9", .valid = 0, .creatable = 0},
        {.label = "32 four-byte characters", .name = fourByte32, .valid = 1, .creatable = 1},
        {.label = "empty", .name = "", .valid = 0, .creatable = 0},
        {.label = "leading dash", .name = "-music", .valid = 0, .creatable = 0},
        {.label = "leading space", .name = " music", .valid = 0, .creatable = 0},
        {.label = "trailing space", .name = "music ", .valid = 0, .creatable = 0},
        {.label = "trailing dash", .name = "music-", .valid = 1, .creatable = 1},
        {.label = "slash", .name = "a/b", .valid = 0, .creatable = 0},
        {.label = "at sign", .name = "a@b", .valid = 0, .creatable = 0},
        {.label = "plus", .name = "lost+found", .valid = 0, .creatable = 0},
        {.label = "comma", .name = "a,b", .valid = 0, .creatable = 0},
        {.label = "backslash", .name = "a\\b", .valid = 0, .creatable = 0},
        {.label = "tab", .name = "a\tb", .valid = 0, .creatable = 0},
        {.label = "reserved section", .name = "Global", .valid = 1, .creatable = 0},
        {.label = "reserved in capitals", .name = "PRINTERS", .valid = 1, .creatable = 0},
        {.label = "reserved home", .name = "home", .valid = 1, .creatable = 0},
        {.label = "the homes share may be made", .name = "homes", .valid = 1, .creatable = 1},
        {.label = "dot", .name = ".", .valid = 1, .creatable = 0},
        {.label = "dot dot", .name = "..", .valid = 1, .creatable = 0},
        {.label = "three dots", .name = "...", .valid = 1, .creatable = 1},
        {.label = "UTF-8 letters", .name = "M\xC3\xBCsik", .valid = 1, .creatable = 1},
        {.label = "Latin-1 byte", .name = "M\xFCsik", .valid = 0, .creatable = 0},
        {.label = "cut sequence at the end", .name = "ab\xC3", .valid = 0, .creatable = 0},
        {.label = "lone continuation byte", .name = "a\x80z", .valid = 0, .creatable = 0},
        {.label = "overlong slash", .name = "a\xC0\xAFz", .valid = 0, .creatable = 0},
        {.label = "overlong three-byte", .name = "a\xE0\x80\xAFz", .valid = 0, .creatable = 0},
        {.label = "surrogate", .name = "a\xED\xA0\x80z", .valid = 0, .creatable = 0},
        {.label = "past U+10FFFF", .name = "a\xF4\x90\x80\x80z", .valid = 0, .creatable = 0},
        {.label = "five-byte form", .name = "a\xF8\x88\x80\x80\x80z", .valid = 0, .creatable = 0},
    };
    for (const Case &c : cases) {
        // The results are compared with exactly 1 and 0, so returning some other nonzero value for
        // yes would break this test.
        EXPECT_EQ(c.valid, VEXAShareNameIsValid(c.name.c_str())) << c.label;
        EXPECT_EQ(c.creatable, VEXAShareNameIsValidForCreate(c.name.c_str())) << c.label;
    }
    // For a yes-or-no question a null name is simply not valid, so the answer is 0 and not -1.
    EXPECT_EQ(0, VEXAShareNameIsValid(nullptr));
    EXPECT_EQ(0, VEXAShareNameIsValidForCreate(nullptr));
}

// Three lookups over fixed sets of names. Whole names are compared, so "phot" and "photos" fall
// outside although "photo" is in. One letter decides between "homes", a system share, and "home",
// a section name that the rules above keep from being created.
TEST_F(ShareUnitTest, NameSetsIgnoreCase)
{
    struct Case {
        const char *name;
        int defaultStatus;
        int system;
        int section;
    } const cases[] = {
        {.name = "photo", .defaultStatus = 0x20, .system = 1, .section = 0},
        {.name = "Video", .defaultStatus = 0x20, .system = 1, .section = 0},
        {.name = "MUSIC", .defaultStatus = 0x20, .system = 1, .section = 0},
        {.name = "homes", .defaultStatus = 0x20, .system = 1, .section = 0},
        {.name = "web", .defaultStatus = 0, .system = 1, .section = 0},
        {.name = "vavazidir", .defaultStatus = 0, .system = 1, .section = 0},
        {.name = "Surveillance", .defaultStatus = 0, .system = 1, .section = 0},
        {.name = "photos", .defaultStatus = 0, .system = 0, .section = 0},
        {.name = "phot", .defaultStatus = 0, .system = 0, .section = 0},
        {.name = "home", .defaultStatus = 0, .system = 0, .section = 1},
        {.name = "GLOBAL", .defaultStatus = 0, .system = 0, .section = 1},
        {.name = "Printers", .defaultStatus = 0, .system = 0, .section = 1},
        {.name = "printer", .defaultStatus = 0, .system = 0, .section = 0},
        // The dotless i upper-cases to I: the database takes this for the
        // key of "video", so the name rules do too.
        {.name = "v\xC4\xB1"
                 "deo",
         .defaultStatus = 0x20,
         .system = 1,
         .section = 0},
        // Nine bytes, yet "PRINTERS" once upper-cased.
        {.name = "pr\xC4\xB1"
                 "nters",
         .defaultStatus = 0,
         .system = 0,
         .section = 1},
        {.name = "", .defaultStatus = 0, .system = 0, .section = 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.defaultStatus, VEXAShareDefaultStatusGet(c.name)) << c.name;
        EXPECT_EQ(c.system, VEXAShareIsSystemShare(c.name)) << c.name;
        EXPECT_EQ(c.section, VEXAShareSectionTypeGet(c.name)) << c.name;
    }
    EXPECT_EQ(0, VEXAShareDefaultStatusGet(nullptr));
    EXPECT_EQ(0, VEXAShareIsSystemShare(nullptr));
    // Here 0 is a real answer, meaning that the name is no section, so a null name needs -1 to
    // stand apart from it. The two functions before answer 0 for null.
    EXPECT_EQ(-1, VEXAShareSectionTypeGet(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ShareUnitTest, StatusAccessorsReadTheirBits)
{
    using Getter = int (*)(const VEXA_SHARE *, int *);
    // The getters share one shape, so the table can hold pointers to them. "Encryption" asks for
    // bit 0x2 alone, while "encrypted" needs 0x1 and 0x2 together: status 0x2 gives 1 for the
    // first and 0 for the second, and 0x1 alone gives 0 for both.
    struct Case {
        const char *label;
        Getter get;
        int status;
        int expected;
    } const cases[] = {
        {.label = "encryption", .get = VEXAShareIsEncryptionGet, .status = 0x2, .expected = 1},
        {.label = "encryption, locked only", .get = VEXAShareIsEncryptionGet, .status = 0x1, .expected = 0},
        {.label = "encrypted and locked", .get = VEXAShareIsEncryptedGet, .status = 0x3, .expected = 1},
        {.label = "encrypted, unlocked", .get = VEXAShareIsEncryptedGet, .status = 0x2, .expected = 0},
        {.label = "locked bit alone", .get = VEXAShareIsEncryptedGet, .status = 0x1, .expected = 0},
        {.label = "autodecrypt", .get = VEXAShareIsAutodecryptGet, .status = 0x4, .expected = 1},
        {.label = "file index", .get = VEXAShareFileIndexStatusGet, .status = 0x40, .expected = 1},
        {.label = "file index off", .get = VEXAShareFileIndexStatusGet, .status = 0x20, .expected = 0},
        {.label = "ACL", .get = VEXAShareAclStatusGet, .status = 0x80, .expected = 1},
        {.label = "recycle", .get = VEXAShareRecycleStatusGet, .status = 0x100, .expected = 1},
        {.label = "recycle admin only", .get = VEXAShareRecycleAdminOnlyStatusGet, .status = 0x200, .expected = 1},
        {.label = "recycle is not admin only",
         .get = VEXAShareRecycleAdminOnlyStatusGet,
         .status = 0x100,
         .expected = 0},
        {.label = "win share", .get = VEXAShareIsWinShareGet, .status = 0x800, .expected = 1},
        {.label = "skip smb perm", .get = VEXAShareIsSkipSmbPermGet, .status = 0x1000, .expected = 1},
        {.label = "skip smb perm off", .get = VEXAShareIsSkipSmbPermGet, .status = 0xFFF, .expected = 0},
    };
    for (const Case &c : cases) {
        // A zeroed record without any texts is enough, because the getters work on the status
        // alone.
        VEXA_SHARE share = {};
        share.status = c.status;
        // Neither 0 nor 1, so a getter that reports success without writing its result is caught.
        int value = -5;
        EXPECT_EQ(0, c.get(&share, &value)) << c.label;
        // The result is the flag brought down to 0 or 1, not the masked bit: status 0x1000 gives
        // 1.
        EXPECT_EQ(c.expected, value) << c.label;
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, c.get(nullptr, &value)) << c.label;
        EXPECT_EQ(-1, c.get(&share, nullptr)) << c.label;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.label;
    }
}

// Value 1 sets the bit, and the other values tried, 0, 2 and -1, clear it. A caller that passes a
// masked status such as 0x100 for "on" would switch the feature off, so it must reduce its flag to
// 0 or 1 first.
TEST_F(ShareUnitTest, RecycleSettersSetOnlyForOne)
{
    using Setter = int (*)(VEXA_SHARE *, int);
    // The rows carry other bits along to show that they survive: 0x341 without 0x100 is 0x241.
    // Switching recycle off thus leaves the admin-only bit 0x200 set, and the two settings are
    // independent.
    struct Case {
        const char *label;
        Setter set;
        int before;
        int value;
        int after;
    } const cases[] = {
        {.label = "recycle on", .set = VEXAShareRecycleStatusSet, .before = 0x41, .value = 1, .after = 0x141},
        {.label = "recycle off", .set = VEXAShareRecycleStatusSet, .before = 0x341, .value = 0, .after = 0x241},
        {.label = "recycle: 2 clears", .set = VEXAShareRecycleStatusSet, .before = 0x100, .value = 2, .after = 0},
        {.label = "admin only on",
         .set = VEXAShareRecycleAdminOnlyStatusSet,
         .before = 0x100,
         .value = 1,
         .after = 0x300},
        {.label = "admin only: -1 clears",
         .set = VEXAShareRecycleAdminOnlyStatusSet,
         .before = 0x300,
         .value = -1,
         .after = 0x100},
    };
    for (const Case &c : cases) {
        VEXA_SHARE share = {};
        share.status = c.before;
        EXPECT_EQ(0, c.set(&share, c.value)) << c.label;
        EXPECT_EQ(c.after, share.status) << c.label;
        EXPECT_EQ(-1, c.set(nullptr, 1)) << c.label;
    }
}

TEST_F(ShareUnitTest, NameAndPathAccessors)
{
    OwnedShare share = Alloc({.name = "music", .path = "/volume1/music"});
    ASSERT_TRUE(share);
    EXPECT_STREQ("music", VEXAShareNameGet(share.get()));
    EXPECT_STREQ("/volume1/music", VEXASharePathGet(share.get()));
    // A null result can only mean a missing record, since a record made by VEXAShareAlloc has both
    // texts.
    EXPECT_EQ(nullptr, VEXAShareNameGet(nullptr));
    EXPECT_EQ(nullptr, VEXASharePathGet(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// The kind is read from the text of the path; these volumes need not exist. A USB path counts as
// external only with the usbshare folder below the volume, so "/volumeUSB1/other/x" is unknown.
// "@sharebin" is found anywhere in the rest, even inside the longer component "b@sharebinx".
TEST_F(ShareUnitTest, LocationKinds)
{
    struct Case {
        const char *path;
        int kind;
    } const cases[] = {
        {.path = "/volume1/music", .kind = VEXA_SHARE_LOC_INTERNAL},
        {.path = "/volume12", .kind = VEXA_SHARE_LOC_INTERNAL},
        {.path = "/volumeX3/a", .kind = VEXA_SHARE_LOC_INTERNAL},
        {.path = "/volumeUSB1/usbshare", .kind = VEXA_SHARE_LOC_EXTERNAL},
        {.path = "/volumeUSB1/usbshare2-1/docs", .kind = VEXA_SHARE_LOC_EXTERNAL},
        {.path = "/volumeUSB1/usbshare/@sharebin/docs", .kind = VEXA_SHARE_LOC_EXTERNAL_SHAREBIN},
        {.path = "/volumeUSB1/usbshare/a/b@sharebinx", .kind = VEXA_SHARE_LOC_EXTERNAL_SHAREBIN},
        {.path = "/volumeSATA1/satashare/x", .kind = VEXA_SHARE_LOC_EXTERNAL},
        {.path = "/volumeSATA/satashare/@sharebin/x", .kind = VEXA_SHARE_LOC_EXTERNAL_SHAREBIN},
        {.path = "/volumeGluster2/g", .kind = VEXA_SHARE_LOC_GLUSTER},
        {.path = "/tmp/music", .kind = VEXA_SHARE_LOC_UNKNOWN},
        {.path = "/volumeUSB1/other/x", .kind = VEXA_SHARE_LOC_UNKNOWN},
        {.path = "", .kind = VEXA_SHARE_LOC_UNKNOWN},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.kind, VEXAShareLocTypeGet(c.path)) << c.path;
    }
    // A null path and an unrecognised one both give the unknown kind, so the error code is what
    // tells them apart. It is cleared first so that it can come from this call alone.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(VEXA_SHARE_LOC_UNKNOWN, VEXAShareLocTypeGet(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ShareUnitTest, GlusterShareByItsVolume)
{
    // Both paths end in the same folder "g", so the volume in front of it is what decides.
    OwnedShare gluster = Alloc({.name = "g", .path = "/volumeGluster1/g"});
    OwnedShare internal = Alloc({.name = "v", .path = "/volume1/g"});
    ASSERT_TRUE(gluster && internal);
    EXPECT_EQ(1, VEXAShareIsGlusterShare(gluster.get()));
    EXPECT_EQ(0, VEXAShareIsGlusterShare(internal.get()));
    EXPECT_EQ(0, VEXAShareIsGlusterShare(nullptr));
}

// For an internal volume the root is the first component. For a USB volume it is the first two,
// because the device's own folder belongs to the root: "/volumeUSB1/usbshare2-1".
TEST_F(ShareUnitTest, VolumeRootOfASharePath)
{
    struct Case {
        const char *path;
        // The buffer size includes the final NUL. "/volume1" has 8 characters, so 9 is just enough
        // and 8 is too small.
        int cb;
        int rc;
        int code;
        const char *root;
    } const cases[] = {
        {.path = "/volume1/music/a", .cb = 64, .rc = 0, .code = 0, .root = "/volume1"},
        {.path = "/volumeUSB1/usbshare2-1/dir", .cb = 64, .rc = 0, .code = 0, .root = "/volumeUSB1/usbshare2-1"},
        {.path = "/volume1/music", .cb = 9, .rc = 0, .code = 0, .root = "/volume1"},
        {.path = "/volume1/music", .cb = 8, .rc = -1, .code = VLIBC_ERR_BUFFER_TOO_SMALL, .root = ""},
        {.path = "/srv/music", .cb = 64, .rc = -1, .code = VEXA_ERR_SHARE_PATH_ERROR, .root = "unchanged"},
        {.path = "/volume1/x", .cb = 0, .rc = -1, .code = VLIBC_ERR_BAD_ARGUMENT, .root = "unchanged"},
    };
    for (const Case &c : cases) {
        // The filler shows what a failure does to the buffer. One that is too small is left as an
        // empty string, while a bad path or a size of 0 is refused before anything is written.
        char buf[64] = "unchanged";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VEXAShareNamePathGet(c.path, buf, c.cb)) << c.path;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.path;
        EXPECT_STREQ(c.root, buf) << c.path;
    }
    char buf[16];
    EXPECT_EQ(-1, VEXAShareNamePathGet(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(-1, VEXAShareNamePathGet("/volume1/a", nullptr, 16));
}

// The store's path is the share's path with its last component set between two "@" signs, so it
// stays in the same parent folder. A path without a slash has no parent, and one that ends in a
// slash has no last component; both are path errors. No volume is required, as "/top" shows.
TEST_F(ShareUnitTest, EncryptedStoreLiesBesideTheShareFolder)
{
    struct Case {
        const char *path;
        // "/volume1/@secret@" has 17 characters, so it fits 18 bytes with its NUL and fails at 17.
        int cb;
        int rc;
        int code;
        const char *store;
    } const cases[] = {
        {.path = "/volume1/secret", .cb = 64, .rc = 0, .code = 0, .store = "/volume1/@secret@"},
        {.path = "/volume1/a/b", .cb = 64, .rc = 0, .code = 0, .store = "/volume1/a/@b@"},
        {.path = "/top", .cb = 64, .rc = 0, .code = 0, .store = "/@top@"},
        {.path = "/volume1/secret", .cb = 18, .rc = 0, .code = 0, .store = "/volume1/@secret@"},
        {.path = "/volume1/secret", .cb = 17, .rc = -1, .code = VLIBC_ERR_BUFFER_TOO_SMALL, .store = ""},
        {.path = "secret", .cb = 64, .rc = -1, .code = VEXA_ERR_SHARE_PATH_ERROR, .store = "unchanged"},
        {.path = "/volume1/secret/", .cb = 64, .rc = -1, .code = VEXA_ERR_SHARE_PATH_ERROR, .store = "unchanged"},
    };
    for (const Case &c : cases) {
        char buf[64] = "unchanged";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.rc, VEXAShareEncryptionPathGet(c.path, buf, c.cb)) << c.path;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.path;
        EXPECT_STREQ(c.store, buf) << c.path;
    }
}

// A plain prefix test is not enough: after the share's path the other path must end or go on with
// a slash, or "music2" would be taken for part of "music". The USB rows add an exception: what
// lies under "@sharebin" belongs to the share whose own path leads there, and not to the share of
// the whole volume.
TEST_F(ShareUnitTest, ShareFolderHoldsItsOwnPathAndWhatIsBelowIt)
{
    using shares::internal::ShareAttrPathMatch;
    struct Case {
        const char *share;
        const char *attr;
        int match;
    } const cases[] = {
        {.share = "/volume1/music", .attr = "/volume1/music", .match = 1},
        {.share = "/volume1/music", .attr = "/volume1/music/", .match = 1},
        {.share = "/volume1/music", .attr = "/volume1/music/a/b.mp3", .match = 1},
        {.share = "/volume1/music", .attr = "/volume1/music2", .match = 0},
        {.share = "/volume1/music", .attr = "/volume1/music2/a", .match = 0},
        {.share = "/volume1/music", .attr = "/volume1/musi", .match = 0},
        {.share = "/volume1/music", .attr = "/volume1", .match = 0},
        {.share = "/volumeUSB1/usbshare", .attr = "/volumeUSB1/usbshare/@sharebin/docs/a", .match = 0},
        {.share = "/volumeUSB1/usbshare/@sharebin/docs", .attr = "/volumeUSB1/usbshare/@sharebin/docs/a", .match = 1},
        {.share = "/volumeUSB1/usbshare/@sharebin/docs", .attr = "/volumeUSB1/usbshare/docs/a", .match = 0},
        {.share = "/volumeUSB1/usbshare", .attr = "/volumeUSB1/usbshare/docs", .match = 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.match, ShareAttrPathMatch(c.share, c.attr)) << c.share << " / " << c.attr;
    }
    // A path longer than any buffer is judged whole, never cut to fit.
    const std::string share(4093, 'a');
    // The share path is 4094 characters long and the sibling has one more. If both were cut to
    // 4094 they would look equal, and the sibling would wrongly match.
    EXPECT_EQ(0, ShareAttrPathMatch(("/" + share).c_str(), ("/" + share + "b").c_str()));
    EXPECT_EQ(1, ShareAttrPathMatch(("/" + share).c_str(), ("/" + share + "/b").c_str()));
    // A missing path on either side is no match and needs no check by the caller.
    EXPECT_EQ(0, ShareAttrPathMatch(nullptr, "/a"));
    EXPECT_EQ(0, ShareAttrPathMatch("/a", nullptr));
}

// Each bit of the mask stands for one type, and a share matches if its type is among the bits
// given. The volume is looked at before encryption: an encrypted share on a whole USB volume still
// matches 0x2. A folder under "@sharebin" counts as ordinary although it lies on a USB disk.
TEST_F(ShareUnitTest, TypeMasksAsTheTypesOfAShare)
{
    struct Share {
        const char *path;
        int status;
    };
    const Share internal = {"/volume1/music", 0};
    // Status 0x3 is encrypted and locked, 0x2 encrypted but open. Either one takes an internal
    // share out of the ordinary type.
    const Share locked = {"/volume1/secret", 0x3};
    const Share unlocked = {"/volume1/open", 0x2};
    const Share usbVolume = {"/volumeUSB1/usbshare", 0};
    const Share usbEncrypted = {"/volumeUSB2/usbshare", 0x2};
    const Share usbFolder = {"/volumeUSB1/usbshare/@sharebin/docs", 0};
    const Share sata = {"/volumeSATA1/satashare/x", 0};
    const Share gluster = {"/volumeGluster1/g", 0};
    // Combined masks are sums of single types: 0x307 is 0x1, 0x2, 0x4, 0x100 and 0x200, which
    // leaves out Gluster's 0x8, and 0x207 lacks the 0x100 of locked shares. A match is reported as
    // 0 and a mismatch as -1, so the result must not be used as a truth value.
    struct Case {
        const char *label;
        Share share;
        int mask;
        int rc;
    } const cases[] = {
        {.label = "internal as ordinary", .share = internal, .mask = 0x1, .rc = 0},
        {.label = "internal is no USB share", .share = internal, .mask = 0x2, .rc = -1},
        {.label = "unlocked is not ordinary", .share = unlocked, .mask = 0x1, .rc = -1},
        {.label = "unlocked as unlocked", .share = unlocked, .mask = 0x200, .rc = 0},
        {.label = "unlocked is not locked", .share = unlocked, .mask = 0x100, .rc = -1},
        {.label = "locked as locked", .share = locked, .mask = 0x100, .rc = 0},
        {.label = "locked is not unlocked", .share = locked, .mask = 0x200, .rc = -1},
        {.label = "locked is not ordinary", .share = locked, .mask = 0x1, .rc = -1},
        {.label = "whole USB volume", .share = usbVolume, .mask = 0x2, .rc = 0},
        {.label = "whole USB volume is not ordinary", .share = usbVolume, .mask = 0x1, .rc = -1},
        {.label = "encrypted USB volume", .share = usbEncrypted, .mask = 0x2, .rc = 0},
        {.label = "USB folder is no USB share", .share = usbFolder, .mask = 0x2, .rc = -1},
        {.label = "USB folder counts as ordinary", .share = usbFolder, .mask = 0x1, .rc = 0},
        {.label = "eSATA", .share = sata, .mask = 0x4, .rc = 0},
        {.label = "eSATA is not ordinary", .share = sata, .mask = 0x1, .rc = -1},
        {.label = "Gluster", .share = gluster, .mask = 0x8, .rc = 0},
        {.label = "Gluster is not ordinary", .share = gluster, .mask = 0x1, .rc = -1},
        {.label = "0x3 takes ordinary", .share = internal, .mask = 0x3, .rc = 0},
        {.label = "0x3 takes USB volumes", .share = usbVolume, .mask = 0x3, .rc = 0},
        {.label = "0x3 leaves eSATA", .share = sata, .mask = 0x3, .rc = -1},
        {.label = "0x307 leaves Gluster", .share = gluster, .mask = 0x307, .rc = -1},
        {.label = "0x207 leaves locked", .share = locked, .mask = 0x207, .rc = -1},
        {.label = "0x30F takes all", .share = gluster, .mask = 0x30F, .rc = 0},
    };
    for (const Case &c : cases) {
        VEXA_SHARE share = {};
        // The record's path is a char *, so the cast is needed to lend it a literal. Code under
        // test must not write through it.
        share.szPath = const_cast<char *>(c.share.path);
        share.status = c.share.status;
        EXPECT_EQ(c.rc, VEXAShareDBEnumTypeMatched(&share, c.mask)) << c.label;
    }
}

// This share would match 0x1, so the refusals come from the mask. One unknown bit is enough: 0x401
// is refused although it contains 0x1, and the unknown part is not ignored.
TEST_F(ShareUnitTest, TypeMasksWithoutATypeAreRefused)
{
    VEXA_SHARE share = {};
    share.szPath = const_cast<char *>("/volume1/music");
    for (int mask : {0, 0x400, 0x10, 0x401, -1, 0x1000}) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAShareDBEnumTypeMatched(&share, mask)) << mask;
        // A mismatch also returns -1, so the error code is what marks the mask itself as wrong.
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << mask;
    }
    EXPECT_EQ(-1, VEXAShareDBEnumTypeMatched(nullptr, 0x1));
}

} // namespace
