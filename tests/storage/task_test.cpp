// The disk checks of space tasks on the simulated appliance: disk counts by
// size against a level's limits, disks that already carry a space, disks
// large enough for a space, and the task-level check of an expansion.
#include <string>
#include <vector>

#include "loop_disk.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "vexa/task.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using storage_test::ArrayVolumeXml;
using storage_test::MdArray;
using storage_test::SpaceMapOf;
using storage_test::WriteArray;
using vexasim::Appliance;
using vexasim::LoopDisk;

constexpr off_t kMiB = 1 << 20;

// The returned owner frees the list. Disks(...).get() inside a call is fine, as the temporary
// lives until the call has returned; a list stored in a request needs a named owner that outlives
// it.
vlibc::OwnedList Disks(const std::vector<std::string> &paths)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    for (const std::string &p : paths) {
        VLIBCSzListPush(list.ptr(), p.c_str());
    }
    return list;
}

// An array of the space with its members, all in sync; the space owns it.
RAID_INFO *AddArray(SPACE_INFO *pSpace, const char *szPath, int level, int status, int raidDisks,
                    const std::vector<const char *> &members = {})
{
    RAID_INFO *r = VEXARaidInfoAlloc();
    std::snprintf(r->path, sizeof(r->path), "%s", szPath);
    r->level = level;
    r->status = status;
    // Set apart from the number of members, so a degraded array can be built: three raid disks
    // with two members leaves one place open.
    r->raidDisks = raidDisks;
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        RAID_DISK *d = VEXARaidDiskListAlloc();
        std::snprintf(d->path, sizeof(d->path), "%s", *it);
        d->status = RAID_DISK_IN_SYNC;
        VEXARaidDiskListPush(&r->pDisks, d);
    }
    VEXARaidListPush(&pSpace->pRaidList, r);
    // The pointer is only borrowed, for callers that set further fields such as componentSize. It
    // is valid as long as the space is, and must not be freed separately.
    return r;
}

class TaskTest : public storage_test::PortTest {
protected:
    // The base class sets up first, then come the default settings and the directory that the
    // space mapping is written to.
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        Appliance::MakeDirs("/tmp/space");
    }

    // A volume on md2 over partition 5 of sda and sdb.
    static void WriteVolumeOnMd2()
    {
        // Disk use is known from two places that must agree: the array's members tie sda and sdb
        // to md2, and the mapping file ties md2 to a volume. Changing the array number here means
        // changing the path in the mapping too.
        MdArray a;
        a.number = 2;
        a.kernelLevel = 1;
        a.raidDisks = a.activeDisks = 2;
        a.members = {{.name = "sda5", .state = "in_sync", .slot = "0"},
                     {.name = "sdb5", .state = "in_sync", .slot = "1"}};
        WriteArray(a);
        Appliance::WriteFile("/tmp/space/space_mapping.xml", SpaceMapOf(ArrayVolumeXml("/dev/md2", "/volume1")));
    }
};

// Each level has a smallest and a largest number of disks, and only disks that can be read and can
// hold a whole component are counted.
TEST_F(TaskTest, DiskCountsAgainstTheLimitsOfALevel)
{
    // The vector keeps the simulated disks alive for all cases.
    std::vector<std::unique_ptr<LoopDisk>> disks;
    for (const char *name : {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdf"}) {
        disks.push_back(std::make_unique<LoopDisk>(name, 8 * kMiB));
    }
    disks.push_back(std::make_unique<LoopDisk>("/dev/sdg", 16 * kMiB));
    struct Case {
        const char *name;
        int level;
        std::vector<std::string> disks;
        // 0 sets no size requirement. With 12 MiB, sdb at 8 MiB drops out and sdg at 16 MiB stays,
        // so the count is 1 where RAID 0 needs 2.
        uint64_t componentSize = 0;
        int result;
        const char *logged = nullptr;
    };
    const Case cases[] = {
        {.name = "five disks for RAID 1",
         .level = RAID_LEVEL_RAID1,
         .disks = {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde", "/dev/sdf"},
         .result = -1,
         .logged = "Disks count is too much for building : diskCount=5, maximal: 4"},
        {.name = "three disks for RAID 6",
         .level = RAID_LEVEL_RAID6,
         .disks = {"/dev/sdb", "/dev/sdc", "/dev/sdd"},
         .result = -1,
         .logged = "Disks is not enough for building : diskCount=3, minimal: 4"},
        {.name = "four disks for RAID 6",
         .level = RAID_LEVEL_RAID6,
         .disks = {"/dev/sdb", "/dev/sdc", "/dev/sdd", "/dev/sde"},
         .result = 0},
        // Only the one disk that holds a whole component counts.
        {.name = "disks smaller than the component",
         .level = RAID_LEVEL_RAID0,
         .disks = {"/dev/sdb", "/dev/sdg"},
         .componentSize = 12 * kMiB,
         .result = -1,
         .logged = "Disks is not enough for building : diskCount=1, minimal: 2"},
        // A disk whose size cannot be read does not count.
        {.name = "an unreadable disk",
         .level = RAID_LEVEL_RAID1,
         .disks = {"/dev/sdz"},
         .result = -1,
         .logged = "Failed to get disk information '/dev/sdz'"},
    };
    for (const Case &c : cases) {
        app.ClearLog();
        SPACE_CAN_DO answer{};
        VEXASpaceRaidDiskLimitGet(c.level, &answer);
        // Set after the limits have been fetched into the same structure, so that the fetch cannot
        // overwrite it.
        answer.componentSize = c.componentSize;
        EXPECT_EQ(c.result, VEXASpaceDiskCheckLimit(Disks(c.disks).get(), &answer)) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        }
    }
}

TEST_F(TaskTest, ADiskOfAVolumeIsInUse)
{
    WriteVolumeOnMd2();
    // One used disk in the list is enough: sdc is free, but sdb carries a member of md2.
    EXPECT_EQ(1, VEXASpaceDiskIsInUse(Disks({"/dev/sdc", "/dev/sdb"}).get()));
    EXPECT_EQ(0, VEXASpaceDiskIsInUse(Disks({"/dev/sdc", "/dev/sdd"}).get()));
    // An unclosed document cannot be read as a space list. The answer is then -1 and not 0, so
    // callers must not treat a failure as "not in use".
    Appliance::WriteFile("/tmp/space/space_mapping.xml", "<spaces>");
    EXPECT_EQ(-1, VEXASpaceDiskIsInUse(Disks({"/dev/sdc"}).get()));
    EXPECT_TRUE(app.Logged("Failed to enum spaces'"));
}

// The size for an array is its component plus 64 KiB, plus the system partitions where the array
// lies on partitioned disks. Without a named array, the smallest total of all arrays counts.
TEST_F(TaskTest, TheMinimalSizeOfAnArraySpaceKeepsTheReserves)
{
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(s);
    s->deviceType = SPACE_DEVICE_ARRAY;
    s->spaceType = SPACE_TYPE_VOLUME;
    // md101 is the one that adds no system partitions, and md3 has no component size. md4 has the
    // smallest component but not the smallest total.
    const struct {
        const char *path;
        uint64_t componentSize;
    } arrays[] = {{"/dev/md2", 100 * kMiB}, {"/dev/md3", 0}, {"/dev/md101", 40 * kMiB}, {"/dev/md4", 30 * kMiB}};
    for (const auto &a : arrays) {
        RAID_INFO *r = VEXARaidInfoAlloc();
        std::snprintf(r->path, sizeof(r->path), "%s", a.path);
        r->componentSize = a.componentSize;
        VEXARaidListPush(&s->pRaidList, r);
    }
    struct Case {
        const char *array;
        int layout;
        uint64_t size;
    };
    // Arrays of partitioned disks add the system partitions of the layout;
    // an array without a component size is left out.
    const Case cases[] = {
        {.array = nullptr, .layout = 2, .size = 40 * kMiB + 65536},
        {.array = "/dev/md4", .layout = 2, .size = 30 * kMiB + 65536 + 6281415ULL * 512},
        {.array = "/dev/md2", .layout = 1, .size = 100 * kMiB + 65536 + 2634660ULL * 512},
        {.array = "/dev/md101", .layout = 2, .size = 40 * kMiB + 65536},
        {.array = "/dev/md3", .layout = 2, .size = 0},
    };
    for (const Case &c : cases) {
        const SPACE_MIN_SIZE_REQUEST request{c.array, s, c.layout};
        // Starts at 1 so that an expected 0 has to be written by the call.
        uint64_t size = 1;
        EXPECT_EQ(0, VEXASpaceMinimalDiskSizeGet(&request, &size));
        EXPECT_EQ(c.size, size) << (c.array ? c.array : "all");
    }
    // A space directly on a disk has no array to measure: the result is 0 although the arrays are
    // still attached to it.
    s->deviceType = SPACE_DEVICE_DISK;
    const SPACE_MIN_SIZE_REQUEST bare{nullptr, s, 2};
    uint64_t size = 1;
    EXPECT_EQ(0, VEXASpaceMinimalDiskSizeGet(&bare, &size));
    EXPECT_EQ(0u, size);
}

// One request is changed step by step, so that each refusal has a single cause. A refusal returns
// 0, and the error code or the log says why.
TEST_F(TaskTest, ExpansionChecksDisksAndTheSpace)
{
    WriteVolumeOnMd2();
    const LoopDisk sdc("/dev/sdc", 8 * kMiB);
    const LoopDisk sdd("/dev/sdd", 8 * kMiB);
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(s);
    s->deviceType = SPACE_DEVICE_HIGH_ARRAYS;
    s->spaceType = SPACE_TYPE_VOLUME;
    RAID_INFO *r = AddArray(s, "/dev/md101", RAID_LEVEL_RAID5, RAID_STATUS_NORMAL, 3);
    // 4 MiB fits on the free disks of 8 MiB.
    r->componentSize = 4 * kMiB;

    vlibc::OwnedList free = Disks({"/dev/sdc", "/dev/sdd"});
    // The request only points to the space and the disk list, so both owners must stay in scope
    // while it is used.
    SPACE_TASK_REQUEST request{s, free.get(), nullptr, nullptr, nullptr};
    EXPECT_EQ(1, VEXASpaceExpandCheck(SPACE_TASK_EXPAND, &request));
    EXPECT_EQ(1, VEXASpaceActionCheck(SPACE_TASK_EXPAND, &request));

    // The space cannot take a mirror.
    EXPECT_EQ(0, VEXASpaceExpandCheck(SPACE_TASK_ADD_MIRROR, &request));
    EXPECT_EQ(VLIBC_ERR_NOT_SUPPORTED, VLIBCErrorCodeGet());

    // sdb belongs to the volume on md2 and sdc is free, which gives the 1 in the log line.
    vlibc::OwnedList used = Disks({"/dev/sdc", "/dev/sdb"});
    request.pDisks = used.get();
    EXPECT_EQ(0, VEXASpaceExpandCheck(SPACE_TASK_EXPAND, &request));
    EXPECT_EQ(VEXA_ERR_TASK_DISK_IN_USE, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("stop expanding space, because 1 of disk is in used."));

    // Now a component of 16 MiB is larger than the 8 MiB disks. The free disks are put back first,
    // so that the size is what stops the expansion.
    r->componentSize = 16 * kMiB;
    request.pDisks = free.get();
    EXPECT_EQ(0, VEXASpaceExpandCheck(SPACE_TASK_EXPAND, &request));
    EXPECT_TRUE(app.Logged("disk size is not enough."));

    // An empty list is treated as a bad request, not as an expansion with nothing to do.
    vlibc::OwnedList none = Disks({});
    request.pDisks = none.get();
    EXPECT_EQ(0, VEXASpaceExpandCheck(SPACE_TASK_EXPAND, &request));
    EXPECT_TRUE(app.Logged("bad parameters"));
}

TEST_F(TaskTest, ADiskAsLargeAsAMemberPassesBelowTheMinimum)
{
    // A multi-array space on sdb and sdc whose last data partition ends at
    // 20 MiB: a new disk of 16 MiB passes only where a member is that large.
    const LoopDisk sdb("/dev/sdb", 16 * kMiB);
    const LoopDisk sdc("/dev/sdc", 32 * kMiB);
    const LoopDisk sdd("/dev/sdd", 16 * kMiB);
    // Only a query for partition 5 gets an answer. It ends at sector 40959, so the disk must reach
    // 40960 * 512 bytes = 20 MiB.
    Appliance::InstallScript("/sbin/sfdisk", R"(case "$*" in
*"-N5"*) echo "/dev/sdb5 36864 40959 4096 fd";;
esac
)");
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(s);
    s->deviceType = SPACE_DEVICE_MULTI_ARRAY;
    s->spaceType = SPACE_TYPE_POOL;
    AddArray(s, "/dev/md2", RAID_LEVEL_RAID1, RAID_STATUS_NORMAL, 2, {"/dev/sdb5", "/dev/sdc5"});
    // Space and disk are the same in both calls and only the action differs. For the expansion, 16
    // MiB falls short of 20 MiB; for the repair it is enough that sdd is as large as sdb, even
    // though sdc has 32 MiB.
    EXPECT_EQ(0, VEXASpaceDiskIsSizeEnoughForAction(SPACE_TASK_EXPAND, s, Disks({"/dev/sdd"}).get()));
    EXPECT_EQ(1, VEXASpaceDiskIsSizeEnoughForAction(SPACE_TASK_REPAIR, s, Disks({"/dev/sdd"}).get()));
}

// A repair names the array each set of disks is for. An existing array must belong to the space,
// and a new one must get enough disks for its level.
TEST_F(TaskTest, RepairEntriesAreCheckedAgainstTheirArrays)
{
    const LoopDisk sdc("/dev/sdc", 8 * kMiB);
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(s);
    s->deviceType = SPACE_DEVICE_PARTITION3_VG;
    s->statusFlags = SPACE_STATUS_DEGRADED;
    // Three raid disks with two members, so the single disk sdc fills the open place.
    AddArray(s, "/dev/md2", RAID_LEVEL_RAID5, RAID_STATUS_DEGRADED, 3, {"/dev/sda3", "/dev/sdb3"});

    struct Case {
        const char *name;
        // The first field is 0 for an existing array, given by its path, and 1 for a new array,
        // which has no path yet.
        SPACE_ARRAY_SELECTOR array;
        int result;
        const char *logged = nullptr;
    };
    const Case cases[] = {
        {.name = "the degraded array", .array = {0, "/dev/md2"}, .result = 1},
        {.name = "an array of another space",
         .array = {0, "/dev/md9"},
         .result = 0,
         .logged = "RAID [/dev/md9] can NOT be [4]"},
        // A new RAID 5 needs three disks.
        {.name = "a new array",
         .array = {1, nullptr},
         .result = 0,
         .logged = "disk count does not meet specification."},
    };
    vlibc::OwnedList disks = Disks({"/dev/sdc"});
    for (const Case &c : cases) {
        app.ClearLog();
        // The disks travel in the entry, and the request's own disk list stays null. The entry
        // points into the case and the list, which both outlive the call.
        SPACE_REPAIR_ENTRY entry{disks.get(), &c.array, nullptr};
        const SPACE_TASK_REQUEST request{s, nullptr, nullptr, &entry, nullptr};
        EXPECT_EQ(c.result, VEXASpaceActionCheck(SPACE_TASK_REPAIR, &request)) << c.name;
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged)) << c.name;
        }
    }
}

// Without a callback a notification does nothing. With one, plain progress arrives without a
// single disk to name, and a disk notification arrives with value 0 and a list of that one disk.
TEST_F(TaskTest, ProgressReachesTheCallback)
{
    // Static so that the lambda can reach it without a capture; a lambda with captures would not
    // convert to the plain function pointer of the request. Being static it also outlives the test
    // body, hence the clear.
    static std::vector<std::string> seen;
    seen.clear();
    SPACE_TASK_REQUEST request{};
    VEXASpaceTaskProgressNotify(&request, 4, 1); // no callback: nothing
    request.pfnProgress = [](const SPACE_TASK_NOTIFY *n) {
        // Formats a notification as code, value and disk, with "-" unless the list holds exactly
        // one disk, so the second call below gives "12:0:/dev/sdc". The text is copied, so nothing
        // depends on the list after the callback returns.
        seen.push_back(std::to_string(n->code) + ":" + std::to_string(n->value) + ":" +
                       (n->pDisks && n->pDisks->count == 1 ? VLIBCSzListGet(n->pDisks, 0) : "-"));
    };
    VEXASpaceTaskProgressNotify(&request, 4, 7);
    VEXASpaceTaskDiskNotify(&request, 12, "/dev/sdc");
    EXPECT_EQ((std::vector<std::string>{"4:7:-", "12:0:/dev/sdc"}), seen);
}

} // namespace
