// The resize plan of the flash engine: which partition gives erase blocks
// to one whose image does not fit, and how the partitions after it move.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "updt/redboot.h"

namespace {

// Offsets and sizes in the tables below are written in erase blocks and scaled by this, so {4, 8}
// means start 0x4000 and size 0x8000.
constexpr uint32_t kBlock = 0x1000;

TEST(ResizePlan, DonorAndMovedPartitions)
{
    struct Row {
        const char *name;
        // A negative balance is the number of blocks the image lacks; a positive one is what its
        // partition can give.
        uint32_t start, size;
        int32_t balance;
        int flag;
    };
    struct Want {
        uint32_t start, size;
        int32_t balance, adjust;
        int flag;
    };
    // In the third case zImage lacks 3 and both neighbours have 2. Each gives one, and at 1
    // against 1 the earlier row, RedBoot, gives the last, so zImage becomes 11 blocks starting at
    // 2. In the second, vendor keeps its 9 although that is the largest balance.
    const struct {
        const char *name;
        std::vector<Row> rows;
        std::vector<Want> want;
    } cases[] = {
        {"kernel takes two from the ramdisk",
         {{"RedBoot", 0, 4, 1, 0}, {"zImage", 4, 8, -2, 1}, {"rd.gz", 12, 12, 5, 0}, {"vendor", 24, 2, 1, 0}},
         {{0, 4, 1, 0, 0}, {4, 10, 0, 2, 1}, {14, 10, 3, -2, 1}, {24, 2, 1, 0, 0}}},
        {"the boot loader gives when no other has more",
         {{"RedBoot", 0, 8, 3, 0}, {"zImage", 8, 8, 0, 0}, {"rd.gz", 16, 8, -2, 1}, {"vendor", 24, 2, 9, 0}},
         {{0, 6, 1, -2, 1}, {6, 8, 0, 0, 1}, {14, 10, 0, 2, 1}, {24, 2, 9, 0, 0}}},
        {"blocks come one at a time from whichever has most",
         {{"RedBoot", 0, 4, 2, 0}, {"zImage", 4, 8, -3, 1}, {"rd.gz", 12, 8, 2, 0}},
         {{0, 2, 0, -2, 1}, {2, 11, 0, 3, 1}, {13, 7, 1, -1, 1}}},
        {"fits already: nothing moves",
         {{"RedBoot", 0, 4, 0, 1}, {"zImage", 4, 8, 0, 0}},
         {{0, 4, 0, 0, 1}, {4, 8, 0, 0, 0}}},
    };
    // The block size is a global of the engine and has to agree with the scale of the rows.
    gEraseBlockSize = kBlock;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UPDT_PART_ENTRY> table;
        for (const Row &r : c.rows) {
            table.push_back({r.name, r.name, r.start * kBlock, 0, r.size * kBlock, r.balance, 0, r.flag, 1});
        }
        ASSERT_EQ(0, ErrUPDTAdjustPartitionSize(table.data(), static_cast<int>(table.size())));
        ASSERT_EQ(c.want.size(), table.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            SCOPED_TRACE(table[i].szName);
            EXPECT_EQ(c.want[i].start * kBlock, table[i].start);
            EXPECT_EQ(c.want[i].size * kBlock, table[i].size);
            EXPECT_EQ(c.want[i].balance, table[i].balance);
            EXPECT_EQ(c.want[i].adjust, table[i].adjust);
            // A partition that only moved is flagged too, like zImage in the second case.
            EXPECT_EQ(c.want[i].flag, table[i].flag);
        }
    }
}

} // namespace
