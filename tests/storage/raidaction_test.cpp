// The RAID actions planned when disks join a multi-array space: partitions
// added to the arrays on their numbers, repairs, mirrors and migrations of
// a RAID 1, new arrays on numbers no array uses, and the spaces and arrays
// that cannot be planned.
#include <cstdio>
#include <string>
#include <vector>

#include "port_fixture.h"
#include "raid_fixture.h"
#include "vexa/raidaction.h"
#include "vlibc/owner.h"

namespace {

using storage_test::MdArray;
using storage_test::WriteArray;
using vexasim::Appliance;

struct ArraySpec {
    int number = 2;
    int level = RAID_LEVEL_RAID5;
    int status = RAID_STATUS_NORMAL;
    int raidDisks = 3;
    std::vector<std::string> members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"};
};

struct Case {
    const char *name = "";
    int task = SPACE_TASK_EXPAND;
    int deviceType = SPACE_DEVICE_MULTI_ARRAY;
    int redundancy = 1;
    std::vector<ArraySpec> arrays = {};
    std::vector<int> partitions = {};     // one plan entry per number
    std::vector<std::string> disks = {};  // the new disks of every entry
    int result = 0;
    std::vector<std::string> actions = {}; // "code path level: parts" in list order
    const char *logged = nullptr;
};

RAID_INFO *Array(const ArraySpec &spec)
{
    RAID_INFO *r = VEXARaidInfoAlloc();
    std::snprintf(r->path, sizeof(r->path), "/dev/md%d", spec.number);
    r->minor = spec.number;
    r->level = spec.level;
    r->status = spec.status;
    r->raidDisks = spec.raidDisks;
    // Members are pushed at the front: the last one first.
    for (auto it = spec.members.rbegin(); it != spec.members.rend(); ++it) {
        RAID_DISK *d = VEXARaidDiskListAlloc();
        std::snprintf(d->path, sizeof(d->path), "%s", it->c_str());
        d->status = RAID_DISK_IN_SYNC;
        VEXARaidDiskListPush(&r->pDisks, d);
    }
    return r;
}

std::string Text(const SPACE_RAID_ACTION *a)
{
    std::string text = std::to_string(a->action) + " " + a->path + " " + std::to_string(a->level) + ":";
    for (int i = 0; i < a->pParts->count; ++i) {
        text += std::string(" ") + VLIBCSzListGet(a->pParts, i);
    }
    return text;
}

class RaidActionTest : public storage_test::PortTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        // The kernel runs md2 and md3: a new array takes md4.
        for (const int n : {2, 3}) {
            MdArray a;
            a.number = n;
            WriteArray(a);
        }
    }
};

TEST_P(RaidActionTest, PlansTheActions)
{
    const Case &c = GetParam();
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> space(s);
    std::snprintf(s->path, sizeof(s->path), "/dev/vg1");
    s->deviceType = c.deviceType;
    s->redundancy = c.redundancy;
    for (const ArraySpec &a : c.arrays) {
        ASSERT_EQ(0, VEXARaidListPush(&s->pRaidList, Array(a)));
    }
    std::vector<SPACE_RAID_PLAN> plan(c.partitions.size());
    std::vector<vlibc::OwnedList> lists;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        lists.emplace_back(VLIBCSzListAlloc(128));
        for (const std::string &d : c.disks) {
            VLIBCSzListPush(lists.back().ptr(), d.c_str());
        }
        plan[i] = {c.partitions[i], 1, 2, lists.back().get(), i + 1 < plan.size() ? &plan[i + 1] : nullptr};
    }
    SPACE_RAID_ACTION *pActions = nullptr;
    EXPECT_EQ(c.result, VEXASpaceRaidActionDecide(c.task, s, plan.empty() ? nullptr : plan.data(), &pActions));
    const vlibc::Owned<SPACE_RAID_ACTION, VEXASpaceRaidActionFree> actions(pActions);
    std::vector<std::string> texts;
    for (const SPACE_RAID_ACTION *a = pActions; a; a = a->pNext) {
        texts.push_back(Text(a));
        EXPECT_EQ(1, a->count1);
        EXPECT_EQ(2, a->count2);
    }
    EXPECT_EQ(c.actions, texts);
    if (c.logged) {
        EXPECT_TRUE(app.Logged(c.logged));
    }
}

const ArraySpec kMd2 = {.number = 2};
const ArraySpec kMd3 = {.number = 3, .members = {"/dev/sda6", "/dev/sdb6", "/dev/sdc6"}};
const ArraySpec kMirrorOne = {.level = RAID_LEVEL_RAID1, .raidDisks = 1, .members = {"/dev/sda5"}};
const ArraySpec kMirrorTwo = {.level = RAID_LEVEL_RAID1, .raidDisks = 2, .members = {"/dev/sda5", "/dev/sdb5"}};

INSTANTIATE_TEST_SUITE_P(
    Plans, RaidActionTest,
    testing::Values(
        // The first action stays first; later ones follow it newest first.
        Case{.name = "TwoNewDisksJoinTheArraysAndMakeARaid1", .arrays = {kMd2, kMd3}, .partitions = {5, 6, 7},
             .disks = {"/dev/sdd", "/dev/sde"},
             .actions = {"5 /dev/md2 4: /dev/sdd5 /dev/sde5", "1 /dev/md4 2: /dev/sdd7 /dev/sde7",
                         "5 /dev/md3 4: /dev/sdd6 /dev/sde6"}},
        Case{.name = "ThreeNewDisksMakeARaid5", .arrays = {kMd2, kMd3}, .partitions = {7},
             .disks = {"/dev/sdd", "/dev/sde", "/dev/sdf"},
             .actions = {"1 /dev/md4 4: /dev/sdd7 /dev/sde7 /dev/sdf7"}},
        Case{.name = "RedundancyTwoMakesARaid6", .redundancy = 2, .arrays = {kMd2}, .partitions = {6},
             .disks = {"/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg"},
             .actions = {"1 /dev/md4 8: /dev/sdd6 /dev/sde6 /dev/sdf6 /dev/sdg6"}},
        Case{.name = "OneNewPartitionIsNoNewArray", .arrays = {kMd2}, .partitions = {6}, .disks = {"/dev/sdd"}},
        Case{.name = "OneDiskRaid1GetsAMirror", .arrays = {kMirrorOne}, .partitions = {5}, .disks = {"/dev/sdd"},
             .actions = {"7 /dev/md2 2: /dev/sdd5"}},
        Case{.name = "OneDiskRaid1WithTwoBecomesRaid5", .arrays = {kMirrorOne}, .partitions = {5},
             .disks = {"/dev/sdd", "/dev/sde"}, .actions = {"8 /dev/md2 2: /dev/sdd5", "5 /dev/md2 2: /dev/sde5"}},
        Case{.name = "TwoDiskRaid1MigratesOnItsSecondMember", .arrays = {kMirrorTwo}, .partitions = {5},
             .disks = {"/dev/sdd"}, .actions = {"8 /dev/md2 2: /dev/sdb5", "5 /dev/md2 2: /dev/sdd5"}},
        Case{.name = "DegradedRaid5IsRepairedFirst",
             .arrays = {{.status = RAID_STATUS_DEGRADED, .members = {"/dev/sda5", "/dev/sdb5"}}}, .partitions = {5},
             .disks = {"/dev/sdd", "/dev/sde"}, .actions = {"4 /dev/md2 4: /dev/sdd5", "5 /dev/md2 4: /dev/sde5"}},
        Case{.name = "CrashedArray", .arrays = {{.status = RAID_STATUS_CRASHED}}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "RAID should not be crashed"},
        Case{.name = "Raid0InTheSpace", .arrays = {{.level = RAID_LEVEL_RAID0}}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "KZB RAID should not contains RAID other than RAID 1/5/6"},
        Case{.name = "ThreeDiskRaid1", .arrays = {{.level = RAID_LEVEL_RAID1, .raidDisks = 3}}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "illegal designed disk count: 3 "},
        Case{.name = "SingleDiskSpace", .deviceType = SPACE_DEVICE_DISK, .arrays = {kMd2}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "Single Disk Space can not decide RAID action"},
        Case{.name = "OneArraySpace", .deviceType = SPACE_DEVICE_ARRAY, .arrays = {kMd2}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "Not support customize and Multiple RAID yet"},
        Case{.name = "MixedArraySpace", .deviceType = SPACE_DEVICE_MIXED_ARRAYS, .arrays = {kMd2},
             .partitions = {5}, .disks = {"/dev/sdd"}, .result = -1, .logged = "Not support old EBox RAID yet"},
        Case{.name = "ChangeIsNotPlanned", .task = SPACE_TASK_CHANGE, .arrays = {kMd2}, .partitions = {5},
             .disks = {"/dev/sdd"}, .result = -1, .logged = "Not support task for sysdef RAID: 6"},
        Case{.name = "UnknownRedundancy", .redundancy = 0, .arrays = {kMd2}, .partitions = {9},
             .disks = {"/dev/sdd", "/dev/sde"}, .result = -1, .logged = "Failed to get minimal disk for KZB"}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST(RaidActionListTest, PushKeepsTheHeadFirst)
{
    SPACE_RAID_ACTION *pList = nullptr;
    for (const char *path : {"/dev/md2", "/dev/md3", "/dev/md4"}) {
        SPACE_RAID_ACTION *a = VEXASpaceRaidActionAlloc();
        ASSERT_NE(nullptr, a);
        std::snprintf(a->path, sizeof(a->path), "%s", path);
        VEXASpaceRaidActionPush(&pList, a);
    }
    std::string order;
    for (const SPACE_RAID_ACTION *a = pList; a; a = a->pNext) {
        order += std::string(a->path) + " ";
    }
    EXPECT_EQ("/dev/md2 /dev/md4 /dev/md3 ", order);
    VEXASpaceRaidActionFree(pList);
}

} // namespace
