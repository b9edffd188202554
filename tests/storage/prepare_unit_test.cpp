// The arithmetic of disk preparation without an appliance: the sectors
// reserved before the data partitions, the layout type of each device
// type, the smallest room among disks, and the equal logical slices cut
// from the room of several disks.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/unit_log.h"
#include "vexa/prepare.h"

namespace {

TEST(ReservedSizeTest, TermsAddUp)
{
    // Each flag adds its own term. The first case is 6281415 for layout 2 plus 16096 for the gap,
    // together 6297511. The aligned term is the remainder of the value by 32: 1000 gives 8 and 100
    // gives 4. Layout 7 gets 0x900000, which is the 9437184 of layouts 3 and 5.
    const struct {
        const char *name;
        int flags;
        int layout;
        uint64_t value = 0;
        uint64_t sectors;
    } cases[] = {
        {.name = "layout 2 and the gap",
         .flags = SPACE_RESERVED_LAYOUT | SPACE_RESERVED_GAP,
         .layout = 2,
         .sectors = 6297511},
        {.name = "layout 1", .flags = SPACE_RESERVED_LAYOUT, .layout = 1, .sectors = 2634660},
        {.name = "layout 3", .flags = SPACE_RESERVED_LAYOUT, .layout = 3, .sectors = 9437184},
        {.name = "layout 5", .flags = SPACE_RESERVED_LAYOUT, .layout = 5, .sectors = 9437184},
        {.name = "layout 6", .flags = SPACE_RESERVED_LAYOUT, .layout = 6, .sectors = 9430155},
        {.name = "a newer layout", .flags = SPACE_RESERVED_LAYOUT, .layout = 7, .sectors = 0x900000},
        {.name = "the gap alone", .flags = SPACE_RESERVED_GAP, .layout = 2, .sectors = 16096},
        {.name = "the tail past 32", .flags = SPACE_RESERVED_ALIGN, .layout = 2, .value = 1000, .sectors = 8},
        {.name = "all three", .flags = 7, .layout = 4, .value = 100, .sectors = 9437184 + 16096 + 4},
        {.name = "no term", .flags = 0, .layout = 2, .sectors = 0},
    };
    for (const auto &c : cases) {
        // The layout is passed by address and the value by copy; cases that name no value pass 0.
        const SPACE_RESERVED_REQUEST request{c.flags, c.value, &c.layout};
        EXPECT_EQ(c.sectors, VEXASpaceDiskReservedSizeGet(&request)) << c.name;
    }
}

TEST(ReservedSizeTest, TheTailWithoutAValueIsABadParameter)
{
    const int layout = 2;
    // The aligned term has nothing to work on when the value is 0, and then the whole request is
    // refused: the result is 0 and not the 16096 of the gap. A result of 0 can thus mean an error
    // as well as no reserve, and the log tells them apart.
    const SPACE_RESERVED_REQUEST request{SPACE_RESERVED_ALIGN | SPACE_RESERVED_GAP, 0, &layout};
    EXPECT_EQ(0u, VEXASpaceDiskReservedSizeGet(&request));
    EXPECT_TRUE(vexaunit::Logged("Bad parameters"));
    EXPECT_EQ(0u, VEXASpaceDiskReservedSizeGet(nullptr));
}

TEST(DataPartitionTypeTest, ByDeviceType)
{
    // The first array's number decides only for mixed arrays: 101 gives no partition, 100 a single
    // one, and -1 cannot be decided and is logged. For the other types it changes nothing, as the
    // disk with array 2 shows.
    const struct {
        int deviceType;
        int firstArray;
        int type;
    } cases[] = {
        {SPACE_DEVICE_HIGH_ARRAYS, -1, SPACE_DATA_PARTITION_NONE},
        {SPACE_DEVICE_MIXED_ARRAYS, 101, SPACE_DATA_PARTITION_NONE},
        {SPACE_DEVICE_MIXED_ARRAYS, 100, SPACE_DATA_PARTITION_SINGLE},
        {SPACE_DEVICE_MIXED_ARRAYS, -1, -1},
        {SPACE_DEVICE_MULTI_ARRAY, -1, SPACE_DATA_PARTITION_LOGICAL},
        {SPACE_DEVICE_ARRAY, -1, SPACE_DATA_PARTITION_SINGLE},
        {SPACE_DEVICE_DISK, 2, SPACE_DATA_PARTITION_SINGLE},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.type, VEXASpaceDiskDataPartitionTypeGet(c.deviceType, c.firstArray))
            << c.deviceType << " " << c.firstArray;
    }
    EXPECT_TRUE(vexaunit::Logged("Failed to decide data partition layout type: errno=no RAID info"));
}

SPACE_DISK_SIZE Disk(const char *path, uint64_t unalloc, uint64_t size = 0)
{
    SPACE_DISK_SIZE d{};
    std::snprintf(d.path, sizeof(d.path), "%s", path);
    // Without a size the disk is taken to be its free room plus 9437184 reserved sectors: a room
    // of 3000000 makes a size of 12437184. The aligned size is rounded down to a multiple of 32,
    // so 5000 becomes 4992.
    d.size = size ? size : unalloc + 9437184;
    d.alignedSize = d.size & ~uint64_t{31};
    d.unalloc = unalloc;
    return d;
}

TEST(SmallestUnallocTest, SkipsFullDisks)
{
    // sda is full, sdb has 700 sectors free and sdc 300. The sizes run the other way, 5000 against
    // 9000, so the two questions below cannot be mixed up unnoticed.
    const SPACE_DISK_SIZE disks[] = {Disk("/dev/sda", 0), Disk("/dev/sdb", 700, 5000), Disk("/dev/sdc", 300, 9000)};
    EXPECT_EQ(300u, VEXASpaceDiskSmallestUnallocGet(disks, 3, SPACE_SMALLEST_UNALLOC));
    // Gives the size of the disk with the smallest room, sdc, and not the smallest size, which
    // would be 5000.
    EXPECT_EQ(9000u, VEXASpaceDiskSmallestUnallocGet(disks, 3, SPACE_SMALLEST_UNALLOC_DISK_SIZE));
    // With a count of 1 only the full sda is looked at, and 0 says that no disk has room.
    EXPECT_EQ(0u, VEXASpaceDiskSmallestUnallocGet(disks, 1, SPACE_SMALLEST_UNALLOC));
    SPACE_DISK_SIZE target[3] = {};
    // Only disks with room are copied, in the order given, so sdb takes the first place and the
    // result is 2.
    EXPECT_EQ(2, VEXASpaceDiskUnallocCollect(target, 0, disks, 3));
    EXPECT_STREQ("/dev/sdb", target[0].path);
    EXPECT_STREQ("/dev/sdc", target[1].path);
}

// A slice of S free sectors: whole cylinders of 16065, then a multiple of
// 32, less the 16096 of the partition gap.
constexpr uint64_t Slice(uint64_t s)
{
    // For 10000000 sectors, 622 whole cylinders make 9992430, the multiple of 32 below is 9992416,
    // and 16096 less gives 9976320. The numbers are unsigned, so fewer than two cylinders (32130
    // sectors) would wrap to a huge value; the cases stay far above that.
    return ((s - s % 16065) & ~uint64_t{31}) - 16096;
}
static_assert(Slice(10000000) == 9976320);

// Writes each entry as number, sectors and disks, such as "5:9976320:/dev/sda,/dev/sdb ". The
// space behind each entry, the last one included, is part of the expected texts. A null plan gives
// an empty text.
std::string PlanText(const SPACE_PARTITION_LIST *pPlan)
{
    std::string text;
    for (; pPlan; pPlan = pPlan->pNext) {
        text += std::to_string(pPlan->partNo) + ":" + std::to_string(pPlan->sectors) + ":";
        for (int i = 0; i < pPlan->pDisks->count; ++i) {
            text += std::string(i ? "," : "") + VLIBCSzListGet(pPlan->pDisks, i);
        }
        text += " ";
    }
    return text;
}

// The defaults describe the common case: numbering from 5, redundancy 1, no disks of an existing
// space, and success. A case names only what differs.
struct SliceCase {
    const char *name = "";
    int firstPartNo = 5;
    int redundancy = 1;
    std::vector<SPACE_DISK_SIZE> spaceDisks = {};
    std::vector<SPACE_DISK_SIZE> newDisks = {};
    int result = 0;
    std::string plan;
};

class LogicalPlanTest : public testing::TestWithParam<SliceCase> {};

TEST_P(LogicalPlanTest, SlicesTheRoomOfTheDisks)
{
    const SliceCase &c = GetParam();
    // The parameter is const and shared, while the request takes pointers to disks that may be
    // changed, so each run works on its own copies.
    std::vector<SPACE_DISK_SIZE> space = c.spaceDisks;
    std::vector<SPACE_DISK_SIZE> fresh = c.newDisks;
    SPACE_PARTITION_LIST *pPlan = nullptr;
    const SPACE_LOGICAL_REQUEST request{c.firstPartNo,
                                        c.redundancy,
                                        static_cast<int>(space.size()),
                                        static_cast<int>(fresh.size()),
                                        space.empty() ? nullptr : space.data(),
                                        fresh.empty() ? nullptr : fresh.data(),
                                        &pPlan};
    EXPECT_EQ(c.result, VEXASpaceDiskDataPartitionPlanLogical(&request));
    // Checked for failures too: a refused request must leave the plan empty.
    EXPECT_EQ(c.plan, PlanText(pPlan));
    VEXASpacePartitionListFree(pPlan);
}

// Large enough that half of it, 10000000 sectors, is still well above the 2097152 sectors of one
// GiB that a slice needs.
constexpr uint64_t kU = 20000000;

// Each slice is as large as the smallest room left, on all disks that still have room. With rooms
// of 20000000, 20000000 and 10000000 the first slice takes 10000000 from all three; the second
// takes what is left on sda and sdb. A room of 2097151 is one sector short of a GiB and is left
// out. If that leaves one of several disks, no slice is made, while a disk given alone gets its
// whole room. Too few disks for the redundancy give an empty plan and success; an unknown
// redundancy is an error.
INSTANTIATE_TEST_SUITE_P(
    Slices, LogicalPlanTest,
    testing::Values(
        SliceCase{.name = "HalfSizedDiskIsInTheFirstSliceOnly",
                  .newDisks = {Disk("/dev/sda", kU), Disk("/dev/sdb", kU), Disk("/dev/sdc", kU / 2)},
                  .plan = "5:" + std::to_string(Slice(kU / 2)) +
                          ":/dev/sda,/dev/sdb,/dev/sdc 6:" + std::to_string(Slice(kU / 2)) + ":/dev/sda,/dev/sdb "},
        SliceCase{.name = "LessThanOneGibMakesNoSlice",
                  .newDisks = {Disk("/dev/sda", 5000000), Disk("/dev/sdb", 5000000), Disk("/dev/sdc", 2097151)},
                  .plan = "5:" + std::to_string(Slice(5000000)) + ":/dev/sda,/dev/sdb "},
        SliceCase{.name = "ALoneSliceNeedsTwoDisks",
                  .newDisks = {Disk("/dev/sda", 5000000), Disk("/dev/sdb", 2000000)},
                  .plan = ""},
        SliceCase{.name = "OneDiskGetsItsWholeRoom",
                  .newDisks = {Disk("/dev/sda", 3000000)},
                  .plan = "5:" + std::to_string(Slice(3000000)) + ":/dev/sda "},
        SliceCase{.name = "RedundancyTwoNeedsFourDisks",
                  .redundancy = 2,
                  .newDisks = {Disk("/dev/sda", kU), Disk("/dev/sdb", kU), Disk("/dev/sdc", kU)},
                  .plan = ""},
        SliceCase{.name = "RedundancyTwoWithFourDisks",
                  .redundancy = 2,
                  .newDisks = {Disk("/dev/sda", kU), Disk("/dev/sdb", kU), Disk("/dev/sdc", kU), Disk("/dev/sdd", kU)},
                  .plan = "5:" + std::to_string(Slice(kU)) + ":/dev/sda,/dev/sdb,/dev/sdc,/dev/sdd "},
        // The space's disks come first; full ones take no part; numbering
        // goes on from the number asked.
        SliceCase{.name = "SpaceDisksAndNewDisksFromTheNextNumber",
                  .firstPartNo = 7,
                  .spaceDisks = {Disk("/dev/sda", 0), Disk("/dev/sdb", 8000000)},
                  .newDisks = {Disk("/dev/sdc", 8000000), Disk("/dev/sdd", 4000000)},
                  .plan = "7:" + std::to_string(Slice(4000000)) +
                          ":/dev/sdb,/dev/sdc,/dev/sdd 8:" + std::to_string(Slice(4000000)) + ":/dev/sdb,/dev/sdc "},
        SliceCase{.name = "UnknownRedundancy",
                  .redundancy = 3,
                  .newDisks = {Disk("/dev/sda", kU), Disk("/dev/sdb", kU)},
                  .result = -1,
                  .plan = ""},
        SliceCase{.name = "NoRoomNoPlan", .newDisks = {Disk("/dev/sda", 0), Disk("/dev/sdb", 0)}, .plan = ""}),
    [](const testing::TestParamInfo<SliceCase> &info) { return info.param.name; });

TEST(LogicalPlanTest, TheEntriesFollowWhatThePlanHeld)
{
    SPACE_DISK_SIZE disks[] = {Disk("/dev/sda", 3000000)};
    SPACE_PARTITION_LIST *pPlan = nullptr;
    // No disks of a space and one new disk; the plan is passed by address so that the call can
    // start it and a later call can extend it.
    const SPACE_LOGICAL_REQUEST first{5, 1, 0, 1, nullptr, disks, &pPlan};
    ASSERT_EQ(0, VEXASpaceDiskDataPartitionPlanLogical(&first));
    // Another room gives the second entry a length of its own, so the text shows which request
    // made which entry.
    disks[0].unalloc = 2500000;
    const SPACE_LOGICAL_REQUEST second{9, 1, 0, 1, nullptr, disks, &pPlan};
    ASSERT_EQ(0, VEXASpaceDiskDataPartitionPlanLogical(&second));
    // The entry numbered 9 stands behind the 5 from the first call: a second request appends and
    // neither replaces nor renumbers.
    EXPECT_EQ("5:" + std::to_string(Slice(3000000)) + ":/dev/sda 9:" + std::to_string(Slice(2500000)) + ":/dev/sda ",
              PlanText(pPlan));
    // Frees the whole chain, the entries of both calls, through its head.
    VEXASpacePartitionListFree(pPlan);
    EXPECT_EQ(-1, VEXASpaceDiskDataPartitionPlanLogical(nullptr));
}

} // namespace
