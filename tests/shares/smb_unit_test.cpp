// The text helpers of the share sections: user lists with each name once,
// and section names from header lines.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "shares/smb/smb_int.h"
#include "unit_log.h"
#include "vexa/smb.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

std::multiset<std::string> Names(const std::string &list)
{
    std::multiset<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        names.insert(name);
    }
    return names;
}

// The names come out in the order in which smb.conf has always listed
// them (the order of the name table), whatever order the lists gave.
TEST(RemoveSameUsers, NamesKeepTheOrderSmbConfHasAlwaysHad)
{
    struct Case {
        const char *list;
        const char *expected;
    } cases[] = {
        {.list = "admin,@staff,guest,user7", .expected = "guest,user7,admin,@staff"},
        {.list = "guest,user7,admin,@staff,admin", .expected = "guest,user7,admin,@staff"},
        {.list = "bob,alice,carol,dave,erin,frank,grace,heidi,ivan,judy,mallory,niaj,olivia,peggy,rupert,sybil,"
                 "trent,victor,walter,alice,bob,xavier,yvonne,zoe,amy,ben,cat,dan,eve",
         .expected =
             "dan,frank,trent,mallory,yvonne,cat,bob,peggy,victor,ben,dave,eve,olivia,alice,carol,amy,heidi,ivan,"
             "walter,niaj,zoe,judy,sybil,grace,erin,xavier,rupert"},
    };
    for (const Case &c : cases) {
        std::string text = c.list;
        ASSERT_EQ(1, RemoveSameUsers(text.data())) << c.list;
        EXPECT_STREQ(c.expected, text.c_str()) << c.list;
    }
}

// One name table for many lists, as the regeneration of smb.conf uses it:
// each list comes out as with a table of its own, after a list that grew
// the table and after lists whose names took the slots the next one's want.
TEST(RemoveSameUsers, OneTableForManyListsGivesWhatATableEachGives)
{
    const char *lists[] = {
        "u0,u1",
        "u4,u0", // u4 wants the slot that u0 took before
        "admin,@staff,guest,user7",
        "guest,user7,admin,@staff,admin",
        "bob,alice,carol,dave,erin,frank,grace,heidi,ivan,judy,mallory,niaj,olivia,peggy,rupert,sybil,trent,victor,"
        "walter,alice,bob,xavier,yvonne,zoe,amy,ben,cat,dan,eve",
        "admin,@staff,guest,user7",
        "user7,user8,user9,admin",
        "one",
        "",
        "x,,x",
        "admin,nimda,@staff,guest",
    };
    vlibc::OwnedHash seen;
    for (int round = 0; round < 2; ++round) {
        for (const char *list : lists) {
            std::string alone = list;
            std::string shared = list;
            const int ret = RemoveSameUsers(alone.data());
            EXPECT_EQ(ret, shares::internal::RemoveSameUsers(shared.data(), seen)) << list;
            EXPECT_STREQ(alone.c_str(), shared.c_str()) << list;
        }
    }
}

// What a name table of its own gives: every name of the list set in a new
// table of 512 bytes, the names listed in its slot order.
std::string TableOrder(const std::string &list)
{
    vlibc::OwnedHash table(VLIBCSzHashAlloc(512));
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty()) {
            EXPECT_GE(VLIBCSzHashSetValue(table.ptr(), name.c_str(), "1"), 0) << name;
        }
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    VLIBCSzHashEnumKey(table.get(), keys.ptr());
    std::string joined;
    for (int i = 0; i < keys.get()->count; ++i) {
        joined += (i == 0 ? "" : ",");
        joined += VLIBCSzListGet(keys.get(), i);
    }
    return joined;
}

// Lists around the two points where the table grows and its order becomes
// that of the rebuild: the 24th name (three quarters of the 31 slots) and
// the names that no longer fit its 512 bytes of text (each takes its
// length and three), by many names or by long ones.
TEST(RemoveSameUsers, PlacesNamesAsATableOfItsOwn)
{
    struct Case {
        int count;
        size_t length;
    } cases[] = {
        {.count = 2, .length = 1},   {.count = 5, .length = 4},   {.count = 23, .length = 3},
        {.count = 24, .length = 3},  {.count = 25, .length = 3},  {.count = 30, .length = 8},
        {.count = 7, .length = 69},  {.count = 8, .length = 61},  {.count = 8, .length = 62},
        {.count = 8, .length = 63},  {.count = 9, .length = 60},  {.count = 3, .length = 200},
        {.count = 16, .length = 29}, {.count = 16, .length = 30}, {.count = 2, .length = 600},
    };
    for (const Case &c : cases) {
        std::string list;
        for (int i = 0; i < c.count; ++i) {
            // Names of one length, every third given again; with this many
            // in 31 slots, several share a home slot and move on.
            std::string name(c.length, 'a' + static_cast<char>(i % 26));
            name[0] = static_cast<char>('A' + i % 31);
            list += name + ",";
            if (i % 3 == 2) {
                list += name + ",,";
            }
        }
        std::string text = list;
        ASSERT_EQ(1, RemoveSameUsers(text.data())) << list;
        EXPECT_EQ(TableOrder(list), text.c_str()) << "count " << c.count << ", length " << c.length;
    }
    // "=", "\\" and "{" share the last home slot, so the second and third
    // wrap round to the first slots; a name too long for the text area then
    // makes the table rebuild, which puts them back in another order.
    const std::string wrapped[] = {
        "=,\\,{",
        "=,\\,{," + std::string(600, 'a'),
        std::string(600, 'a') + ",=,\\,{",
    };
    for (const std::string &list : wrapped) {
        std::string text = list;
        ASSERT_EQ(1, RemoveSameUsers(text.data())) << list;
        EXPECT_EQ(TableOrder(list), text.c_str()) << list.substr(0, 12);
    }
}

TEST(RemoveSameUsers, EachNameOnceComparedExactly)
{
    struct Case {
        const char *list;
        std::multiset<std::string> names;
    } cases[] = {
        {.list = "alice,bob,alice", .names = {"alice", "bob"}},
        {.list = "Alice,alice", .names = {"Alice", "alice"}},
        {.list = ",,bob,,bob,", .names = {"bob"}},
        {.list = "one", .names = {"one"}},
        {.list = "@admins,@admins,DOM\\x", .names = {"@admins", "DOM\\x"}},
    };
    for (const Case &c : cases) {
        std::string text = c.list;
        ASSERT_EQ(1, RemoveSameUsers(text.data())) << c.list;
        text.resize(std::char_traits<char>::length(text.c_str()));
        EXPECT_EQ(c.names, Names(text)) << c.list;
        EXPECT_FALSE(text.ends_with(",")) << text;
        EXPECT_FALSE(text.starts_with(",")) << text;
    }
    char empty[] = "";
    EXPECT_EQ(0, RemoveSameUsers(empty));
    EXPECT_EQ(-1, RemoveSameUsers(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(vexaunit::Logged("szUserList is NULL!!"));
}

// A text is refused for a CR, an LF or a NUL wherever it stands, whatever
// its length, and taken with every other byte, those that differ from them
// in one bit and those with the high bit set included.
TEST(SmbTextIsSafe, RefusesALineBreakOrNulAnywhere)
{
    const std::string kept = "\t\v\f\x0e\x01\x8a\x8d\x80\xff [x]=;#\"%\\";
    for (size_t size = 0; size <= 24; ++size) {
        std::string text(size, 'a');
        for (size_t at = 0; at < size; ++at) {
            text[at] = kept[(at + size) % kept.size()];
        }
        EXPECT_TRUE(shares::internal::SmbTextIsSafe(text)) << size;
        for (size_t at = 0; at < size; ++at) {
            for (char bad : {'\r', '\n', '\0'}) {
                std::string broken = text;
                broken[at] = bad;
                EXPECT_FALSE(shares::internal::SmbTextIsSafe(broken)) << size << " at " << at << " " << int(bad);
            }
        }
    }
}

TEST(ParseSectionName, TheNameBetweenTheBrackets)
{
    struct Case {
        const char *line;
        int size;
        const char *name;
    } cases[] = {
        {.line = "[music]", .size = 64, .name = "music"},           {.line = "  [a b]  \n", .size = 64, .name = "a b"},
        {.line = "[100%s%n]", .size = 64, .name = "100%s%n"},       {.line = "[a]b]", .size = 64, .name = "a]b"},
        {.line = "no brackets", .size = 64, .name = "no brackets"}, {.line = "[long name]", .size = 5, .name = "long"},
    };
    for (const Case &c : cases) {
        char buf[64] = "x";
        ASSERT_EQ(0, VEXAShareParseSectionName(c.line, buf, c.size)) << c.line;
        EXPECT_STREQ(c.name, buf) << c.line;
    }
    char buf[4];
    EXPECT_EQ(-1, VEXAShareParseSectionName(nullptr, buf, sizeof(buf)));
    EXPECT_EQ(-1, VEXAShareParseSectionName("[a]", nullptr, 4));
    EXPECT_EQ(-1, VEXAShareParseSectionName("[a]", buf, 0));
}

} // namespace
