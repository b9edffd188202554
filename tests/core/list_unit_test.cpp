// String lists: the block image other programs and the record database rely
// on, the orders, growth and the set operations.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "list_items.h"
#include "unit_log.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Owns a list for one test; functions that grow it take Address().
class List {
public:
    // The mode is set while the list is still empty, so each push already goes to its sorted
    // place; items given out of order end up ordered without a later sort. A push returns the
    // index it chose, or -1 when it fails, which is why 0 and above count as success.
    explicit List(int mode = VLIBC_SZ_LIST_UNSORTED, std::vector<std::string> items = {}) : list_(VLIBCSzListAlloc(0))
    {
        VLIBCSzListSort(list_, mode);
        for (const std::string &item : items) {
            EXPECT_GE(VLIBCSzListPush(&list_, item.c_str()), 0) << item;
        }
    }
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    // Frees whatever block list_ points at now. Growth may move the block, so a growing call has
    // to go through Address(), which lets it update list_; a separately kept copy of Get() can go
    // stale after such a call.
    ~List() { VLIBCSzListFree(list_); }

    VLIBC_SZ_LIST *Get() const { return list_; }
    VLIBC_SZ_LIST **Address() { return &list_; }
    VLIBC_SZ_LIST *operator->() const { return list_; }

private:
    VLIBC_SZ_LIST *list_;
};

using listtest::Items;

// Reads the four bytes one by one as little-endian, so the check does not depend on the byte order
// of the host. The top byte is widened to unsigned before the shift, as a value of 128 or more
// would otherwise reach the sign bit of an int.
uint32_t Word(const VLIBC_SZ_LIST *pList, int byteOffset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(pList) + byteOffset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Bytes of live strings plus item offsets: what must be in use when no
// string was removed or replaced since the block was last packed.
int LiveBytes(const VLIBC_SZ_LIST *pList)
{
    // Each item costs 4 bytes for its offset, and a non-empty one also its text and terminator:
    // "tail" costs 4 + 5 = 9. Empty items share the one offset emptyItem and take no string bytes.
    // After a removal or a shorter replacement the block uses more than this sum, since old string
    // bytes stay taken.
    int cb = 0;
    for (int i = 0; i < pList->count; ++i) {
        cb += 4;
        if (pList->items[i] != pList->emptyItem) {
            cb += static_cast<int>(std::strlen(VLIBCSzListGet(pList, i))) + 1;
        }
    }
    return cb;
}

TEST(StringList, FreshBlockHasAtLeast512BytesAndAnEmptyHeader)
{
    // Sizes below the minimum, even negative ones, give the 512-byte block. Of these, 24 bytes are
    // the header, which leaves 488 free. The last byte, 511, is the zero that empty items point
    // to; it is not subtracted from bytesFree, because the first string stored puts its own
    // terminator there.
    for (int size : {-5, 0, 100, 512}) {
        List list;
        // Swaps the block made by the constructor for one of the size under test; the destructor
        // then frees the new one.
        VLIBCSzListFree(list.Get());
        *list.Address() = VLIBCSzListAlloc(size);
        const VLIBC_SZ_LIST *p = list.Get();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(512, p->blockSize) << size;
        EXPECT_EQ(0, p->count);
        EXPECT_EQ(488, p->bytesFree);
        EXPECT_EQ(0, p->sortMode);
        EXPECT_EQ(512, p->areaLow);
        EXPECT_EQ(511, p->emptyItem);
        EXPECT_EQ('\0', reinterpret_cast<const char *>(p)[511]);
    }
    // A size above the minimum is taken as it is, not rounded up to a multiple of 512: 1000 - 24 =
    // 976 bytes free.
    VLIBC_SZ_LIST *pBig = VLIBCSzListAlloc(1000);
    ASSERT_NE(nullptr, pBig);
    EXPECT_EQ(1000, pBig->blockSize);
    EXPECT_EQ(976, pBig->bytesFree);
    VLIBCSzListFree(pBig);
}

TEST(StringList, BlockImageAfterTwoSortedPushesIsByteExact)
{
    List list(VLIBC_SZ_LIST_SORT_BYTE);
    ASSERT_EQ(0, VLIBCSzListPush(list.Address(), "a"));
    ASSERT_EQ(1, VLIBCSzListPush(list.Address(), "b"));

    // Header words, then the two item offsets, all little-endian.
    const uint32_t header[] = {512, 2, 476, 1, 508, 511, 510, 508};
    // The words are blockSize, count, bytesFree, sortMode, areaLow, emptyItem and the two offsets.
    // Each one-letter string costs 2 bytes plus a 4-byte offset, so 488 - 2 * 6 = 476 are free.
    // Strings fill the block downwards from its end: "a" at 510, "b" at 508, which is also
    // areaLow. Offset 511 is both the empty item and the terminator of "a".
    const VLIBC_SZ_LIST *p = list.Get();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(header[i], Word(p, 4 * i)) << "word " << i;
    }
    // "a" went in first, at the very end of the block; "b" below it.
    const auto *bytes = reinterpret_cast<const unsigned char *>(p);
    EXPECT_THAT(std::vector<unsigned char>(bytes + 508, bytes + 512), ElementsAre('b', 0, 'a', 0));
    // The gap between the offsets and the strings is zeroed, so a stored
    // block never carries stale heap bytes.
    for (int i = 32; i < 508; ++i) {
        ASSERT_EQ(0, bytes[i]) << i;
    }
}

TEST(StringList, InsertBeyondTheEndFillsTheGapWithEmptyItems)
{
    List list;
    VLIBCErrorCodeSet(0);
    // Index 5 in an empty list makes items 0 to 4 empty, so six offsets (24 bytes) and the 5 bytes
    // of "tail" are used up.
    ASSERT_EQ(5, VLIBCSzListInsert(list.Address(), 5, "tail"));
    EXPECT_EQ(6, list->count);
    EXPECT_THAT(Items(list.Get()), ElementsAre("", "", "", "", "", "tail"));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list->emptyItem, list->items[i]);
    }
    EXPECT_EQ(488 - 5 - 24, list->bytesFree);
    // Searches skip empty items.
    EXPECT_EQ(-1, VLIBCSzListFind(list.Get(), ""));
    // Neither filling a gap nor a search without a match is an error, so the code set to 0 at the
    // start is still there.
    EXPECT_EQ(0, VLIBCErrorCodeGet());

    // Compacting drops the empty items within the same block. Five offsets of 4 bytes come back,
    // which leaves one offset and the string in use.
    EXPECT_EQ(list.Get(), VLIBCSzListCompact(list.Get()));
    EXPECT_THAT(Items(list.Get()), ElementsAre("tail"));
    EXPECT_EQ(488 - 5 - 4, list->bytesFree);
}

TEST(StringList, InsertPositionsOfAnUnsortedList)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"b", "d"});
    // The indexes build on each other: "a" in front moves "b" to 1 and "d" to 2, "c" then takes
    // index 2 and pushes "d" to 3, and "e" lands at 4.
    EXPECT_EQ(0, VLIBCSzListInsertFirst(list.Address(), "a"));
    EXPECT_EQ(2, VLIBCSzListInsert(list.Address(), 2, "c"));
    EXPECT_EQ(4, VLIBCSzListPush(list.Address(), "e"));
    EXPECT_THAT(Items(list.Get()), ElementsAre("a", "b", "c", "d", "e"));
    EXPECT_EQ(2, VLIBCSzListFind(list.Get(), "c"));
    EXPECT_EQ(-1, VLIBCSzListFind(list.Get(), "C"));
    EXPECT_EQ(2, VLIBCSzListCaseFind(list.Get(), "C"));
}

TEST(StringList, SortedPushFindsItsPlaceAndPutsARepeatInFront)
{
    List list(VLIBC_SZ_LIST_SORT_BYTE, {"m", "c", "x"});
    // The offset tells two equal strings apart. The list is c, m, x here, so this is the first
    // "m"; after "a" and the second "m" arrive, it has to be found at index 3, behind the newer
    // one.
    const int firstM = list->items[1];
    EXPECT_EQ(0, VLIBCSzListInsert(list.Address(), 2, "a")); // index ignored
    EXPECT_EQ(2, VLIBCSzListPush(list.Address(), "m"));
    EXPECT_THAT(Items(list.Get()), ElementsAre("a", "c", "m", "m", "x"));
    EXPECT_EQ(firstM, list->items[3]);
    EXPECT_NE(firstM, list->items[2]);
    EXPECT_EQ(4, VLIBCSzListFind(list.Get(), "x"));
    EXPECT_EQ(-1, VLIBCSzListFind(list.Get(), "b"));

    // Byte distances of two ("a" against "c") must not read as a failure.
    List near(VLIBC_SZ_LIST_SORT_BYTE, {"e", "c", "a"});
    EXPECT_THAT(Items(near.Get()), ElementsAre("a", "c", "e"));
    EXPECT_EQ(0, VLIBCSzListFind(near.Get(), "a"));
    EXPECT_EQ(2, VLIBCSzListFind(near.Get(), "e"));
}

TEST(StringList, RefusedArgumentsSetBadArgument)
{
    List unsorted;
    List byBytes(VLIBC_SZ_LIST_SORT_BYTE, {"a"});
    List caseless(VLIBC_SZ_LIST_SORT_CASE, {"a"});
    VLIBC_SZ_LIST *pNull = nullptr;
    struct Case {
        const char *name;
        std::function<bool()> call;
    };
    // Each call returns true when it reports its failure value, -1 or nullptr depending on the
    // function. The lists are shared by all cases, so a refused call must leave them as they were:
    // the later removals need the unsorted list still empty.
    const Case cases[] = {
        {"insert negative index", [&] { return VLIBCSzListInsert(unsorted.Address(), -1, "x") == -1; }},
        {"insert NULL string", [&] { return VLIBCSzListInsert(unsorted.Address(), 0, nullptr) == -1; }},
        {"insert NULL list", [&] { return VLIBCSzListInsert(&pNull, 0, "x") == -1; }},
        {"insert NULL address", [&] { return VLIBCSzListInsert(nullptr, 0, "x") == -1; }},
        {"push NULL list", [&] { return VLIBCSzListPush(&pNull, "x") == -1; }},
        {"get past the end", [&] { return VLIBCSzListGet(byBytes.Get(), 1) == nullptr; }},
        {"get negative", [&] { return VLIBCSzListGet(byBytes.Get(), -1) == nullptr; }},
        {"find in a caseless list", [&] { return VLIBCSzListFind(caseless.Get(), "a") == -1; }},
        {"case find in a byte list", [&] { return VLIBCSzListCaseFind(byBytes.Get(), "a") == -1; }},
        {"set past the end", [&] { return VLIBCSzListSet(byBytes.Address(), 1, "x") == -1; }},
        {"remove from an empty list", [&] { return VLIBCSzListRemove(unsorted.Get(), 0) == nullptr; }},
        {"remove last of an empty list", [&] { return VLIBCSzListRemoveLast(unsorted.Get()) == nullptr; }},
        {"remove first of an empty list", [&] { return VLIBCSzListRemoveFirst(unsorted.Get()) == nullptr; }},
        {"compact NULL", [&] { return VLIBCSzListCompact(nullptr) == nullptr; }},
        {"insert at an index no block can hold",
         [&] { return VLIBCSzListInsert(unsorted.Address(), INT_MAX, "x") == -1 && unsorted->count == 0; }},
    };
    for (const Case &c : cases) {
        // Cleared before each call, so that a code left by the previous case cannot pass for this
        // one's.
        VLIBCErrorCodeSet(0);
        EXPECT_TRUE(c.call()) << c.name;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.name;
    }
    EXPECT_EQ(0, unsorted->count);
    // Only the returned null is checked here, not the error code.
    EXPECT_EQ(nullptr, VLIBCSzListReset(nullptr));
}

TEST(StringList, AGapPastWhatABlockCanDescribeFailsWithoutAllocating)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"kept"});
    // 400 million offsets need 1.6 GB: doubling from 512 bytes passes the
    // largest block 32-bit offsets can describe before it gets there.
    VLIBCErrorCodeSet(0);
    // Doubling reaches 1073741824 bytes, still under the 1.6 GB needed, and the next step,
    // 2147483648, no longer fits a signed 32-bit int. Unlike INT_MAX, which is refused as a bad
    // argument, this index is reported as out of memory. The list must stay usable, with its block
    // and item unchanged.
    EXPECT_EQ(-1, VLIBCSzListInsert(list.Address(), 400000000, "x"));
    EXPECT_EQ(VLIBC_ERR_OUT_OF_MEMORY, VLIBCErrorCodeGet());
    EXPECT_EQ(512, list->blockSize);
    EXPECT_THAT(Items(list.Get()), ElementsAre("kept"));
    EXPECT_EQ(488 - 9, list->bytesFree);
}

TEST(StringList, ReplacementReusesBytesOnlyWhenTheNewStringFits)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"alpha", "beta"});
    const int offset = list->items[0];
    const int bytesFree = list->bytesFree;
    // "al" is written over "alpha" at the same offset. The bytes left over behind it are not given
    // back, so bytesFree stays the same.
    EXPECT_EQ(0, VLIBCSzListSet(list.Address(), 0, "al"));
    EXPECT_EQ(offset, list->items[0]);
    EXPECT_EQ(bytesFree, list->bytesFree);

    // "alphabet" needs 9 bytes with its terminator and goes to a new place. The item keeps its
    // offset slot, so only those 9 bytes are charged, and the bytes of the old string stay taken
    // until the block is repacked.
    EXPECT_EQ(0, VLIBCSzListSet(list.Address(), 0, "alphabet"));
    EXPECT_NE(offset, list->items[0]);
    EXPECT_EQ(bytesFree - 9, list->bytesFree);
    EXPECT_THAT(Items(list.Get()), ElementsAre("alphabet", "beta"));
}

TEST(StringList, ReplacementInASortedListReturnsTheNewPlace)
{
    List byBytes(VLIBC_SZ_LIST_SORT_BYTE, {"a", "c", "e"});
    // The index names the item to replace, not where the new one goes: "a" leaves place 0 and "d"
    // is sorted in between "c" and "e", at 1. Callers have to go on with the returned index.
    EXPECT_EQ(1, VLIBCSzListSet(byBytes.Address(), 0, "d"));
    EXPECT_THAT(Items(byBytes.Get()), ElementsAre("c", "d", "e"));

    List caseless(VLIBC_SZ_LIST_SORT_CASE, {"Anna", "bert", "Carl"});
    EXPECT_EQ(0, VLIBCSzListSet(caseless.Address(), 2, "aaron"));
    EXPECT_THAT(Items(caseless.Get()), ElementsAre("aaron", "Anna", "bert"));
}

TEST(StringList, RemovalShiftsTheItemsAndKeepsTheStringReadable)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"a", "b", "c", "d"});
    const int bytesFree = list->bytesFree;
    // The returned pointer still reads the removed text because its bytes are left in the block.
    // Only the 4-byte offset is given back, hence 12 bytes after three removals.
    EXPECT_STREQ("b", VLIBCSzListRemove(list.Get(), 1));
    EXPECT_STREQ("a", VLIBCSzListRemoveFirst(list.Get()));
    EXPECT_STREQ("d", VLIBCSzListRemoveLast(list.Get()));
    EXPECT_THAT(Items(list.Get()), ElementsAre("c"));
    EXPECT_EQ(bytesFree + 12, list->bytesFree);
}

TEST(StringList, ResetEmptiesTheBlockAndKeepsTheOrder)
{
    List list(VLIBC_SZ_LIST_SORT_BYTE, {"x", "y"});
    // Reset works on the same block and gives back all string and offset bytes, 512 - 24 = 488,
    // but leaves the sort mode alone, so later pushes are still placed in order.
    EXPECT_EQ(list.Get(), VLIBCSzListReset(list.Get()));
    EXPECT_EQ(0, list->count);
    EXPECT_EQ(488, list->bytesFree);
    EXPECT_EQ(512, list->areaLow);
    EXPECT_EQ(VLIBC_SZ_LIST_SORT_BYTE, list->sortMode);
}

TEST(StringList, SortingChangesOrderOnlyFromUnsorted)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"pear", "Apple", "fig"});
    VLIBCSzListInsert(list.Address(), 4, "date"); // leaves one empty item
    // The insert at 4 left item 3 empty. Sorting drops it, so four items remain, not five.
    VLIBCSzListSort(list.Get(), VLIBC_SZ_LIST_SORT_CASE);
    EXPECT_EQ(VLIBC_SZ_LIST_SORT_CASE, list->sortMode);
    EXPECT_THAT(Items(list.Get()), ElementsAre("Apple", "date", "fig", "pear"));

    // A sorted list only takes the new mode value.
    VLIBCSzListSort(list.Get(), VLIBC_SZ_LIST_SORT_BYTE);
    EXPECT_EQ(VLIBC_SZ_LIST_SORT_BYTE, list->sortMode);
    EXPECT_THAT(Items(list.Get()), ElementsAre("Apple", "date", "fig", "pear"));
    VLIBCSzListSort(list.Get(), VLIBC_SZ_LIST_UNSORTED);
    EXPECT_EQ(VLIBC_SZ_LIST_UNSORTED, list->sortMode);
    EXPECT_THAT(Items(list.Get()), ElementsAre("Apple", "date", "fig", "pear"));

    // Coming from unsorted, this call does sort; the items happen to be in byte order already.
    VLIBCSzListSort(list.Get(), VLIBC_SZ_LIST_SORT_BYTE);
    EXPECT_THAT(Items(list.Get()), ElementsAre("Apple", "date", "fig", "pear"));
}

TEST(StringList, SortModesOutsideTheThreeAreRefused)
{
    for (int mode : {2, 3, 17, 0x11, -1, 0x1000}) {
        // Starts from an unsorted list whose items are out of order, so a refused mode that sorted
        // anyway would show in the items as well as in sortMode.
        List list(VLIBC_SZ_LIST_UNSORTED, {"b", "a"});
        VLIBCErrorCodeSet(0);
        VLIBCSzListSort(list.Get(), mode);
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << mode;
        EXPECT_EQ(VLIBC_SZ_LIST_UNSORTED, list->sortMode) << mode;
        EXPECT_THAT(Items(list.Get()), ElementsAre("b", "a")) << mode;
    }
}

TEST(StringList, CaselessOrderMatchesNonAsciiNames)
{
    List list(VLIBC_SZ_LIST_SORT_CASE, {"Zoë", "émile", "Ändern", "anna", "ÉCOLE"});
    // Accented letters sort among their base letters: "Ändern" precedes "anna" because d comes
    // before n, and "ÉCOLE" precedes "émile" because c comes before m. For a match, case is
    // ignored but the accent counts, so "zoe" does not find "Zoë".
    EXPECT_THAT(Items(list.Get()), ElementsAre("Ändern", "anna", "ÉCOLE", "émile", "Zoë"));
    EXPECT_EQ(3, VLIBCSzListCaseFind(list.Get(), "ÉMILE"));
    EXPECT_EQ(4, VLIBCSzListCaseFind(list.Get(), "zoË"));
    EXPECT_EQ(-1, VLIBCSzListCaseFind(list.Get(), "zoe"));

    List unsorted(VLIBC_SZ_LIST_UNSORTED, {"Straße", "Øre"});
    // One letter may match two when case is ignored: "ß" equals "SS", so a comparison letter by
    // letter or by length would miss this.
    EXPECT_EQ(0, VLIBCSzListCaseFind(unsorted.Get(), "STRASSE"));
    EXPECT_EQ(1, VLIBCSzListCaseFind(unsorted.Get(), "øRE"));
}

TEST(StringList, InvalidUtf8SortsAfterValidNamesInByteOrder)
{
    // "\xc3(" is invalid because the lead byte 0xc3 needs a continuation byte and "(" is none;
    // 0xfe and 0xff occur nowhere in UTF-8.
    const std::vector<std::string> names = {"\xff", "b", "\xc3(", "A", "\xfe"};
    const std::vector<std::string> expected = {"A", "b", "\xc3(", "\xfe", "\xff"};
    // Every insertion order gives the same list.
    std::vector<std::string> order = names;
    // next_permutation stops after the last order in sequence, so only a sorted start runs through
    // all 120 orders of the five names. Each order is tried both by sorted pushes and by sorting
    // afterwards.
    std::sort(order.begin(), order.end());
    do {
        List pushed(VLIBC_SZ_LIST_SORT_CASE, order);
        ASSERT_THAT(Items(pushed.Get()), ElementsAreArray(expected));
        List sorted(VLIBC_SZ_LIST_UNSORTED, order);
        VLIBCSzListSort(sorted.Get(), VLIBC_SZ_LIST_SORT_CASE);
        ASSERT_THAT(Items(sorted.Get()), ElementsAreArray(expected));
    } while (std::next_permutation(order.begin(), order.end()));

    List list(VLIBC_SZ_LIST_SORT_CASE, names);
    EXPECT_EQ(3, VLIBCSzListCaseFind(list.Get(), "\xfe"));
    EXPECT_EQ(1, VLIBCSzListCaseFind(list.Get(), "B"));
    EXPECT_EQ(-1, VLIBCSzListCaseFind(list.Get(), "\xfd"));

    // An unsorted list finds what the sorted one finds.
    List unsorted(VLIBC_SZ_LIST_UNSORTED, names);
    EXPECT_EQ(4, VLIBCSzListCaseFind(unsorted.Get(), "\xfe"));
    EXPECT_EQ(1, VLIBCSzListCaseFind(unsorted.Get(), "B"));
    EXPECT_EQ(-1, VLIBCSzListCaseFind(unsorted.Get(), "\xfd"));
}

TEST(StringList, GrowthDoublesAndRepacksOnlyLiveStrings)
{
    List list(VLIBC_SZ_LIST_UNSORTED);
    const std::string filler(100, 'f');
    for (int i = 0; i < 4; ++i) {
        VLIBCSzListPush(list.Address(), filler.c_str()); // 4 x 105 = 420 bytes
    }
    ASSERT_EQ(512, list->blockSize);
    // Writing 6 bytes over a 101-byte string leaves 95 stale bytes, still counted as used.
    VLIBCSzListSet(list.Address(), 0, "short"); // stale bytes stay
    // The list had four items, so items 4 and 5 become empty and "g" is item 6. Three offsets and
    // the 2 bytes of "g" make the 14 bytes subtracted below, which leaves 54 free.
    VLIBCSzListInsert(list.Address(), 6, "g");  // one empty item
    EXPECT_EQ(512, list->blockSize);
    EXPECT_EQ(488 - 420 - 14, list->bytesFree);

    // This push needs 105 bytes and forces the growth. Repacking copies live strings only: they
    // take 444 bytes with their offsets, so 556 of 1024 are free, and the 95 stale bytes are gone.
    // The empty items must move along from offset 511 to 1023.
    ASSERT_EQ(7, VLIBCSzListPush(list.Address(), filler.c_str()));
    EXPECT_EQ(1024, list->blockSize);
    EXPECT_EQ(1024 - 24 - LiveBytes(list.Get()), list->bytesFree);
    EXPECT_EQ(1023, list->emptyItem);
    EXPECT_EQ(list->emptyItem, list->items[4]);
    EXPECT_EQ(list->emptyItem, list->items[5]);
    EXPECT_THAT(Items(list.Get()), ElementsAre("short", filler, filler, filler, "", "", "g", filler));
}

TEST(StringList, GrowthJumpsStraightToASizeThatHoldsALongString)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"a"});
    const std::string longText(5000, 'x');
    ASSERT_EQ(1, VLIBCSzListPush(list.Address(), longText.c_str()));
    // The text needs 5001 bytes and an offset on top of the header and "a", 5035 in all. 4096 is
    // too small, so the doubling ends at 8192.
    EXPECT_EQ(8192, list->blockSize);
    EXPECT_EQ(longText, VLIBCSzListGet(list.Get(), 1));
}

TEST(StringList, AStringOfTheListItselfSurvivesGrowth)
{
    List list(VLIBC_SZ_LIST_UNSORTED);
    const std::string item(90, 'i');
    // A push of this item costs 90 + 1 + 4 = 95 bytes. Five fit into 488 and leave 13, so the next
    // push has to grow the block.
    while (list->bytesFree >= 95) {
        VLIBCSzListPush(list.Address(), item.c_str());
    }
    const int before = list->blockSize;
    // The argument points into the very block that growth replaces. The text must be copied before
    // the old block is given up, or the new item would be read from freed memory.
    ASSERT_GE(VLIBCSzListPush(list.Address(), VLIBCSzListGet(list.Get(), 0)), 0);
    EXPECT_GT(list->blockSize, before);
    EXPECT_EQ(item, VLIBCSzListGet(list.Get(), list->count - 1));
    const std::string longer(200, 'j');
    VLIBCSzListSet(list.Address(), 1, longer.c_str());
    // Fills the block for the same check on replacement. After growth to 1024 and the 201 bytes of
    // the long string, 229 are free; five pushes of "x" at 6 bytes each leave 199, too few for
    // another copy of that string.
    while (list->bytesFree >= 205) {
        VLIBCSzListPush(list.Address(), "x");
    }
    ASSERT_EQ(0, VLIBCSzListSet(list.Address(), 0, VLIBCSzListGet(list.Get(), 1)));
    EXPECT_EQ(longer, VLIBCSzListGet(list.Get(), 0));
}

TEST(StringList, HundredThousandItemsInEveryOrder)
{
    constexpr int kItems = 100000;
    for (int mode : {VLIBC_SZ_LIST_UNSORTED, VLIBC_SZ_LIST_SORT_BYTE}) {
        List list(mode);
        for (int i = 0; i < kItems; ++i) {
            // Pushed out of order, so the sorted list has to place each one.
            const std::string name = "item" + std::to_string((i * 7919) % kItems);
            ASSERT_GE(VLIBCSzListPush(list.Address(), name.c_str()), 0) << i;
        }
        ASSERT_EQ(kItems, list->count);
        // Holds only because nothing was removed or replaced, so no stale string bytes are in the
        // block.
        EXPECT_EQ(list->blockSize - 24 - LiveBytes(list.Get()), list->bytesFree) << mode;
        EXPECT_EQ(0, list->blockSize % 512);
        if (mode == VLIBC_SZ_LIST_SORT_BYTE) {
            for (int i = 1; i < kItems; ++i) {
                ASSERT_LT(std::strcmp(VLIBCSzListGet(list.Get(), i - 1), VLIBCSzListGet(list.Get(), i)), 0) << i;
            }
        } else {
            EXPECT_STREQ("item7919", VLIBCSzListGet(list.Get(), 1));
        }
        EXPECT_GE(VLIBCSzListFind(list.Get(), "item99999"), 0);
        EXPECT_EQ(-1, VLIBCSzListFind(list.Get(), "item100000"));
    }
}

TEST(StringListJoin, GrowsTheBufferToExactlyTheBytesNeeded)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"a", "b"});
    int cbBuf = 1;
    char *szBuf = static_cast<char *>(std::malloc(cbBuf));
    // The size counts a separator for each item, the last one included, plus the terminator: 2 + 2
    // * 1 + 1 = 5, though "a,b" itself fills 4. The buffer comes from malloc and is passed by
    // address because the call may have to replace it with a larger one.
    EXPECT_EQ(5, VLIBCSzListJoin(list.Get(), ",", &szBuf, &cbBuf));
    EXPECT_STREQ("a,b", szBuf);
    EXPECT_EQ(5, cbBuf);

    // A buffer that is large enough keeps its size; empty items join as "".
    VLIBCSzListInsert(list.Address(), 3, "d");
    // Item 2 is empty and adds no text but does add its separator. Three letters, four separators
    // of 2 bytes and the terminator make 12, so the buffer grows from 5.
    EXPECT_EQ(12, VLIBCSzListJoin(list.Get(), "::", &szBuf, &cbBuf));
    EXPECT_STREQ("a::b::::d", szBuf);
    EXPECT_EQ(12, cbBuf);
    std::free(szBuf);
}

TEST(StringListJoin, AnEmptyListLeavesTheBufferAlone)
{
    List list;
    int cbBuf = 4;
    char *szBuf = static_cast<char *>(std::malloc(cbBuf));
    std::memcpy(szBuf, "old", 4);
    // The result 0 means that nothing was written, not even a terminator, so a caller must not
    // read the buffer as an empty string here.
    EXPECT_EQ(0, VLIBCSzListJoin(list.Get(), ",", &szBuf, &cbBuf));
    EXPECT_STREQ("old", szBuf);
    EXPECT_EQ(4, cbBuf);
    std::free(szBuf);
}

TEST(StringListJoin, RefusesMissingBuffersAndNegativeSizes)
{
    List list(VLIBC_SZ_LIST_UNSORTED, {"a"});
    int cbBuf = 8;
    char *szBuf = static_cast<char *>(std::malloc(cbBuf));
    char *szNull = nullptr;
    int cbNegative = -1;
    struct Case {
        const char *name;
        const VLIBC_SZ_LIST *list;
        const char *sep;
        char **buf;
        int *size;
    };
    const Case cases[] = {
        {"NULL list", nullptr, ",", &szBuf, &cbBuf},
        {"NULL separator", list.Get(), nullptr, &szBuf, &cbBuf},
        {"NULL buffer address", list.Get(), ",", nullptr, &cbBuf},
        {"NULL buffer", list.Get(), ",", &szNull, &cbBuf},
        {"NULL size address", list.Get(), ",", &szBuf, nullptr},
        {"negative size", list.Get(), ",", &szBuf, &cbNegative},
    };
    for (const Case &c : cases) {
        // Each case has one bad argument and is otherwise valid, so a refusal can only come from
        // that one. The log is looked at once, after the loop.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCSzListJoin(c.list, c.sep, c.buf, c.size)) << c.name;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << c.name;
    }
    EXPECT_TRUE(vexaunit::Logged("Parameter error"));
    std::free(szBuf);
}

// One union (isOr) or intersection of a and b. The items are pushed under their mode, so a sorted
// list may be given in any order. Flags are 0 to change the first list in place or N for a new
// list.
struct SetOpCase {
    const char *name;
    bool isOr;
    int aMode;
    std::vector<std::string> a;
    int bMode;
    std::vector<std::string> b;
    int flags;
    std::vector<std::string> expected;
    int expectedMode;
};

const int U = VLIBC_SZ_LIST_UNSORTED;
const int B = VLIBC_SZ_LIST_SORT_BYTE;
const int C = VLIBC_SZ_LIST_SORT_CASE;
const int N = VLIBC_SZ_LIST_NEW;

// The expected order depends on which list is walked. A union keeps repeats of the first list but
// adds a missing item once. If only the other list is sorted, the first list's matches are
// dropped: z, b, y with a, b, c gives z, y, a, b, c in place, and the other's items lead in a new
// list. A new result is sorted only if both inputs are. A new intersection of unsorted lists walks
// the other list, hence its repeats. With an unsorted other list, a caseless first list matches
// without case in a union but by bytes in an intersection.
const SetOpCase kSetOpCases[] = {
    {"or unsorted in place", true, U, {"c", "a", "b"}, U, {"b", "d", "a", "d"}, 0, {"c", "a", "b", "d"}, U},
    {"or unsorted new", true, U, {"c", "a", "b"}, U, {"b", "d", "a", "d"}, N, {"c", "a", "b", "d"}, U},
    {"or unsorted keeps the first's repeats", true, U, {"a", "a"}, U, {"a", "b"}, 0, {"a", "a", "b"}, U},
    {"or sorted in place", true, B, {"a", "c", "e"}, B, {"b", "c", "d", "d"}, 0, {"a", "b", "c", "d", "e"}, B},
    {"or sorted new", true, B, {"a", "a", "c"}, B, {"a", "b"}, N, {"a", "a", "b", "c"}, B},
    {"or first sorted in place", true, B, {"b", "d"}, U, {"e", "a", "d", "a"}, 0, {"a", "b", "d", "e"}, B},
    {"or first sorted new", true, B, {"b", "d"}, U, {"e", "a", "d", "a"}, N, {"b", "d", "e", "a"}, U},
    {"or other sorted in place", true, U, {"z", "b", "y"}, B, {"a", "b", "c"}, 0, {"z", "y", "a", "b", "c"}, U},
    {"or other sorted new", true, U, {"z", "b", "y"}, B, {"a", "b", "c"}, N, {"a", "b", "c", "z", "y"}, U},
    {"or empty first", true, U, {}, U, {"x", "y"}, 0, {"x", "y"}, U},
    {"or empty other", true, B, {"x"}, B, {}, N, {"x"}, B},
    {"or both empty", true, U, {}, U, {}, N, {}, U},
    {"or caseless", true, C, {"apple", "Banana"}, C, {"APPLE", "cherry"}, 0, {"apple", "Banana", "cherry"}, C},
    {"or caseless first, unsorted other", true, C, {"Émile"}, U, {"ÉMILE", "adam"}, N, {"Émile", "adam"}, U},
    {"and unsorted in place", false, U, {"c", "a", "b", "a"}, U, {"a", "b", "x"}, 0, {"a", "b", "a"}, U},
    {"and unsorted new repeats the other's repeats", false, U, {"a", "b"}, U, {"a", "a", "c"}, N, {"a", "a"}, U},
    {"and sorted in place", false, B, {"a", "b", "b", "d"}, B, {"b", "c", "d"}, 0, {"b", "b", "d"}, B},
    {"and sorted new", false, B, {"a", "b", "b", "d"}, B, {"b", "c", "d"}, N, {"b", "b", "d"}, B},
    {"and other sorted", false, U, {"d", "a", "x"}, B, {"a", "d"}, 0, {"d", "a"}, U},
    {"and other sorted new", false, U, {"d", "a", "x"}, B, {"a", "d"}, N, {"d", "a"}, U},
    {"and first sorted, other unsorted, new", false, B, {"a", "b"}, U, {"b"}, N, {"b"}, U},
    {"and first sorted, other unsorted, in place", false, B, {"a", "b", "c"}, U, {"c", "a"}, 0, {"a", "c"}, B},
    {"and empty other", false, U, {"a"}, U, {}, 0, {}, U},
    {"and empty first", false, B, {}, B, {"a"}, N, {}, B},
    {"and caseless", false, C, {"Alpha", "beta"}, C, {"ALPHA"}, 0, {"Alpha"}, C},
    {"and unsorted other compares bytes", false, C, {"Alpha"}, U, {"ALPHA"}, 0, {}, C},
};

TEST(StringListSetOps, UnionAndIntersection)
{
    for (const SetOpCase &c : kSetOpCases) {
        List a(c.aMode, c.a);
        List b(c.bMode, c.b);
        const std::vector<std::string> aBefore = Items(a.Get());
        // The union takes the address because added items can move the first list; the
        // intersection only removes from it and takes the plain pointer.
        VLIBC_SZ_LIST *pResult =
            c.isOr ? VLIBCSzListOr(a.Address(), b.Get(), c.flags) : VLIBCSzListAnd(a.Get(), b.Get(), c.flags);
        ASSERT_NE(nullptr, pResult) << c.name;
        EXPECT_THAT(Items(pResult), ElementsAreArray(c.expected)) << c.name;
        EXPECT_EQ(c.expectedMode, pResult->sortMode) << c.name;
        // Compared with a list built afresh from the same case, as the items in the table may
        // stand in another order than the sorted list holds them.
        EXPECT_THAT(Items(b.Get()), ElementsAreArray(Items(List(c.bMode, c.b).Get()))) << c.name;
        // A new result belongs to the caller and is freed here. An in-place result is the block of
        // a, which its List frees, so freeing it here too would be a double free.
        if (c.flags == N) {
            EXPECT_NE(a.Get(), pResult) << c.name;
            EXPECT_THAT(Items(a.Get()), ElementsAreArray(aBefore)) << c.name;
            VLIBCSzListFree(pResult);
        } else {
            EXPECT_EQ(a.Get(), pResult) << c.name;
        }
    }
}

TEST(StringListSetOps, EmptyItemsAreNeverTakenOver)
{
    for (int flags : {0, int{VLIBC_SZ_LIST_NEW}}) {
        List a(VLIBC_SZ_LIST_UNSORTED);
        // This gives a one empty item before "p", and the insert into b two before "q". The union
        // must drop them from both lists, even when it works in place.
        VLIBCSzListInsert(a.Address(), 1, "p");
        List b(VLIBC_SZ_LIST_UNSORTED);
        VLIBCSzListInsert(b.Address(), 2, "q");
        VLIBC_SZ_LIST *pUnion = VLIBCSzListOr(a.Address(), b.Get(), flags);
        ASSERT_NE(nullptr, pUnion);
        EXPECT_THAT(Items(pUnion), ElementsAre("p", "q")) << flags;
        // With flags 0 the union is the block of a and this result the block of b, so both stay
        // with their List objects; only new lists are freed below.
        VLIBC_SZ_LIST *pCommon = VLIBCSzListAnd(b.Get(), pUnion, flags);
        ASSERT_NE(nullptr, pCommon);
        EXPECT_THAT(Items(pCommon), ElementsAre("q")) << flags;
        if (flags == VLIBC_SZ_LIST_NEW) {
            VLIBCSzListFree(pUnion);
            VLIBCSzListFree(pCommon);
        }
    }
}

TEST(StringListSetOps, ListsSortedInDifferentOrdersAreRefused)
{
    List a(VLIBC_SZ_LIST_SORT_BYTE, {"a"});
    List b(VLIBC_SZ_LIST_SORT_CASE, {"a"});
    VLIBCErrorCodeSet(0);
    // Two sorted lists in different orders have no common order to be merged in. A sorted list
    // together with an unsorted one is accepted, as the table above shows.
    EXPECT_EQ(nullptr, VLIBCSzListOr(a.Address(), b.Get(), 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCSzListAnd(a.Get(), b.Get(), VLIBC_SZ_LIST_NEW));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCSzListOr(nullptr, b.Get(), 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(StringListSetOps, InPlaceUnionGrowsAndMovesTheList)
{
    for (int mode : {VLIBC_SZ_LIST_UNSORTED, VLIBC_SZ_LIST_SORT_BYTE}) {
        List a(mode, {"first"});
        List b(mode);
        // The 200 names need 2290 bytes with their terminators and offsets, far more than the 488
        // a fresh block has free, so the union has to grow the first list.
        for (int i = 0; i < 200; ++i) {
            VLIBCSzListPush(b.Address(), ("name" + std::to_string(i)).c_str());
        }
        VLIBC_SZ_LIST *pResult = VLIBCSzListOr(a.Address(), b.Get(), 0);
        // a.Get() is read after the call, so this shows that the new block was stored through the
        // address passed in. A stale pointer there would be freed again by the destructor.
        ASSERT_EQ(a.Get(), pResult);
        EXPECT_EQ(201, pResult->count);
        EXPECT_GT(pResult->blockSize, 512);
    }
}

} // namespace
