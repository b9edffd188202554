// The can-do rules of the space task checks without an appliance: what one
// array can take and what disks it then needs, what a space can take by its
// device type, and the disk-count limits of each RAID level.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/unit_log.h"
#include "vexa/task.h"

namespace {

// Describes one array for Array() to build. The defaults make a healthy RAID 5 with three in-sync
// members and no sync running, so a case names just the fields that move it away from that state.
// The counts and the member list are independent: listing a hot spare in members doesn't raise
// spareDisks, and setting spareDisks adds no member.
struct ArraySpec {
    int level = RAID_LEVEL_RAID5;
    int status = RAID_STATUS_NORMAL;
    // The number of slots the array is meant to have, not the length of members. A gap is made by
    // letting the two differ: raidDisks 4 with the three default members leaves one disk to
    // repair.
    int raidDisks = 3;
    std::vector<int> members = {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC};
    // The marker has to be negative because 0 is a valid count, an array with no active disk, and
    // Array() keeps it as given.
    int activeDisks = -1; // -1: the in-sync members
    int spareDisks = 0;
    int syncState = RAID_SYNC_IDLE;
    // Must stay equal to kC, which the expected answers use; changing one alone breaks the cases
    // that expect the component size back.
    uint64_t componentSize = 1 << 20;
    // Used just for the device path, /dev/md5 by default. No spec here sets it, so the arrays of
    // one space share that path and nothing in these tests may tell them apart by it.
    int number = 5;
};

// Turns a spec into a heap-allocated array record with its disk list. The caller has to dispose of
// the result: the array tests free it with VEXARaidInfoFree, while the space tests push it onto a
// space and free the space.
RAID_INFO *Array(const ArraySpec &spec)
{
    RAID_INFO *r = VEXARaidInfoAlloc();
    std::snprintf(r->path, sizeof(r->path), "/dev/md%d", spec.number);
    r->level = spec.level;
    r->status = spec.status;
    r->raidDisks = spec.raidDisks;
    r->spareDisks = spec.spareDisks;
    r->sync.state = spec.syncState;
    r->componentSize = spec.componentSize;
    // Counted while the members are built, because the active count can be filled in once all of
    // them have been seen.
    int inSync = 0;
    int i = 0;
    for (const int status : spec.members) {
        RAID_DISK *d = VEXARaidDiskListAlloc();
        // Gives each member its own name by position: the first is /dev/sda5, the second
        // /dev/sdb5. The letter is 'a' plus the index, so a spec has to stay within 26 members to
        // get sensible names.
        std::snprintf(d->path, sizeof(d->path), "/dev/sd%c5", 'a' + i++);
        d->status = status;
        // The comparison yields 0 or 1, so members that are rebuilding or hot spares take a place
        // in the list without counting as active.
        inSync += status == RAID_DISK_IN_SYNC;
        VEXARaidDiskListPush(&r->pDisks, d);
    }
    // With members of two in-sync disks and activeDisks left at -1 this gives 2; with raidDisks 3
    // the array then lacks one disk, which is the figure the repair cases expect.
    r->activeDisks = spec.activeDisks >= 0 ? spec.activeDisks : inSync;
    return r;
}

// Prefilled into the answer before a call so that a field the call never wrote can be told from
// one it set to 0. The values read as maxDisks, minDisks and componentSize. No expected count or
// size in the tables is 77, so an untouched answer can't pass for a computed one.
constexpr SPACE_CAN_DO kUntouched = {77, 77, 77};

// One row of the array table. The name becomes part of the test's name, so it has to be unique in
// the table and hold letters and digits only, as GoogleTest demands. A result of 1 means the array
// can take the task and 0 that it can't; the answer is compared in both cases.
struct RaidCase {
    const char *name = "";
    int task = 0;
    ArraySpec array = {};
    int result = 0;
    SPACE_CAN_DO answer = {};
};

// Needs no set-up of its own: each row builds and frees its array inside the test body, so rows
// share no state.
class RaidCanDoTest : public testing::TestWithParam<RaidCase> {};

// Checks the return value and the three answer fields separately, since a refusal may either leave
// the answer alone or fill it with zero counts and the array's component size.
TEST_P(RaidCanDoTest, AnswersAsTheRulesSay)
{
    const RaidCase &c = GetParam();
    RAID_INFO *r = Array(c.array);
    SPACE_CAN_DO answer = kUntouched;
    // The checks are EXPECT and not ASSERT, so a mismatch still lets the function run on to the
    // line that frees the array.
    EXPECT_EQ(c.result, VEXASpaceIsRaidCanDo(c.task, r, &answer));
    EXPECT_EQ(c.answer.maxDisks, answer.maxDisks);
    EXPECT_EQ(c.answer.minDisks, answer.minDisks);
    EXPECT_EQ(c.answer.componentSize, answer.componentSize);
    VEXARaidInfoFree(r);
}

// Comes out as 1048576. It fills the third field of an expected answer wherever the call is to
// report the array's own component size.
constexpr uint64_t kC = 1 << 20; // the fixture arrays' component size

// One disk in a RAID 1 leaves room for three more under the level's limit of four, hence maxDisks
// 3 when adding a mirror. The same array is refused the task that grows a RAID 1 to four.
const ArraySpec kRaid1One = {.level = RAID_LEVEL_RAID1, .raidDisks = 1, .members = {RAID_DISK_IN_SYNC}};
// Two of two disks in sync. Growing to four can take 4 - 2 = 2 disks, and reaching three needs at
// least 3 - 2 = 1. A RAID 1 that already has three disks is still accepted for that last task,
// with a minimum of 0.
const ArraySpec kRaid1Two = {
    .level = RAID_LEVEL_RAID1, .raidDisks = 2, .members = {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC}};
// Keeps the three default in-sync members but asks for four raid disks, so the active count is 3
// and repair wants 4 - 3 = 1 disk, as both maximum and minimum.
const ArraySpec kRaid5Degraded = {.status = RAID_STATUS_DEGRADED, .raidDisks = 4};
// The plain defaults under a name, for the cases that need an array with nothing wrong.
const ArraySpec kRaid5 = {};

// Two kinds of refusal have to stay apart. An array whose state rules the task out, being degraded
// for an expansion, resyncing or having a rebuilding member, leaves the answer at 77. An array in
// a fit state whose level or size doesn't suit the task gives zero counts with the component size
// filled in. ChangeRaid1 is accepted with that same answer, {0, 0, kC}, so a caller has to read
// the return value and not infer refusal from zero counts. The spare cases also show two sources:
// adding a spare looks at a hot spare among the members, while the RAID 1 or spare task looks at
// spareDisks.
INSTANTIATE_TEST_SUITE_P(
    Tasks, RaidCanDoTest,
    testing::Values(
        RaidCase{.name = "MirrorForOneDiskRaid1",
                 .task = SPACE_TASK_ADD_MIRROR,
                 .array = kRaid1One,
                 .result = 1,
                 .answer = {3, 1, kC}},
        RaidCase{.name = "NoGrowToFourForOneDiskRaid1",
                 .task = SPACE_TASK_RAID1_TO_FOUR,
                 .array = kRaid1One,
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "GrowToFourForTwoDiskRaid1",
                 .task = SPACE_TASK_RAID1_TO_FOUR,
                 .array = kRaid1Two,
                 .result = 1,
                 .answer = {2, 1, kC}},
        RaidCase{.name = "RepairOfDegradedRaid5",
                 .task = SPACE_TASK_REPAIR,
                 .array = kRaid5Degraded,
                 .result = 1,
                 .answer = {1, 1, kC}},
        RaidCase{.name = "DegradedTakesNoExpansion",
                 .task = SPACE_TASK_EXPAND,
                 .array = kRaid5Degraded,
                 .result = 0,
                 .answer = kUntouched},
        RaidCase{.name = "NormalArrayNeedsNoRepair",
                 .task = SPACE_TASK_REPAIR,
                 .array = kRaid5,
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "ResyncingTakesNothing",
                 .task = SPACE_TASK_EXPAND,
                 .array = {.syncState = RAID_SYNC_RUNNING},
                 .result = 0,
                 .answer = kUntouched},
        RaidCase{.name = "RebuildingMemberTakesNothing",
                 .task = SPACE_TASK_PARITY_OP,
                 .array = {.members = {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_REBUILDING}},
                 .result = 0,
                 .answer = kUntouched},
        RaidCase{
            .name = "ExpandRaid5", .task = SPACE_TASK_EXPAND, .array = kRaid5, .result = 1, .answer = {9999, 1, kC}},
        RaidCase{.name = "NoExpandOfRaid1",
                 .task = SPACE_TASK_EXPAND,
                 .array = kRaid1Two,
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{
            .name = "ChangeRaid1", .task = SPACE_TASK_CHANGE, .array = kRaid1Two, .result = 1, .answer = {0, 0, kC}},
        RaidCase{.name = "NoChangeOfRaid0",
                 .task = SPACE_TASK_CHANGE,
                 .array = {.level = RAID_LEVEL_RAID0, .raidDisks = 2, .members = {1, 1}},
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "ThreeFromTwoDiskRaid1",
                 .task = SPACE_TASK_RAID1_TO_THREE,
                 .array = kRaid1Two,
                 .result = 1,
                 .answer = {9999, 1, kC}},
        RaidCase{.name = "ThreeFromThreeDiskRaid1",
                 .task = SPACE_TASK_RAID1_TO_THREE,
                 .array = {.level = RAID_LEVEL_RAID1, .raidDisks = 3},
                 .result = 1,
                 .answer = {9999, 0, kC}},
        RaidCase{.name = "SpareForRaid5Without",
                 .task = SPACE_TASK_ADD_SPARE,
                 .array = kRaid5,
                 .result = 1,
                 .answer = {9999, 1, kC}},
        RaidCase{.name = "SpareForRaid5WithOne",
                 .task = SPACE_TASK_ADD_SPARE,
                 .array = {.members = {1, 1, 1, RAID_DISK_HOT_SPARE}},
                 .result = 1,
                 .answer = {9999, 0, kC}},
        RaidCase{.name = "Raid1UpToFour",
                 .task = SPACE_TASK_RAID1_OR_SPARE,
                 .array = kRaid1Two,
                 .result = 1,
                 .answer = {9999, 2, kC}},
        RaidCase{.name = "SpareOrRaid1ForRaid5WithSpare",
                 .task = SPACE_TASK_RAID1_OR_SPARE,
                 .array = {.spareDisks = 1},
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "SpareOrRaid1ForRaid5",
                 .task = SPACE_TASK_RAID1_OR_SPARE,
                 .array = kRaid5,
                 .result = 1,
                 .answer = {1, 1, kC}},
        RaidCase{.name = "ParityOpOnRaid6",
                 .task = SPACE_TASK_PARITY_OP,
                 .array = {.level = RAID_LEVEL_RAID6, .raidDisks = 4, .members = {1, 1, 1, 1}},
                 .result = 1,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "NoParityOpOnRaid1",
                 .task = SPACE_TASK_PARITY_OP,
                 .array = kRaid1Two,
                 .result = 0,
                 .answer = {0, 0, kC}},
        RaidCase{.name = "UnknownTask", .task = 99, .array = kRaid5, .result = 0, .answer = {0, 0, kC}}),
    [](const testing::TestParamInfo<RaidCase> &info) { return info.param.name; });

// A plain test may carry the name of the parameterised suite because GoogleTest registers that one
// with its prefix, as Tasks/RaidCanDoTest. The array is healthy and idle, so its state can't be
// what stops the call and the task number is the reason for the 0.
TEST(RaidCanDoTest, AnUnknownTaskIsLogged)
{
    RAID_INFO *r = Array(kRaid5);
    // Passes no answer record at all, which fixes that an unknown task is turned down with 0 even
    // when the caller wants no details.
    EXPECT_EQ(0, VEXASpaceIsRaidCanDo(42, r, nullptr));
    // Task 42 differs from the 99 in the table above, so a message logged for that row can't
    // satisfy this check.
    EXPECT_TRUE(vexaunit::Logged("Bad parameters: task: 42"));
    VEXARaidInfoFree(r);
}

// One row of the space table. The status flags are set by hand and not derived from the arrays, so
// a row can hold a degraded array in a space without the degraded flag. Such a repair is refused
// for both the multi-array and the single-array type, which shows that the space's flag is
// consulted as well as the array's status.
struct SpaceCase {
    const char *name = "";
    int task = 0;
    int deviceType = 0;
    int statusFlags = 0;
    // Built and pushed in the order given. An empty list is a case of its own: a multi-array space
    // without arrays is refused even the build task.
    std::vector<ArraySpec> arrays = {};
    int result = 0;
    SPACE_CAN_DO answer = {};
};

// Like the array suite it holds no state; a space is made afresh for each row.
class SpaceCanDoTest : public testing::TestWithParam<SpaceCase> {};

// Builds a whole space from the row and asks the space-level question, which has to combine the
// answers of several arrays by a rule that depends on the device type.
TEST_P(SpaceCanDoTest, AnswersByDeviceType)
{
    const SpaceCase &c = GetParam();
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    s->deviceType = c.deviceType;
    s->statusFlags = c.statusFlags;
    for (const ArraySpec &a : c.arrays) {
        // A failed push ends the test at once, since the answer for a space that lacks one of its
        // arrays would say nothing about the row.
        ASSERT_EQ(0, VEXARaidListPush(&s->pRaidList, Array(a)));
    }
    SPACE_CAN_DO answer = kUntouched;
    // The result can be 1 while the answer stays untouched, as in the multi-array build row, so
    // the record holds meaningful figures just for the tasks that fill it.
    EXPECT_EQ(c.result, VEXASpaceCanDo(c.task, s, &answer));
    EXPECT_EQ(c.answer.maxDisks, answer.maxDisks);
    EXPECT_EQ(c.answer.minDisks, answer.minDisks);
    EXPECT_EQ(c.answer.componentSize, answer.componentSize);
    // Only the space is freed here; the arrays pushed onto it aren't freed one by one, unlike the
    // single array in the test above.
    VEXASpaceInfoListFree(s);
}

// A degraded RAID 5 of three raid disks with two in sync.
const ArraySpec kMissingOne = {.status = RAID_STATUS_DEGRADED, .members = {1, 1}};
// Five raid disks with three in sync, a gap of 5 - 3 = 2. Beside kMissingOne, with its gap of 1,
// it makes the largest gap (2) differ from the sum of the gaps (3).
const ArraySpec kMissingTwo = {
    .level = RAID_LEVEL_RAID6, .status = RAID_STATUS_DEGRADED, .raidDisks = 5, .members = {1, 1, 1}};

// The repair rows separate two ways of combining arrays. A mixed space adds the gaps: 1 + 0 + 1 =
// 2, the healthy array giving nothing. A multi-array space takes the largest: of 1 and 2 that is
// 2, and its component size is 0. In both, one disk is enough to start. For expansion, a mixed or
// high-arrays space holding a RAID 1 and a RAID 5 succeeds though the RAID 1 alone would be
// refused, so one array that can't grow doesn't block the rest. A multi-array space expands even
// when its single array is such a RAID 1.
INSTANTIATE_TEST_SUITE_P(DeviceTypes, SpaceCanDoTest,
                         testing::Values(SpaceCase{.name = "MixedRepairSumsTheDegradedArrays",
                                                   .task = SPACE_TASK_REPAIR,
                                                   .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kMissingOne, kRaid5, kMissingOne},
                                                   .result = 1,
                                                   .answer = {2, 1, kC}},
                                         SpaceCase{.name = "MixedExpand",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
                                                   .arrays = {kRaid1Two, kRaid5},
                                                   .result = 1,
                                                   .answer = {9999, 1, kC}},
                                         SpaceCase{.name = "MixedChange",
                                                   .task = SPACE_TASK_CHANGE,
                                                   .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
                                                   .arrays = {kRaid5},
                                                   .result = 1,
                                                   .answer = {9999, 9999, kC}},
                                         SpaceCase{.name = "MixedOtherTask",
                                                   .task = SPACE_TASK_ADD_SPARE,
                                                   .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
                                                   .arrays = {kRaid5},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayRepairTakesTheLargestGap",
                                                   .task = SPACE_TASK_REPAIR,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kMissingOne, kMissingTwo},
                                                   .result = 1,
                                                   .answer = {2, 1, 0}},
                                         SpaceCase{.name = "MultiArrayRepairNeedsTheDegradedFlag",
                                                   .task = SPACE_TASK_REPAIR,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .arrays = {kMissingOne},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayExpand",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .arrays = {kRaid1Two},
                                                   .result = 1,
                                                   .answer = {9999, 1, 0}},
                                         SpaceCase{.name = "MultiArrayExpandOfDegraded",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kMissingOne},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayBuild",
                                                   .task = SPACE_TASK_BUILD,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .arrays = {kRaid5},
                                                   .result = 1,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayCrashed",
                                                   .task = SPACE_TASK_BUILD,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .statusFlags = SPACE_STATUS_CRASHED,
                                                   .arrays = {kRaid5},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayWithoutArrays",
                                                   .task = SPACE_TASK_BUILD,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "MultiArrayParityOp",
                                                   .task = SPACE_TASK_PARITY_OP,
                                                   .deviceType = SPACE_DEVICE_MULTI_ARRAY,
                                                   .arrays = {kRaid1Two, kRaid5},
                                                   .result = 1,
                                                   .answer = {0, 0, kC}},
                                         SpaceCase{.name = "ArrayRepair",
                                                   .task = SPACE_TASK_REPAIR,
                                                   .deviceType = SPACE_DEVICE_ARRAY,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kMissingOne},
                                                   .result = 1,
                                                   .answer = {1, 1, kC}},
                                         SpaceCase{.name = "ArrayRepairWithoutTheFlag",
                                                   .task = SPACE_TASK_REPAIR,
                                                   .deviceType = SPACE_DEVICE_ARRAY,
                                                   .arrays = {kMissingOne},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "ArrayExpandNeedsNoFlags",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_HIGH_ARRAYS,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kRaid5},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "HighArraysExpand",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_HIGH_ARRAYS,
                                                   .arrays = {kRaid1Two, kRaid5},
                                                   .result = 1,
                                                   .answer = {9999, 1, kC}},
                                         SpaceCase{.name = "Partition3VgChangesWhateverTheFlags",
                                                   .task = SPACE_TASK_CHANGE,
                                                   .deviceType = SPACE_DEVICE_PARTITION3_VG,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kMissingOne, kRaid5},
                                                   .result = 1,
                                                   .answer = {0, 0, kC}},
                                         SpaceCase{.name = "Partition3VgExpandNeedsNoFlags",
                                                   .task = SPACE_TASK_EXPAND,
                                                   .deviceType = SPACE_DEVICE_PARTITION3_VG,
                                                   .statusFlags = SPACE_STATUS_DEGRADED,
                                                   .arrays = {kRaid5},
                                                   .result = 0,
                                                   .answer = kUntouched},
                                         SpaceCase{.name = "BareDiskTakesNothing",
                                                   .task = SPACE_TASK_BUILD,
                                                   .deviceType = SPACE_DEVICE_DISK,
                                                   .arrays = {kRaid5},
                                                   .result = 0,
                                                   .answer = kUntouched}),
                         [](const testing::TestParamInfo<SpaceCase> &info) { return info.param.name; });

// A missing space is an error and returns -1, apart from the 0 that means the space can't take the
// task.
TEST(SpaceCanDoTest, NoSpaceIsABadParameter)
{
    EXPECT_EQ(-1, VEXASpaceCanDo(SPACE_TASK_EXPAND, nullptr, nullptr));
    // The message carries the task as a number, so this line also ties SPACE_TASK_EXPAND to the
    // value 5; renumbering the tasks would break it.
    EXPECT_TRUE(vexaunit::Logged("Bad parameters for task: 5"));
}

// Walks the known levels and then two numbers that are none of them. Those two get a minimum of 0
// and a maximum of -1, not an untouched record.
TEST(RaidDiskLimitTest, EachLevelHasItsCounts)
{
    // The columns run level, minimum, maximum, the reverse of the order in SPACE_CAN_DO. The row
    // with level 0 isn't RAID_LEVEL_RAID0: the two expect different minimums, 0 and 2, so the
    // constants don't equal the usual RAID numbers throughout.
    const struct {
        int level;
        int minDisks;
        int maxDisks;
    } cases[] = {
        {RAID_LEVEL_RAID0, 2, -1},
        {RAID_LEVEL_RAID1, 1, 4},
        {RAID_LEVEL_RAID5, 3, -1},
        {RAID_LEVEL_RAID6, 4, -1},
        {RAID_LEVEL_RAID10, 4, -1},
        {RAID_LEVEL_LINEAR, 2, -1},
        {0, 0, -1},
        {3, 0, -1},
    };
    for (const auto &c : cases) {
        // Set anew on each pass; otherwise counts left from the previous level could hide that a
        // call wrote nothing.
        SPACE_CAN_DO answer = kUntouched;
        VEXASpaceRaidDiskLimitGet(c.level, &answer);
        // The level is streamed into the failure text because all rows run in one test and a bare
        // pair of numbers wouldn't tell which row failed.
        EXPECT_EQ(c.minDisks, answer.minDisks) << c.level;
        EXPECT_EQ(c.maxDisks, answer.maxDisks) << c.level;
    }
}

} // namespace
