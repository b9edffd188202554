// String hashes: placement, growth and the slot order that files are
// written in.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hash_text.h"
#include "list_items.h"
#include "unit_log.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class Hash {
public:
    Hash() : hash_(VLIBCSzHashAlloc(0)) {}
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    ~Hash() { VLIBCSzHashFree(hash_); }

    VLIBC_SZ_HASH *Get() const { return hash_; }
    VLIBC_SZ_HASH **Address() { return &hash_; }
    VLIBC_SZ_HASH *operator->() const { return hash_; }
    int Set(const std::string &key, const std::string &value)
    {
        return VLIBCSzHashSetValue(&hash_, key.c_str(), value.c_str());
    }

private:
    VLIBC_SZ_HASH *hash_;
};

std::vector<std::string> Keys(const VLIBC_SZ_HASH *pHash)
{
    VLIBC_SZ_LIST *pList = VLIBCSzListAlloc(0);
    EXPECT_EQ(pHash->pairCount, VLIBCSzHashEnumKey(pHash, &pList));
    std::vector<std::string> keys = listtest::Items(pList);
    VLIBCSzListFree(pList);
    return keys;
}

using hashtest::Written;

// Keys of a small smb.conf section, with one collision (home 1 taken) and
// homes on both ends of the table.
const char *const kSectionKeys[] = {"workgroup",    "server string", "security",     "log level",
                                    "netbios name", "map to guest",  "unix charset", "printcap name"};
const std::vector<std::string> kSectionOrder = {"printcap name", "server string", "log level",    "map to guest",
                                                "security",      "netbios name",  "unix charset", "workgroup"};

TEST(StringHash, FreshTableHas31SlotsAndA512ByteArea)
{
    Hash hash;
    EXPECT_EQ(31, hash->slotCount);
    EXPECT_EQ(512, hash->areaSize);
    EXPECT_EQ(512, hash->areaFree);
    EXPECT_EQ(0, hash->pairCount);
    EXPECT_EQ(20 + 8 * 31, hash->areaNext);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(0, hash->slots[i].key);
        EXPECT_EQ(0, hash->slots[i].value);
    }
    VLIBC_SZ_HASH *pShaped = VLIBCSzHashAllocator(7, 40);
    ASSERT_NE(nullptr, pShaped);
    EXPECT_EQ(7, pShaped->slotCount);
    EXPECT_EQ(40, pShaped->areaSize);
    VLIBCSzHashFree(pShaped);
}

TEST(StringHash, HomeSlotIsTheSumOfLittleEndianWords)
{
    const struct {
        const char *key;
        int slot;
    } cases[] = {
        {"", 0},
        {"a", 97 % 31},
        {"ab", 0x6261 % 31},
        {"abc", 0x636261 % 31},
        {"abcd", 0x64636261 % 31},
        {"abcde", (0x64636261 + 0x65) % 31},
    };
    for (const auto &c : cases) {
        Hash hash;
        EXPECT_EQ(c.slot, hash.Set(c.key, "v")) << c.key;
        EXPECT_STREQ("v", VLIBCSzHashGetValue(hash.Get(), c.key)) << c.key;
    }
}

TEST(StringHash, PairBytesFollowEachOtherInTheArea)
{
    Hash hash;
    const int slot = hash.Set("key", "value");
    const int start = 20 + 8 * 31;
    EXPECT_EQ(start, hash->slots[slot].key);
    EXPECT_EQ(start + 4, hash->slots[slot].value);
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char *>(hash.Get()) + start, "key\0value\0", 10));
    EXPECT_EQ(512 - 10, hash->areaFree);
    EXPECT_EQ(start + 10, hash->areaNext);
}

TEST(StringHash, EnumerationAndFilesFollowSlotOrder)
{
    Hash hash;
    for (const char *szKey : kSectionKeys) {
        hash.Set(szKey, std::string("v-") + szKey);
    }
    EXPECT_THAT(Keys(hash.Get()), ElementsAreArray(kSectionOrder));

    int result = -1;
    std::string expected = "[global]\n";
    for (const std::string &key : kSectionOrder) {
        expected += key + "=v-" + key + "\n";
    }
    EXPECT_EQ(expected, Written("global", hash.Get(), nullptr, &result));
    EXPECT_EQ(0, result);
    const std::string quoted = Written(nullptr, hash.Get(), "%s=\"%s\"\n", &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0u, quoted.find("printcap name=\"v-printcap name\"\nserver string=\"v-server string\"\n"));
}

TEST(StringHash, TheTwentyFifthPairGrowsTheSlotsTo119)
{
    Hash hash;
    for (int i = 1; i <= 24; ++i) {
        hash.Set("share" + std::to_string(i), "on");
    }
    EXPECT_EQ(31, hash->slotCount);
    EXPECT_EQ(57, hash.Set("share25", "on"));
    EXPECT_EQ(119, hash->slotCount);
    EXPECT_EQ(25, VLIBCSzHashPairNum(hash.Get()));
    EXPECT_THAT(Keys(hash.Get()), ElementsAre("share1", "share23", "share16", "share8", "share12", "share2", "share19",
                                              "share9", "share22", "share3", "share15", "share11", "share4", "share25",
                                              "share18", "share21", "share14", "share5", "share10", "share24",
                                              "share17", "share6", "share20", "share13", "share7"));
    for (int i = 1; i <= 25; ++i) {
        EXPECT_STREQ("on", VLIBCSzHashGetValue(hash.Get(), ("share" + std::to_string(i)).c_str())) << i;
    }
}

TEST(StringHash, AreaGrowsByTheNeedAndTheAverageOfTheFreeSlots)
{
    Hash hash;
    const std::string value(90, 'v');
    // Five pairs of 94 bytes each: "kN", its NUL, 90 bytes and a NUL.
    for (int i = 0; i < 5; ++i) {
        hash.Set("k" + std::to_string(i), value);
    }
    ASSERT_EQ(512 - 5 * 94, hash->areaFree);
    hash.Set("k5", value);
    // 512 + 94 + (31 - 5) * (512 / 5)
    EXPECT_EQ(512 + 94 + 26 * 102, hash->areaSize);
    EXPECT_EQ(31, hash->slotCount);
    EXPECT_EQ(hash->areaSize - 6 * 94, hash->areaFree);
}

TEST(StringHash, ADeletedHomeSlotSendsANewKeyToTheNextFreeSlot)
{
    Hash hash;
    ASSERT_EQ(4, hash.Set("a", "1"));
    EXPECT_STREQ("1", VLIBCSzHashRemoveKey(hash.Get(), "a"));
    EXPECT_EQ(0, hash->slots[4].key);
    EXPECT_NE(0, hash->slots[4].value);
    EXPECT_EQ(0, hash->pairCount);
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(hash.Get(), "a"));

    EXPECT_EQ(5, hash.Set("B", "2")); // home slot 4, like "a"
    EXPECT_EQ(6, hash.Set("a", "3"));
    EXPECT_STREQ("2", VLIBCSzHashGetValue(hash.Get(), "B"));
    EXPECT_STREQ("3", VLIBCSzHashGetValue(hash.Get(), "a"));
    // A key further along the chain is still found past the deleted mark.
    EXPECT_STREQ("2", VLIBCSzHashRemoveKey(hash.Get(), "B"));
    EXPECT_STREQ("3", VLIBCSzHashGetValue(hash.Get(), "a"));
    EXPECT_EQ(6, hash.Set("a", "4"));
}

TEST(StringHash, ReplacementReusesBytesOnlyWhenTheValueFits)
{
    Hash hash;
    const int slot = hash.Set("key", "longvalue");
    const int valueOffset = hash->slots[slot].value;
    const int areaFree = hash->areaFree;
    EXPECT_EQ(slot, hash.Set("key", "short"));
    EXPECT_EQ(valueOffset, hash->slots[slot].value);
    EXPECT_EQ(areaFree, hash->areaFree);
    EXPECT_STREQ("short", VLIBCSzHashGetValue(hash.Get(), "key"));

    EXPECT_EQ(slot, hash.Set("key", "a much longer value"));
    EXPECT_NE(valueOffset, hash->slots[slot].value);
    EXPECT_EQ(areaFree - 20, hash->areaFree);
    EXPECT_EQ(1, hash->pairCount);
}

TEST(StringHash, ResetLeavesDeletedSlotsAndTheWholeArea)
{
    Hash hash;
    hash.Set("a", "1");
    hash.Set("zz", "2");
    EXPECT_EQ(hash.Get(), VLIBCSzHashReset(hash.Get()));
    EXPECT_EQ(0, hash->pairCount);
    EXPECT_EQ(512, hash->areaFree);
    EXPECT_EQ(20 + 8 * 31, hash->areaNext);
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(hash.Get(), "a"));
    EXPECT_EQ(5, hash.Set("a", "again"));
    EXPECT_EQ(0, VLIBCSzHashEnumKey(VLIBCSzHashReset(hash.Get()), nullptr));
    EXPECT_EQ(nullptr, VLIBCSzHashReset(nullptr));
}

TEST(StringHash, MissingArgumentsAnswerWithoutAnErrorCode)
{
    Hash hash;
    hash.Set("k", "v");
    VLIBC_SZ_HASH *pNull = nullptr;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(nullptr, "k"));
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(hash.Get(), nullptr));
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(hash.Get(), "absent"));
    EXPECT_EQ(-1, VLIBCSzHashSetValue(nullptr, "k", "v"));
    EXPECT_EQ(-1, VLIBCSzHashSetValue(&pNull, "k", "v"));
    EXPECT_EQ(-1, VLIBCSzHashSetValue(hash.Address(), nullptr, "v"));
    EXPECT_EQ(-1, VLIBCSzHashSetValue(hash.Address(), "k", nullptr));
    EXPECT_EQ(nullptr, VLIBCSzHashRemoveKey(hash.Get(), "absent"));
    EXPECT_EQ(nullptr, VLIBCSzHashRemoveKey(nullptr, "k"));
    EXPECT_EQ(-1, VLIBCSzHashEnumKey(nullptr, nullptr));
    EXPECT_EQ(0, VLIBCErrorCodeGet());
    EXPECT_EQ(1, VLIBCSzHashEnumKey(hash.Get(), nullptr));
}

TEST(StringHash, ShapesThatCannotGrowAreRefused)
{
    for (auto [slots, area] : {std::pair{1, 512}, std::pair{0, 512}, std::pair{-3, 512}, std::pair{31, -1}}) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VLIBCSzHashAllocator(slots, area)) << slots << "/" << area;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCSzHashAllocator(0x10000000, 512));
    EXPECT_EQ(VLIBC_ERR_OUT_OF_MEMORY, VLIBCErrorCodeGet());
}

TEST(StringHash, StringsOfTheTableItselfSurviveARebuild)
{
    Hash hash;
    for (int i = 0; i < 24; ++i) {
        hash.Set("key" + std::to_string(i), "value" + std::to_string(i));
    }
    ASSERT_EQ(31, hash->slotCount);
    const char *szValue = VLIBCSzHashGetValue(hash.Get(), "key3");
    ASSERT_GE(VLIBCSzHashSetValue(hash.Address(), "copy", szValue), 0);
    EXPECT_EQ(119, hash->slotCount);
    EXPECT_STREQ("value3", VLIBCSzHashGetValue(hash.Get(), "copy"));
}

// A fitted copy is the same table in less room: the same pairs in the same
// order, a deleted slot still passed over on the way to a key behind it, a
// value replaced by a longer one read as its new text, and a set into it
// grows it like any full table.
TEST(StringHash, AFittedCopyIsTheSameTableInABlockOfItsOwnSize)
{
    VLIBC_SZ_HASH *pTable = VLIBCSzHashAlloc(1024);
    ASSERT_NE(nullptr, pTable);
    for (const char *szKey : kSectionKeys) {
        ASSERT_GE(VLIBCSzHashSetValue(&pTable, szKey, (std::string("v-") + szKey).c_str()), 0);
    }
    ASSERT_GE(VLIBCSzHashSetValue(&pTable, "security", "a value longer than the one it replaces"), 0);
    ASSERT_NE(nullptr, VLIBCSzHashRemoveKey(pTable, "workgroup"));
    const int areaFree = pTable->areaFree;

    VLIBC_SZ_HASH *pFitted = vlibc::HashFitted(pTable);
    ASSERT_NE(nullptr, pFitted);
    EXPECT_EQ(areaFree, pTable->areaFree);
    EXPECT_EQ(0, pFitted->areaFree);
    EXPECT_EQ(pTable->areaNext, pFitted->areaNext);
    EXPECT_EQ(pTable->areaSize - areaFree, pFitted->areaSize);
    EXPECT_EQ(pTable->pairCount, pFitted->pairCount);
    EXPECT_EQ(Keys(pTable), Keys(pFitted));
    int written = -1, fittedWritten = -1;
    EXPECT_EQ(Written("task_1", pTable, nullptr, &written), Written("task_1", pFitted, nullptr, &fittedWritten));
    EXPECT_EQ(0, fittedWritten);
    EXPECT_STREQ("a value longer than the one it replaces", VLIBCSzHashGetValue(pFitted, "security"));
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(pFitted, "workgroup"));
    for (const char *szKey : kSectionKeys) {
        EXPECT_STREQ(VLIBCSzHashGetValue(pTable, szKey), VLIBCSzHashGetValue(pFitted, szKey)) << szKey;
    }

    ASSERT_GE(VLIBCSzHashSetValue(&pFitted, "added", "later"), 0);
    EXPECT_GT(pFitted->areaFree, 0);
    EXPECT_STREQ("later", VLIBCSzHashGetValue(pFitted, "added"));
    EXPECT_STREQ("v-log level", VLIBCSzHashGetValue(pFitted, "log level"));
    VLIBCSzHashFree(pFitted);
    VLIBCSzHashFree(pTable);

    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, vlibc::HashFitted(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Texts given as views are stored as the C strings that start them: cut
// at a NUL, taken even where they lie in the table itself, and placed as
// the same pairs set as C strings would be.
TEST(StringHash, ViewsAreSetAsTheCStringsTheyStartWith)
{
    const std::string key("run hour\0left out", 17), value("9\0x", 3);
    Hash views, strings;
    ASSERT_GE(vlibc::HashSetValue(views.Address(), key, value), 0);
    ASSERT_GE(strings.Set("run hour", "9"), 0);
    EXPECT_STREQ("9", VLIBCSzHashGetValue(views.Get(), "run hour"));
    EXPECT_EQ(1, VLIBCSzHashPairNum(views.Get()));
    // A view that is not followed by a NUL: only its own bytes are taken.
    const std::string line = "start year=2012";
    ASSERT_GE(vlibc::HashSetValue(views.Address(), std::string_view(line).substr(0, 10), "x"), 0);
    ASSERT_GE(strings.Set("start year", "x"), 0);
    EXPECT_STREQ("x", VLIBCSzHashGetValue(views.Get(), "start year"));
    EXPECT_EQ(nullptr, VLIBCSzHashGetValue(views.Get(), "start yea"));
    // Many pairs, through both growths, from views into the table's own
    // strings: the same slots as C strings give.
    for (int i = 0; i < 40; ++i) {
        const std::string k = "key" + std::to_string(i);
        const char *szOld = VLIBCSzHashGetValue(views.Get(), "run hour");
        ASSERT_GE(vlibc::HashSetValue(views.Address(), k, szOld), 0) << i;
        ASSERT_GE(strings.Set(k, "9"), 0) << i;
    }
    EXPECT_EQ(Keys(strings.Get()), Keys(views.Get()));
    EXPECT_STREQ("9", VLIBCSzHashGetValue(views.Get(), "key39"));
    EXPECT_EQ(-1, vlibc::HashSetValue(nullptr, "a", "b"));
}

// The order found from the keys and the values' lengths alone is the
// order of a real table that the same sets fill: through slot growth (up to
// 471 slots), area growth by long values and replacements that fit in
// place or do not, on random runs of sets.
TEST(StringHashOrder, TableOrderIsTheOrderOfTheTable)
{
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        names.push_back((i % 3 ? "key " : "k") + std::to_string(i * 7919 % 1000));
    }
    const vlibc::TableOrder table(std::vector<std::string_view>(names.begin(), names.end()));
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (int run = 0; run < 300; ++run) {
        const size_t distinct = 1 + next(run % 2 ? 150 : 30);
        const size_t count = distinct + next(20);
        std::vector<vlibc::TableSet> sets;
        Hash hash;
        VLIBC_SZ_HASH *fresh = VLIBCSzHashAlloc(run % 3 ? 1024 : 0);
        VLIBCSzHashFree(hash.Get());
        *hash.Address() = fresh;
        std::vector<size_t> lengths(names.size(), 0);
        for (size_t i = 0; i < count; ++i) {
            const size_t key = i < distinct ? i : next(static_cast<uint32_t>(distinct));
            size_t cb = next(8) == 0 ? next(5000) : next(40);
            // A replacement as long as the value, or one byte longer: in
            // place, or stored anew.
            if (i >= distinct && next(2) == 0) {
                cb = lengths[key] + next(2);
            }
            lengths[key] = cb;
            sets.push_back({key, cb});
            ASSERT_GE(hash.Set(names[key], std::string(cb, 'v')), 0);
        }
        std::vector<size_t> order;
        ASSERT_TRUE(table.Order(run % 3 ? 1024 : 0, sets, &order)) << run;
        std::vector<std::string> listed;
        for (size_t key : order) {
            listed.push_back(names[key]);
        }
        ASSERT_EQ(Keys(hash.Get()), listed) << "run " << run;
    }
    std::vector<size_t> order;
    EXPECT_FALSE(table.Order(1024, std::vector<vlibc::TableSet>{{150, 1}}, &order)) << "a set of no key";
}

// One order object asked again and again, as the writer of many sections
// asks it: the same keys in the same order with values that grow the table
// after other sets (a long value early, or none), the same keys in another
// order, and a set more. Each answer is that of a table of its own, so
// what it keeps of the last table is given again only where it applies.
TEST(StringHashOrder, AnOrderAskedAgainIsTheOrderOfItsOwnTable)
{
    // Many names, so that some share the last slot of a new table as home.
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        names.push_back("row " + std::to_string(i * 37 % 1009));
    }
    const vlibc::TableOrder table(std::vector<std::string_view>(names.begin(), names.end()));
    const auto ordered = [&](const std::vector<vlibc::TableSet> &sets) {
        std::vector<size_t> order;
        EXPECT_TRUE(table.Order(1024, sets, &order));
        std::vector<std::string> listed;
        for (size_t key : order) {
            listed.push_back(names[key]);
        }
        return listed;
    };
    const auto tabled = [&](const std::vector<vlibc::TableSet> &sets) {
        Hash hash;
        VLIBCSzHashFree(hash.Get());
        *hash.Address() = VLIBCSzHashAlloc(1024);
        for (const vlibc::TableSet &set : sets) {
            EXPECT_GE(hash.Set(names[set.key], std::string(set.cbValue, 'v')), 0);
        }
        return Keys(hash.Get());
    };
    const auto run = [&](std::vector<size_t> keys, size_t longAt, size_t longLength) {
        std::vector<vlibc::TableSet> sets;
        for (size_t i = 0; i < keys.size(); ++i) {
            sets.push_back({keys[i], i == longAt ? longLength : 4 + i % 3});
        }
        return sets;
    };
    std::vector<size_t> forward, backward;
    for (size_t k = 0; k < 30; ++k) {
        forward.push_back(k);
        backward.push_back(29 - k);
    }
    std::vector<size_t> oneMore = forward;
    oneMore.push_back(3);
    const std::vector<std::vector<vlibc::TableSet>> asked = {
        run(forward, SIZE_MAX, 0), run(forward, SIZE_MAX, 0), run(forward, 2, 3000),     run(forward, 2, 3000),
        run(forward, 20, 3000),    run(forward, 2, 3001),     run(backward, 2, 3000),    run(forward, 2, 3000),
        run(oneMore, 2, 3000),     run(oneMore, 30, 900),     run(forward, SIZE_MAX, 0),
    };
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(tabled(asked[i]), ordered(asked[i])) << "ask " << i;
    }

    // A growth of the area alone rebuilds the table in as many slots, in the
    // old slot order, which moves the two keys of a chain that wraps past
    // the last slot: the same keys set in the same order list otherwise
    // after it than without it.
    std::vector<vlibc::TableSet> small, grown;
    for (size_t a = 0; a < names.size() && grown.empty(); ++a) {
        for (size_t b = 0; b < names.size() && grown.empty(); ++b) {
            const std::vector<vlibc::TableSet> plain = {{a, 1}, {b, 1}, {(a + b + 1) % names.size(), 1}};
            std::vector<vlibc::TableSet> longer = plain;
            longer.back().cbValue = 3000;
            if (a != b && plain.back().key != a && plain.back().key != b && tabled(plain) != tabled(longer)) {
                small = plain;
                grown = longer;
            }
        }
    }
    ASSERT_FALSE(grown.empty()) << "no two keys of a wrapping chain among the names";
    EXPECT_EQ(tabled(small), ordered(small));
    EXPECT_EQ(tabled(grown), ordered(grown));
    EXPECT_EQ(tabled(small), ordered(small));
}

TEST(StringHash, HundredThousandPairs)
{
    constexpr int kPairs = 100000;
    Hash hash;
    int expectedSlots = 31;
    for (int i = 0; i < kPairs; ++i) {
        const std::string key = "user" + std::to_string(i);
        if (static_cast<double>(expectedSlots - i) / expectedSlots < 0.25) {
            expectedSlots = 4 * expectedSlots - 5;
        }
        ASSERT_GE(hash.Set(key, key + "@home"), 0) << i;
        ASSERT_EQ(expectedSlots, hash->slotCount) << i;
    }
    EXPECT_EQ(kPairs, VLIBCSzHashPairNum(hash.Get()));
    for (int i = 0; i < kPairs; i += 2) {
        ASSERT_NE(nullptr, VLIBCSzHashRemoveKey(hash.Get(), ("user" + std::to_string(i)).c_str()));
    }
    for (int i = 0; i < kPairs; ++i) {
        const std::string key = "user" + std::to_string(i);
        const char *szValue = VLIBCSzHashGetValue(hash.Get(), key.c_str());
        if (i % 2 == 0) {
            ASSERT_EQ(nullptr, szValue) << i;
        } else {
            ASSERT_STREQ((key + "@home").c_str(), szValue) << i;
        }
    }
    EXPECT_EQ(kPairs / 2, static_cast<int>(Keys(hash.Get()).size()));
}

TEST(StringHashFile, FormatsAreCheckedBeforeAnythingIsWritten)
{
    Hash hash;
    hash.Set("k", "v");
    const struct {
        const char *format;
        bool valid;
    } cases[] = {
        {"%s=%s\n", true},    {"%s = %s\n", true},    {"%s=\"%s\"\n", true}, {"%s: %s\n", false},
        {"%s=%s", false},     {"=%s%s\n", false},     {"%s%s=\n", false},    {"%d=%s\n", false},
        {"%s=%s%n\n", false}, {"%s=%s\n%s\n", false}, {"%s=%s\n%", false},   {"%s=%s %%\n", true},
    };
    for (const auto &c : cases) {
        VLIBCErrorCodeSet(0);
        int result = 0;
        const std::string text = Written("sec", hash.Get(), c.format, &result);
        if (c.valid) {
            EXPECT_EQ(0, result) << c.format;
            EXPECT_EQ(0u, text.find("[sec]\nk")) << c.format;
        } else {
            EXPECT_EQ(-1, result) << c.format;
            EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.format;
            EXPECT_EQ("", text) << c.format;
        }
    }
    EXPECT_TRUE(vexaunit::Logged("Invaild Argument"));
}

// Each line is the format's texts with the key and the value put between,
// as printf would put them, whatever the lengths of the four: the writer
// copies short and long texts in different ways.
TEST(StringHashFile, EveryLineIsTheFormatWithItsTwoTexts)
{
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const char *format : {"%s=%s\n", "\t%s = %s\n", "%s%%=%s;\n", "<<%s ======== %s>>;;;;;;;;;;\n"}) {
        for (size_t keySize = 1; keySize <= 40; ++keySize) {
            for (size_t valueSize = 0; valueSize <= 40; ++valueSize) {
                const std::string key = letters.substr(0, keySize);
                const std::string value = letters.substr(letters.size() - valueSize);
                Hash hash;
                hash.Set(key.c_str(), value.c_str());
                char expected[256];
                std::snprintf(expected, sizeof(expected), format, key.c_str(), value.c_str());
                int result = -1;
                ASSERT_EQ("[s]\n" + std::string(expected), Written("s", hash.Get(), format, &result))
                    << format << " " << keySize << " " << valueSize;
                ASSERT_EQ(0, result);
            }
        }
    }
}

TEST(StringHashFile, SectionHeadAloneForAnEmptyOrMissingTable)
{
    Hash hash;
    int result = -1;
    EXPECT_EQ("[global]\n", Written("global", hash.Get(), nullptr, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("[homes]\n", Written("homes", nullptr, nullptr, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(-1, VLIBCSzHashHash2File(nullptr, "x", hash.Get(), nullptr));
    EXPECT_EQ(-1, VLIBCSzHashPairNum(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StringHashFile, AFailedWriteIsReported)
{
    Hash hash;
    hash.Set("k", "v");
    // A stream that takes no byte, as a full disk: the C library counts a
    // write of nothing as the stream's error.
    const cookie_io_functions_t full = {nullptr,
                                        [](void *, const char *, size_t) -> ssize_t {
                                            errno = ENOSPC;
                                            return 0;
                                        },
                                        nullptr, nullptr};
    FILE *fp = fopencookie(nullptr, "w", full);
    ASSERT_NE(nullptr, fp);
    std::setvbuf(fp, nullptr, _IONBF, 0);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCSzHashHash2File(fp, nullptr, hash.Get(), nullptr));
    EXPECT_EQ(VLIBC_ERR_WRITE, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCSzHashHash2File(fp, "sec", hash.Get(), nullptr));
    EXPECT_EQ(VLIBC_ERR_WRITE, VLIBCErrorCodeGet());
    std::fclose(fp);
}

// The names of a list as a new table of the smallest size lists them; the
// list untouched when the names would make that table grow, by their count
// (the 25th pair finds fewer than a quarter of 31 slots free), by their
// bytes, or by the bytes of the value beside each.
TEST(StringHashOrder, ListOrderIsANewTablesOrUntouchedWhereItWouldGrow)
{
    auto names = [](int count, size_t length) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            list += std::string(length, static_cast<char>('a' + i % 26)) + static_cast<char>('A' + i) + ",";
        }
        return list;
    };
    const struct {
        const char *name;
        std::string list;
        const char *value;
        bool placed;
    } cases[] = {
        {"two names, one again and empty fields", ",b,a,,b,", "1", true},
        {"names sharing a home slot, wrapping round", "=,\\,{", "1", true},
        {"24 names", names(24, 2), "1", true},
        {"25 names", names(25, 2), "1", false},
        {"names that fill the area", names(7, 69), "1", true},
        {"a byte more each than the area takes", names(7, 70), "1", false},
        {"a longer value fills the area sooner", names(7, 69), "11", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Hash table;
        ASSERT_EQ(VLIBC_SZ_HASH_FIRST_SLOTS, table->slotCount);
        std::string expected;
        for (size_t at = 0; at <= c.list.size();) {
            const size_t comma = std::min(c.list.find(',', at), c.list.size());
            if (comma > at) {
                ASSERT_GE(table.Set(c.list.substr(at, comma - at), c.value), 0);
            }
            at = comma + 1;
        }
        const bool grew = table->slotCount != VLIBC_SZ_HASH_FIRST_SLOTS || table->areaSize != VLIBC_SZ_HASH_MIN_AREA;
        EXPECT_EQ(c.placed, !grew);
        for (const std::string &key : Keys(table.Get())) {
            expected += (expected.empty() ? "" : ",") + key;
        }
        std::string list = c.list;
        EXPECT_EQ(c.placed, vlibc::UniqueNamesInTableOrder(list.data(), list.size(), c.value));
        EXPECT_EQ(c.placed ? expected : c.list, list.c_str());
    }
}

} // namespace
