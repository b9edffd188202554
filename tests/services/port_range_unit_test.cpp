// Port range sets: ranges merged as they are added (overlapping and
// adjacent ones become one), texts imported, sets joined and intersected.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexa/port.h"
#include "vlibc/error_state.h"

namespace {

// Drives the port range set through its C API by building a set, changing it, and comparing the
// resulting list as text. NewSet fills a set from a text, Add offers it a single record, and Text
// turns the list back into a text while checking order, gaps and count, so a comparison that goes
// through Text also tests the structure. The smart pointer frees the set when a test or a loop
// pass ends, including when an ASSERT leaves early.
struct SetDeleter {
    void operator()(VEXA_PORT_RANGE *set) const { VLIBPortRangeFree(set); }
};
using Set = std::unique_ptr<VEXA_PORT_RANGE, SetDeleter>;

// Without a text the set stays empty, since importing "" succeeds and adds nothing. The checks are
// EXPECT because the fatal ASSERT forms need a function returning void.
Set NewSet(const char *text = "")
{
    Set set(VLIBPortRangeCreate());
    EXPECT_NE(nullptr, set);
    EXPECT_EQ(0, VLIBPortRangeImport(set.get(), text));
    return set;
}

// "10:15,40" in list order; checks the set's invariants on the way.
std::string Text(const VEXA_PORT_RANGE *set)
{
    std::string out;
    int count = 0;
    // Starts at -2 so that a first range beginning at port 0 passes: 0 is greater than -2 + 1.
    // With -1 the set "0:65535" would fail.
    int lastEnd = -2;
    for (const VEXA_SERVICE_CONF_PORT *p = set->pList; p; p = p->next, ++count) {
        // After 10:15 the next range has to begin at 17 or later. A begin of 16 would be a
        // neighbour that should have been merged.
        EXPECT_GT(p->begin, lastEnd + 1) << "ranges overlap or touch";
        EXPECT_LE(p->begin, p->end);
        EXPECT_EQ(p->begin != p->end ? 1 : 0, p->is_range);
        // Add passes direction 1 and protocol 3, so zeros here show that the set keeps neither.
        EXPECT_EQ(0, p->direction);
        EXPECT_EQ(0, p->protocol);
        lastEnd = p->end;
        out += out.empty() ? "" : ",";
        out += std::to_string(p->begin);
        if (p->is_range) {
            out += ":" + std::to_string(p->end);
        }
    }
    EXPECT_EQ(count, set->count);
    return out;
}

// Returns the library's result unchanged, so callers can test for refusal too. The record lives on
// this stack frame and is gone when a test reads the set, so the list must not link to it.
int Add(VEXA_PORT_RANGE *set, int begin, int end)
{
    VEXA_SERVICE_CONF_PORT entry = {
        .direction = 1, .is_range = begin != end, .protocol = 3, .begin = begin, .end = end, .next = nullptr};
    return VLIBPortRangeAdd(set, &entry);
}

TEST(PortRangeTest, AddingMergesOverlapsAndNeighbours)
{
    struct Range {
        int begin;
        int end;
    };
    // A case imports start, adds its ranges in order and compares the whole list. The pairs around
    // a limit matter: before 20:30, adding 10:19 touches because 19 + 1 is 20, while 10:18 leaves
    // port 19 free and stays separate.
    struct Case {
        const char *name = {};
        const char *start = {};
        std::vector<Range> add = {};
        const char *expect = {};
    } cases[] = {
        {.name = "neighbours become one", .start = "", .add = {{10, 10}, {11, 11}, {12, 15}}, .expect = "10:15"},
        {.name = "a range between two", .start = "10:15,40", .add = {{20, 30}}, .expect = "10:15,20:30,40"},
        {.name = "a port next to a range", .start = "10:15,20:30,40", .add = {{16, 16}}, .expect = "10:16,20:30,40"},
        {.name = "a range over all", .start = "10:15,20:30,40", .add = {{5, 50}}, .expect = "5:50"},
        {.name = "closing a gap", .start = "10:15,17:20", .add = {{16, 16}}, .expect = "10:20"},
        {.name = "in front, touching", .start = "20:30", .add = {{10, 19}}, .expect = "10:30"},
        {.name = "in front, apart", .start = "20:30", .add = {{10, 18}}, .expect = "10:18,20:30"},
        {.name = "behind, touching", .start = "20:30", .add = {{31, 31}}, .expect = "20:31"},
        {.name = "behind, apart", .start = "20:30", .add = {{32, 32}}, .expect = "20:30,32"},
        {.name = "inside", .start = "20:30", .add = {{22, 25}}, .expect = "20:30"},
        {.name = "over the start", .start = "20:30,40:50", .add = {{15, 42}}, .expect = "15:50"},
        {.name = "the whole range of ports", .start = "0,65535", .add = {{1, 65534}}, .expect = "0:65535"},
        {.name = "the same port twice", .start = "80", .add = {{80, 80}}, .expect = "80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Set set = NewSet(c.start);
        for (const Range &r : c.add) {
            ASSERT_EQ(0, Add(set.get(), r.begin, r.end));
        }
        // The expected text is compared by content, because the other side is a std::string.
        EXPECT_EQ(c.expect, Text(set.get()));
    }
}

// With is_range 0 the end of 7 is disregarded, although it lies below 443, and is overwritten with
// the begin in the caller's own record.
TEST(PortRangeTest, SinglePortEntryGetsItsEnd)
{
    Set set = NewSet();
    VEXA_SERVICE_CONF_PORT entry = {
        .direction = 1, .is_range = 0, .protocol = 1, .begin = 443, .end = 7, .next = nullptr};
    ASSERT_EQ(0, VLIBPortRangeAdd(set.get(), &entry));
    EXPECT_EQ(443, entry.end);
    EXPECT_EQ(nullptr, entry.next);
    EXPECT_EQ("443", Text(set.get()));
}

TEST(PortRangeTest, BadRangesAreRefused)
{
    // Starts with a range in the set, so that a refused add which damaged the list would show.
    Set set = NewSet("10:20");
    struct Case {
        const char *name = {};
        int begin = {};
        int end = {};
    } cases[] = {
        {.name = "end below start", .begin = 9000, .end = 8000},
        {.name = "above 65535", .begin = 65000, .end = 65536},
        {.name = "negative", .begin = -5, .end = 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the code left by the previous case, which would otherwise satisfy the check
        // below.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, Add(set.get(), c.begin, c.end));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    EXPECT_EQ("10:20", Text(set.get()));
    EXPECT_EQ(-1, VLIBPortRangeAdd(nullptr, nullptr));
}

TEST(PortRangeTest, ImportedTexts)
{
    // A failed import keeps what it read before the bad piece, so "80,,90" leaves 80. Reversed
    // ends are swapped here, whereas Add refuses them. In "5:9,1:3,4" the 4 touches both
    // neighbours and closes the list to 1:9.
    struct Case {
        const char *text = {};
        int ret = {};
        const char *expect = {};
    } cases[] = {
        {.text = "80, 443:445", .ret = 0, .expect = "80,443:445"},
        {.text = "", .ret = 0, .expect = ""},
        {.text = "  ", .ret = 0, .expect = ""},
        {.text = "445:443", .ret = 0, .expect = "443:445"},
        {.text = "80,,90", .ret = -1, .expect = "80"},
        {.text = "80,", .ret = -1, .expect = "80"},
        {.text = "70000", .ret = -1, .expect = ""},
        {.text = "8o", .ret = -1, .expect = ""},
        {.text = "80:", .ret = -1, .expect = ""},
        {.text = "5:9,1:3,4", .ret = 0, .expect = "1:9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Built without NewSet, which expects its import to succeed.
        Set set(VLIBPortRangeCreate());
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(c.ret, VLIBPortRangeImport(set.get(), c.text));
        EXPECT_EQ(c.expect, Text(set.get()));
    }
}

TEST(PortRangeTest, IntersectionsAndJoins)
{
    // Neighbours share no port but still merge when joined: 1:10 and 11:20 overlap in nothing and
    // join to 1:20.
    struct Case {
        const char *a = {};
        const char *b = {};
        const char *overlap = {};
        const char *joined = {};
    } cases[] = {
        {.a = "1:100", .b = "50,60:70,200", .overlap = "50,60:70", .joined = "1:100,200"},
        {.a = "1:10,20:30", .b = "5:25", .overlap = "5:10,20:25", .joined = "1:30"},
        {.a = "1:10", .b = "11:20", .overlap = "", .joined = "1:20"},
        {.a = "1:10", .b = "", .overlap = "", .joined = "1:10"},
        {.a = "5", .b = "5", .overlap = "5", .joined = "5"},
        {.a = "1:2,4:5,7:8", .b = "2:7", .overlap = "2,4:5,7", .joined = "1:8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        Set a = NewSet(c.a);
        Set b = NewSet(c.b);
        Set out = NewSet();
        ASSERT_EQ(0, VLIBPortRangeOverlap(a.get(), b.get(), out.get()));
        EXPECT_EQ(c.overlap, Text(out.get()));
        // The overlap must not depend on the order of its arguments.
        Set flipped = NewSet();
        ASSERT_EQ(0, VLIBPortRangeOverlap(b.get(), a.get(), flipped.get()));
        EXPECT_EQ(c.overlap, Text(flipped.get()));
        // The join writes its result into the first set, so it comes after both overlaps, which
        // need a as it was imported.
        ASSERT_EQ(0, VLIBPortRangeJoin(a.get(), b.get()));
        EXPECT_EQ(c.joined, Text(a.get()));
    }
    Set set = NewSet();
    EXPECT_EQ(-1, VLIBPortRangeOverlap(set.get(), nullptr, set.get()));
    EXPECT_EQ(-1, VLIBPortRangeJoin(nullptr, set.get()));
    VLIBPortRangeFree(nullptr);
}

} // namespace
