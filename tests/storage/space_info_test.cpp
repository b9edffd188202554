// The live list of storage spaces: the space map made live from the arrays
// the kernel runs, the spaces under construction, the filter, and the
// records the spaces of one pool share.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "closedlib_fixture.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using storage_test::ArrayVolumeXml;
using storage_test::MdArray;
using storage_test::PoolXml;
using storage_test::PoolXmlSpec;
using storage_test::SpaceMapOf;
using storage_test::WriteArray;
using vexasim::Appliance;
using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;

// Each test that needs a map writes it here before it enumerates.
constexpr const char *kMap = "/tmp/space/space_mapping.xml";

void RemoveAll(const std::string &path)
{
    // With an error code the call reports a failure here instead of throwing, and the tests go on
    // regardless.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// A running array of RAID 5 over the given partitions, all in sync.
MdArray Array(int number, std::vector<std::string> members, int kernelLevel = 5)
{
    // An empty member list gives an array of 0 disks; a caller that adds members afterwards must
    // set raidDisks and activeDisks itself.
    MdArray a;
    a.number = number;
    a.kernelLevel = kernelLevel;
    a.raidDisks = a.activeDisks = static_cast<int>(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        a.members.push_back({.name = members[i], .state = "in_sync", .slot = std::to_string(i)});
    }
    return a;
}

// A filter with every field defaulted to empty, for tables of cases.
struct Filter {
    // Build state and type mask are pointers, so that null can mean "not filtered" and 0 stays a
    // value to ask for.
    const char *szReference = nullptr;
    const char *szPath = nullptr;
    const char *szMemberDisk = nullptr;
    const char *szVgPath = nullptr;
    const char *szVgUuid = nullptr;
    const char *szArrayPath = nullptr;
    const char *szDevicePath = nullptr;
    const int *pBuildState = nullptr;
    const int *pSpaceTypeMask = nullptr;

    // The values are given by position, so their order must be that of SPACE_FILTER's fields: two
    // strings swapped here would still compile and select by the wrong field. Only pointers are
    // copied, so what they point to must outlive the enumeration.
    SPACE_FILTER Get() const
    {
        return {szReference, szPath,       szMemberDisk, szVgPath,      szVgUuid,
                szArrayPath, szDevicePath, pBuildState,  pSpaceTypeMask};
    }
};

class SpaceInfoTest : public storage_test::PortTest {
protected:
    // Both directories exist before a test body runs, so tests can write maps and LV nodes
    // straight away. A test about a missing directory removes it itself.
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/dev/mapper");
    }

    // An LV's device-mapper node, a plain file of the LV's size.
    static void WriteLvNode(const std::string &name, off_t size)
    {
        const std::string path = "/dev/mapper/" + name;
        // truncate() does not create a file, so an empty one is written first and then stretched
        // to the size, without data blocks.
        Appliance::WriteFile(path, "");
        ASSERT_EQ(0, truncate(path.c_str(), size));
    }

    // Runs the enumeration and hands the list to an owner, which frees it when the test ends or an
    // assertion leaves it early. A failure gives a negative count, so a caller that must tell it
    // from an empty result passes pCount.
    static SpaceList Enum(const SPACE_FILTER *pFilter, int *pCount = nullptr)
    {
        // Must start as null, since the enumeration refuses a pointer that already holds a list.
        SPACE_INFO *pList = nullptr;
        const int count = VEXASpaceInfoEnum(pFilter, &pList);
        if (pCount) {
            *pCount = count;
        }
        return SpaceList(pList);
    }

    // Writes each space as "path(reference) ", so one string checks which spaces are listed and in
    // what order. The blank after the last one is part of the expected texts. A space without a
    // reference shows as "()", and a null list gives "".
    static std::string Paths(const SPACE_INFO *pList)
    {
        std::string text;
        for (; pList; pList = pList->pNext) {
            text += std::string(pList->path) + "(" + pList->reference + ") ";
        }
        return text;
    }
};

// Gives four spaces when its array runs: two volumes, a LUN and the pool itself. The LV names
// become the last part of their paths, as in /dev/vg1/iscsi_0.
const PoolXmlSpec kPool = {
    .vg = 1,
    .arrays = {"/dev/md2"},
    .volumes = {{.reference = "/volume1", .name = "volume_1"}, {.reference = "/volume2", .name = "volume_2"}},
    .luns = {{.reference = "LUN-A", .name = "iscsi_0"}},
};

// A missing map is no error: the enumeration and the single lookup both answer 0 and leave the
// pointer null. The count starts at -1 so that the 0 is seen to come from the call.
TEST_F(SpaceInfoTest, NoMapAndNoBuildingFilesIsAnEmptyList)
{
    RemoveAll("/tmp/space");
    int count = -1;
    const SpaceList list = Enum(nullptr, &count);
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, list.get());
    SPACE_INFO *pSpace = nullptr;
    EXPECT_EQ(0, VEXASpaceInfoGet("/dev/md2", &pSpace));
    EXPECT_EQ(nullptr, pSpace);
}

// Spaces of one pool point at the same VG record and the same array list, and useCount tells how
// many spaces of that list hold them. Two separate enumerations are alive at once here, and each
// has copies and counts of its own: 2 in the list of volumes, 4 in the unfiltered one.
TEST_F(SpaceInfoTest, PoolVolumesShareOneVgCopyAndOneArrayList)
{
    Appliance::WriteFile(kMap, SpaceMapOf(PoolXml(kPool)));
    WriteArray(Array(2, {"sda3", "sdb3", "sdc3"}));
    // The three LVs differ in size, 1, 2 and 3 MiB, so a size taken from the wrong node would
    // show.
    WriteLvNode("vg1-volume_1", 1 << 20);
    WriteLvNode("vg1-volume_2", 2 << 20);
    WriteLvNode("vg1-iscsi_0", 3 << 20);

    int count = 0;
    // Despite its name this is the unfiltered list, checked at the end of the test.
    const SpaceList volumes = Enum(nullptr, &count);
    SPACE_INFO *pList = nullptr;
    ASSERT_EQ(2, VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME, &pList));
    const SpaceList owner(pList);
    // Guards the dereference of the second space just below.
    ASSERT_NE(nullptr, pList->pNext);
    const SPACE_INFO &v1 = *pList;
    const SPACE_INFO &v2 = *pList->pNext;
    EXPECT_EQ("/dev/vg1/volume_1(/volume1) /dev/vg1/volume_2(/volume2) ", Paths(pList));
    EXPECT_EQ(v1.pVgInfo, v2.pVgInfo);
    EXPECT_EQ(v1.pRaidList, v2.pRaidList);
    EXPECT_EQ(2, v1.pVgInfo->useCount);
    EXPECT_EQ(2, v1.pRaidList->useCount);
    EXPECT_EQ(uint64_t{1} << 20, v1.size);
    EXPECT_EQ(uint64_t{2} << 20, v2.size);
    EXPECT_STREQ("/dev/vg1", v1.devicePath);
    EXPECT_EQ(SPACE_TYPE_VOLUME, v1.spaceType);
    EXPECT_EQ(SPACE_BUILD_READY, v1.buildState);
    // -1 stands for no task; 0 is not used for it.
    EXPECT_EQ(-1, v1.task);
    EXPECT_EQ(SPACE_CONTAINER_INTERNAL, v1.containerType);
    EXPECT_EQ(0, VEXASpaceIsCrashed(&v1));

    // Unfiltered: the LVs in the VG's order, then the pool, whose reference
    // is its path; all four hold the one copy.
    ASSERT_EQ(4, count);
    EXPECT_EQ("/dev/vg1/volume_1(/volume1) /dev/vg1/volume_2(/volume2) /dev/vg1/iscsi_0(LUN-A) /dev/vg1(/dev/vg1) ",
              Paths(volumes.get()));
    const SPACE_INFO *pPool = volumes->pNext->pNext->pNext;
    EXPECT_EQ(SPACE_TYPE_POOL, pPool->spaceType);
    EXPECT_EQ(4, pPool->pVgInfo->useCount);
    // The pool's size is the total_size of the map, 4 GiB by default in PoolXmlSpec, and not the 6
    // MiB its LVs add up to.
    EXPECT_EQ(uint64_t{4} << 30, pPool->size);
    EXPECT_EQ(SPACE_TYPE_LUN, volumes->pNext->pNext->spaceType);
}

// The stopped array drops the pool together with its volumes and LUN, while the volume on md4
// stays listed and the call succeeds. The absent LV nodes are not the reason: the filter test
// below writes none either and still gets its pool.
TEST_F(SpaceInfoTest, APoolWhoseArraysTheKernelDoesNotRunIsLeftOut)
{
    Appliance::WriteFile(kMap, SpaceMapOf(PoolXml(kPool) + ArrayVolumeXml("/dev/md4", "/volume4")));
    MdArray stopped = Array(2, {"sda3", "sdb3"});
    stopped.running = false;
    WriteArray(stopped);
    WriteArray(Array(4, {"sda4", "sdb4"}, 1));
    int count = 0;
    const SpaceList list = Enum(nullptr, &count);
    EXPECT_EQ(1, count);
    EXPECT_EQ("/dev/md4(/volume4) ", Paths(list.get()));
}

TEST_F(SpaceInfoTest, DeviceTypeAndRedundancyFollowTheArrays)
{
    // The arrays' numbers and their members' partitions decide the device type. md101 alone gives
    // the high type, md2 with md101 the mixed one. Partition 5 under a VG gives the multi-array
    // type even with one array. Partition 3 gives its VG type only with two arrays, since a VG
    // over a single one counts as a plain array.
    struct Case {
        const char *name;
        std::string map;
        std::vector<MdArray> arrays;
        int deviceType;
        int redundancy;
    } cases[] = {
        {.name = "one array",
         .map = ArrayVolumeXml("/dev/md2", "/volume1"),
         .arrays = {Array(2, {"sda3", "sdb3"})},
         .deviceType = SPACE_DEVICE_ARRAY,
         .redundancy = 0},
        {.name = "whole-disk arrays only",
         .map = ArrayVolumeXml("/dev/md101", "/volumeX1"),
         .arrays = {Array(101, {"sda", "sdb"})},
         .deviceType = SPACE_DEVICE_HIGH_ARRAYS,
         .redundancy = 0},
        {.name = "arrays below and from 101",
         .map = PoolXml({.vg = 1, .arrays = {"/dev/md2", "/dev/md101"}}),
         .arrays = {Array(2, {"sda3", "sdb3"}), Array(101, {"sdc", "sdd"})},
         .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
         .redundancy = 0},
        {.name = "a VG over logical partitions, RAID 6",
         .map = PoolXml({.vg = 1, .arrays = {"/dev/md2"}}),
         .arrays = {Array(2, {"sda5", "sdb5", "sdc5", "sdd5"}, 6)},
         .deviceType = SPACE_DEVICE_MULTI_ARRAY,
         .redundancy = 2},
        {.name = "a VG over several arrays on partition 3",
         .map = PoolXml({.vg = 1, .arrays = {"/dev/md2", "/dev/md3"}}),
         .arrays = {Array(2, {"sda3", "sdb3"}), Array(3, {"sdc3", "sdd3"})},
         .deviceType = SPACE_DEVICE_PARTITION3_VG,
         .redundancy = 0},
        {.name = "a VG over one array on partition 3",
         .map = PoolXml({.vg = 1, .arrays = {"/dev/md2"}}),
         .arrays = {Array(2, {"sda3", "sdb3"})},
         .deviceType = SPACE_DEVICE_ARRAY,
         .redundancy = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases reuse array numbers, so the arrays of the case before must go: the RAID 6 case
        // has four members in md2, and those after it only two.
        RemoveAll("/sys/kernel/md_model");
        RemoveAll("/sys/block");
        for (const MdArray &a : c.arrays) {
            WriteArray(a);
        }
        Appliance::WriteFile(kMap, SpaceMapOf(c.map));
        int count = 0;
        const SpaceList list = Enum(nullptr, &count);
        // The pools of this table have no volumes or LUNs, so each map gives one space. The
        // assertion also keeps the lines below from reading a null list.
        ASSERT_EQ(1, count);
        EXPECT_EQ(c.deviceType, list->deviceType);
        EXPECT_EQ(c.redundancy, list->redundancy);
    }
}

// Follows what the kernel reports about one array into the space's fields. Build state and health
// are separate: a crashed array that is not syncing stays in the ready state and only its flags
// tell, while a rebuilding one is both working and degraded.
TEST_F(SpaceInfoTest, SyncDegradedAndCrashedArraysSetStateTaskAndFlags)
{
    // The sync text holds an action number, then the done and total amounts: "1 300 1000" gives
    // 300 of 1000, and "0 0 0" means no task. A kernelStatus of 1 gives the degraded flag, 2 the
    // crashed one.
    struct Case {
        const char *name;
        int kernelLevel;
        std::string sync;
        int kernelStatus;
        std::vector<std::string> states;
        int buildState;
        int task;
        uint64_t done;
        uint64_t total;
        int flags;
        int crashed;
    } cases[] = {
        {.name = "in sync",
         .kernelLevel = 5,
         .sync = "0 0 0",
         .kernelStatus = 0,
         .states = {"in_sync", "in_sync", "in_sync"},
         .buildState = SPACE_BUILD_READY,
         .task = -1,
         .done = 0,
         .total = 0,
         .flags = 0,
         .crashed = 0},
        {.name = "RAID 5 rebuilding",
         .kernelLevel = 5,
         .sync = "1 300 1000",
         .kernelStatus = 1,
         .states = {"in_sync", "in_sync", "spare"},
         .buildState = SPACE_BUILD_WORKING,
         .task = 13,
         .done = 300,
         .total = 1000,
         .flags = SPACE_STATUS_DEGRADED,
         .crashed = 0},
        {.name = "RAID 1 resync",
         .kernelLevel = 1,
         .sync = "1 5 50",
         .kernelStatus = 0,
         .states = {"in_sync", "in_sync"},
         .buildState = SPACE_BUILD_WORKING,
         .task = 12,
         .done = 5,
         .total = 50,
         .flags = 0,
         .crashed = 0},
        {.name = "crashed",
         .kernelLevel = 5,
         .sync = "0 0 0",
         .kernelStatus = 2,
         .states = {"in_sync", "faulty", "faulty"},
         .buildState = SPACE_BUILD_READY,
         .task = -1,
         .done = 0,
         .total = 0,
         .flags = SPACE_STATUS_CRASHED,
         .crashed = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveAll("/sys/block");
        // Created without members, because their states differ by case; the loop adds them and the
        // disk count is set after it.
        MdArray a = Array(2, {}, c.kernelLevel);
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            // Index 0 gives "sda3", index 1 "sdb3", and so on.
            a.members.push_back({.name = "sd" + std::string(1, static_cast<char>('a' + i)) + "3",
                                 .state = c.states[i],
                                 .slot = std::to_string(i)});
        }
        a.raidDisks = static_cast<int>(c.states.size());
        // The active count stays full even where members are faulty, so the expected flags do not
        // rest on a lowered count.
        a.activeDisks = a.raidDisks;
        a.sync = c.sync;
        a.kernelStatus = c.kernelStatus;
        WriteArray(a);
        Appliance::WriteFile(kMap, SpaceMapOf(ArrayVolumeXml("/dev/md2", "/volume1")));
        int count = 0;
        const SpaceList list = Enum(nullptr, &count);
        ASSERT_EQ(1, count);
        EXPECT_EQ(c.buildState, list->buildState);
        EXPECT_EQ(c.task, list->task);
        EXPECT_EQ(c.done, list->progressDone);
        EXPECT_EQ(c.total, list->progressTotal);
        EXPECT_EQ(c.flags, list->statusFlags);
        EXPECT_EQ(c.crashed, VEXASpaceIsCrashed(list.get()));
    }
    // A null space counts as crashed, so a caller that passes on a failed lookup is not told that
    // the space works.
    EXPECT_EQ(1, VEXASpaceIsCrashed(nullptr));
}

// The fields set in a filter must all match. The last case shows it: /dev/md4 is listed and so are
// spaces of /dev/vg1, but no space is both.
TEST_F(SpaceInfoTest, FilterFieldsSelectSpaces)
{
    Appliance::WriteFile(kMap, SpaceMapOf(PoolXml(kPool) + ArrayVolumeXml("/dev/md4", "/volume4")));
    WriteArray(Array(2, {"sda3", "sdb3"}));
    WriteArray(Array(4, {"sdc3", "sdd3"}, 1));
    // The filter holds the addresses of these values, so they are variables that live as long as
    // the table.
    const int ready = SPACE_BUILD_READY;
    const int building = SPACE_BUILD_BUILDING;
    const int poolMask = SPACE_TYPE_POOL;
    // Some fields match less than the listing suggests. The pool is printed with its own path as
    // reference, yet a search for that reference finds nothing. A volume directly on md4 is
    // likewise not found by device path /dev/md4, since that is its own path.
    struct Case {
        const char *name;
        Filter filter;
        std::string paths;
    } cases[] = {
        {.name = "reference of a volume",
         .filter = {.szReference = "/volume2"},
         .paths = "/dev/vg1/volume_2(/volume2) "},
        {.name = "a pool has no reference", .filter = {.szReference = "/dev/vg1"}, .paths = ""},
        {.name = "member disk", .filter = {.szMemberDisk = "/dev/sdc3"}, .paths = "/dev/md4(/volume4) "},
        {.name = "array path and type",
         .filter = {.szArrayPath = "/dev/md2", .pSpaceTypeMask = &poolMask},
         .paths = "/dev/vg1(/dev/vg1) "},
        {.name = "device path: only spaces that sit on another device",
         .filter = {.szDevicePath = "/dev/vg1"},
         .paths = "/dev/vg1/volume_1(/volume1) /dev/vg1/volume_2(/volume2) /dev/vg1/iscsi_0(LUN-A) "},
        {.name = "device path equal to the space's own path", .filter = {.szDevicePath = "/dev/md4"}, .paths = ""},
        {.name = "VG UUID and build state",
         .filter = {.szVgUuid = "vg-uuid-1", .pBuildState = &ready},
         .paths = "/dev/vg1/volume_1(/volume1) /dev/vg1/volume_2(/volume2) /dev/vg1/iscsi_0(LUN-A) "
                  "/dev/vg1(/dev/vg1) "},
        {.name = "build state of none", .filter = {.pBuildState = &building}, .paths = ""},
        {.name = "VG path of a space without one",
         .filter = {.szPath = "/dev/md4", .szVgPath = "/dev/vg1"},
         .paths = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SPACE_FILTER filter = c.filter.Get();
        const SpaceList list = Enum(&filter);
        EXPECT_EQ(c.paths, Paths(list.get()));
    }

    SPACE_INFO *pSpace = nullptr;
    // The lookup gives a list of exactly one record, which the caller owns.
    ASSERT_EQ(1, VEXASpaceInfoGet("/dev/vg1/volume_2", &pSpace));
    const SpaceList one(pSpace);
    EXPECT_STREQ("/volume2", pSpace->reference);
    EXPECT_EQ(nullptr, pSpace->pNext);
    // pSpace still points at the record that "one" owns. The lookup refuses a pointer that is not
    // null instead of overwriting it, so callers must reset it before they use it again.
    EXPECT_EQ(-1, VEXASpaceInfoGet("/dev/md4", &pSpace));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    // A list handed in must be empty.
    SPACE_INFO *pFull = pSpace;
    EXPECT_EQ(-1, VEXASpaceInfoEnum(nullptr, &pFull));
}

// The filter's path is that of a cache device, which no space in the map has. The status file
// leads from it to /dev/md3, so the second volume must be found and the first left out.
TEST_F(SpaceInfoTest, ALayerDevicePathSelectsTheSpaceUnderIt)
{
    Appliance::WriteFile(kMap,
                         SpaceMapOf(ArrayVolumeXml("/dev/md2", "/volume1") + ArrayVolumeXml("/dev/md3", "/volume2")));
    WriteArray(Array(2, {"sda3", "sdb3"}, 1));
    WriteArray(Array(3, {"sdc3", "sdd3"}, 1));
    // Ties the cache device to the array below it and to the volume on top.
    Appliance::WriteFile("/tmp/vspace_layer.status",
                         "u1=\"SPACE:/dev/md3,FCACHE:/dev/mapper/cachedev1,REFERENCE:/volume2\"\n");
    SPACE_FILTER filter{};
    filter.szPath = "/dev/mapper/cachedev1";
    const SpaceList list = Enum(&filter);
    EXPECT_EQ("/dev/md3(/volume2) ", Paths(list.get()));
    // The space keeps its own path and reports the cache device in a field of its own.
    EXPECT_STREQ("/dev/mapper/cachedev1", list->topLayerDevice);
    // The translation to /dev/md3 must not show in the caller's filter, which may be used again.
    EXPECT_STREQ("/dev/mapper/cachedev1", filter.szPath);
}

// Covers the three fates of a building file: its space is in the map and takes over the file's
// state, its space is unknown and is appended after the mapped ones, or its builder is gone and
// the file is dropped.
TEST_F(SpaceInfoTest, BuildingFilesJoinTheirSpacesOrAreListedAfterTheMap)
{
    Appliance::WriteFile(kMap, SpaceMapOf(ArrayVolumeXml("/dev/md2", "/volume1")));
    WriteArray(Array(2, {"sda3", "sdb3"}, 1));
    // The test's own pid belongs to a process that surely runs. 999999999 lies above the highest
    // pid Linux gives out, so that builder cannot exist.
    const std::string pid = std::to_string(getpid());
    // A pool being created, not in the map yet: listed from its file with
    // the array it will have.
    Appliance::WriteFile("/tmp/space/space_building_" + pid + "_1",
                         "pid=" + pid +
                             "\npath=/dev/vg2\nspace_type=4\ndevice_type=2\nstep=9\nbuild_task=15\n"
                             "disks=/dev/sdc3,/dev/sdd3,/dev/sde3\nraid_level=4\nis_add_spare=1\n");
    // The mapped volume, being expanded.
    Appliance::WriteFile(
        "/tmp/space/space_building_" + pid + "_2",
        "pid=" + pid +
            "\npath=/volume1\nspace_type=1\ndevice_type=2\nstep=8\nbuild_task=5\nbuilding_devices=/dev/md2\n");
    // A builder that is gone.
    Appliance::WriteFile("/tmp/space/space_building_999999999_3",
                         "pid=999999999\npath=/dev/vg3\nspace_type=4\nbuild_task=15\n");
    int count = 0;
    const SpaceList list = Enum(nullptr, &count);
    ASSERT_EQ(2, count);
    // The second file names /volume1, which is the reference of the mapped space and not its path
    // /dev/md2, and still joins it. The new pool has no reference yet.
    EXPECT_EQ("/dev/md2(/volume1) /dev/vg2() ", Paths(list.get()));
    const SPACE_INFO &volume = *list.get();
    // The file wins over the array: without it this volume, on an array in sync, would be ready.
    EXPECT_EQ(SPACE_BUILD_BUILDING, volume.buildState);
    EXPECT_EQ(5, volume.task);
    EXPECT_EQ(1u, volume.progressDone);
    // Work on a space that already exists leaves its flags alone; only the new pool below is
    // marked as being created.
    EXPECT_EQ(0, volume.statusFlags);
    const SPACE_INFO &pool = *list->pNext;
    EXPECT_EQ(SPACE_BUILD_BUILDING, pool.buildState);
    EXPECT_EQ(SPACE_STATUS_CREATING, pool.statusFlags);
    // A space still being created counts as crashed, although the creating flag is the only one
    // set.
    EXPECT_EQ(1, VEXASpaceIsCrashed(&pool));
    EXPECT_EQ(getpid(), pool.builderPid);
    // Enumerating has a side effect: it deletes the building file whose builder is gone.
    EXPECT_FALSE(Appliance::Exists("/tmp/space/space_building_999999999_3"));
    // Build task 15 is no creation of one array: the file's disks stay its own.
    EXPECT_EQ(nullptr, pool.pRaidList);
}

// There is no map here, so the array can only come from the file. The spare is taken from the end
// of the disk list: three disks with is_add_spare=1 make an array of 2 disks, sdc3 and sdd3, and
// leave sde3 as the spare.
TEST_F(SpaceInfoTest, ANewSpaceOfBuildTaskOneGetsItsArrayFromTheFile)
{
    const std::string pid = std::to_string(getpid());
    Appliance::WriteFile("/tmp/space/space_building_" + pid + "_1",
                         "pid=" + pid +
                             "\npath=/dev/md5\nspace_type=16\ndevice_type=2\nstep=3\nbuild_task=1\n"
                             "disks=/dev/sdc3,/dev/sdd3,/dev/sde3\nraid_level=4\nis_add_spare=1\n");
    int count = 0;
    const SpaceList list = Enum(nullptr, &count);
    ASSERT_EQ(1, count);
    ASSERT_NE(nullptr, list->pRaidList);
    const RAID_INFO *pRaid = list->pRaidList->pInfo;
    // The file's raid_level has its own numbering, in which 4 stands for RAID 5.
    EXPECT_EQ(RAID_LEVEL_RAID5, pRaid->level);
    EXPECT_EQ(2, pRaid->raidDisks);
    std::string members;
    for (const RAID_DISK *pDisk = pRaid->pDisks; pDisk; pDisk = pDisk->pNext) {
        members += std::string(pDisk->path) + ":" + std::to_string(pDisk->status) + " ";
    }
    // Status 1 marks the two array disks, 16 the spare.
    EXPECT_EQ("/dev/sdc3:1 /dev/sdd3:1 /dev/sde3:16 ", members);
    EXPECT_STREQ("/dev/md5", list->path);
    // A space that sits directly on its array has the same path in both fields.
    EXPECT_STREQ("/dev/md5", list->devicePath);
}

// The file names the volume by its mount path, so its device path has to come from pool_path. With
// RAID groups supported the pool's path also serves as the space's path; without them that field
// stays empty, while devicePath is set in both cases.
TEST_F(SpaceInfoTest, ABuildingVolumeSitsOnItsPoolWhereRaidGroupsAreSupported)
{
    const std::string pid = std::to_string(getpid());
    Appliance::WriteFile("/tmp/space/space_building_" + pid + "_1",
                         "pid=" + pid +
                             "\npath=/volume5\nspace_type=1\ndevice_type=2\nstep=0\nbuild_task=2\n"
                             "pool_path=/dev/vg1\n");
    struct Case {
        const char *defaults;
        const char *path;
    } cases[] = {
        {.defaults = "supportraidgroup=\"yes\"\n", .path = "/dev/vg1"},
        {.defaults = "supportraidgroup=\"no\"\n", .path = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defaults);
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        // The switch is read once a process, so each case asks it in a child;
        // the test process itself must not have asked it before (ctest runs
        // every test in a process of its own).
        EXPECT_EQ(0, storage_test::InChild([&] {
                      int count = 0;
                      const SpaceList list = Enum(nullptr, &count);
                      // The child answers with a number, as a failed expectation inside it would
                      // not reach the parent's results. 1 is a wrong count, 2 a wrong reference or
                      // device path, 3 a wrong path or build state.
                      if (count != 1) {
                          return 1;
                      }
                      if (std::strcmp(list->reference, "/volume5") != 0 ||
                          std::strcmp(list->devicePath, "/dev/vg1") != 0) {
                          return 2;
                      }
                      return std::strcmp(list->path, c.path) == 0 && list->buildState == SPACE_BUILD_BUILDING ? 0 : 3;
                  }));
    }
}

// The text is well-formed XML, but its root is not <spaces>. Unlike a missing map, which gives an
// empty list and 0, this is a failure, and the pointer stays null so there is nothing to free.
TEST_F(SpaceInfoTest, AnUnreadableMapFailsWithAnEmptyList)
{
    Appliance::WriteFile(kMap, "<?xml version=\"1.0\"?>\n<volumes></volumes>\n");
    SPACE_INFO *pList = nullptr;
    EXPECT_EQ(-1, VEXASpaceInfoEnum(nullptr, &pList));
    EXPECT_EQ(nullptr, pList);
    EXPECT_TRUE(app.Logged("Failed to enum spaces from mapping file"));
}

// Tells from a list of partitions whether a space lies inside the appliance, in one expansion
// unit, or across several places.
TEST_F(SpaceInfoTest, ContainerTypeOfDiskLists)
{
    // The two units share no disk: sdha and sdhb belong to one, sdga to the other.
    WriteUnit("host4", "/dev/sdha,/dev/sdhb,/dev/sdh");
    WriteUnit("host5", "/dev/sdga,/dev/sdg");
    // The counts are of disks, not of units, so two disks in two units give an eboxCount of 2, the
    // same as two disks in one; only the type tells them apart. A name that is neither internal
    // nor in a unit adds to no count, and when both counts end at 0 the call fails.
    struct Case {
        const char *name;
        std::vector<std::string> disks;
        int rc;
        SPACE_CONTAINER_INFO answer;
    } cases[] = {
        {.name = "internal",
         .disks = {"/dev/sda3", "/dev/sdb3"},
         .rc = 0,
         .answer = {.containerType = SPACE_CONTAINER_INTERNAL, .internalCount = 2, .eboxCount = 0}},
        {.name = "one unit",
         .disks = {"/dev/sdha3", "/dev/sdhb3"},
         .rc = 0,
         .answer = {.containerType = SPACE_CONTAINER_EBOX, .internalCount = 0, .eboxCount = 2}},
        {.name = "internal and a unit",
         .disks = {"/dev/sda3", "/dev/sdha3"},
         .rc = 0,
         .answer = {.containerType = SPACE_CONTAINER_CROSS_EBOX, .internalCount = 1, .eboxCount = 1}},
        {.name = "two units",
         .disks = {"/dev/sdha3", "/dev/sdga3"},
         .rc = 0,
         .answer = {.containerType = SPACE_CONTAINER_CROSS_EBOX, .internalCount = 0, .eboxCount = 2}},
        {.name = "none of either",
         .disks = {"/dev/sde1", "bogus"},
         .rc = -1,
         .answer = {.containerType = 0, .internalCount = 0, .eboxCount = 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vlibc::OwnedList list(VLIBCSzListAlloc(512));
        for (const std::string &d : c.disks) {
            VLIBCSzListPush(list.ptr(), d.c_str());
        }
        // Zeroed for each case, so the failing one can check that no count or type was left
        // behind.
        SPACE_CONTAINER_INFO answer{};
        EXPECT_EQ(c.rc, VEXASpaceDiskListContainerType(list.get(), &answer));
        EXPECT_EQ(c.answer.containerType, answer.containerType);
        EXPECT_EQ(c.answer.internalCount, answer.internalCount);
        EXPECT_EQ(c.answer.eboxCount, answer.eboxCount);
    }
}

// The list functions work on the records themselves, without copies, so this test tracks by
// pointer who owns what.
TEST_F(SpaceInfoTest, SplitSearchAndDeviceSize)
{
    SPACE_INFO *pList = nullptr;
    SPACE_INFO *pA = VEXASpaceInfoAlloc();
    SPACE_INFO *pB = VEXASpaceInfoAlloc();
    std::strcpy(pA->path, "/dev/md2");
    std::strcpy(pB->path, "/dev/md3");
    // Pushing appends, so the list is pA, then pB, and takes both over.
    VEXASpaceInfoPush(&pList, pA);
    VEXASpaceInfoPush(&pList, pB);
    SPACE_FILTER byPath{};
    byPath.szPath = "/dev/md3";
    SPACE_INFO *pFound = nullptr;
    EXPECT_EQ(1, VEXASpaceInfoSearch(pList, &byPath, &pFound));
    // The search returns the list's own record, which the caller must not free while it is in the
    // list.
    EXPECT_EQ(pB, pFound);
    // A null filter is an error here, whereas the enumeration takes it to mean every space.
    EXPECT_EQ(-1, VEXASpaceInfoSearch(pList, nullptr, &pFound));
    // Splitting unlinks the record and hands it back to the caller.
    EXPECT_EQ(pB, VEXASpaceSplitFromList(&pList, pB));
    EXPECT_EQ(nullptr, pB->pNext);
    EXPECT_EQ(pA, pList);
    EXPECT_EQ(nullptr, pA->pNext);
    EXPECT_EQ(0, VEXASpaceInfoSearch(pList, &byPath, &pFound));
    // A search without a match also clears the pointer, which still held pB.
    EXPECT_EQ(nullptr, pFound);
    // Splitting off a record that is no longer in the list gives null and changes nothing.
    EXPECT_EQ(nullptr, VEXASpaceSplitFromList(&pList, pB));
    // After the split these are two separate lists, so each is freed once.
    VEXASpaceInfoListFree(pList);
    VEXASpaceInfoListFree(pB);

    WriteArray(Array(2, {"sda3"}));
    uint64_t size = 0;
    ASSERT_EQ(0, VEXASpaceDeviceSizeGet("/dev/md2", &size));
    EXPECT_EQ(3ULL << 30, size);
    // A missing device and a null path both give -1; only the error code tells them apart.
    EXPECT_EQ(-1, VEXASpaceDeviceSizeGet("/dev/nothing", &size));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXASpaceDeviceSizeGet(nullptr, &size));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// ---- Free names -------------------------------------------------------------

std::string Names(const VLIBC_SZ_LIST *pList)
{
    // A blank follows each name, the last one too, and an empty list gives "".
    std::string text;
    for (int i = 0; i < pList->count; ++i) {
        text += std::string(VLIBCSzListGet(pList, i)) + " ";
    }
    return text;
}

// Each kind of name has sources of its own for what is taken, and the lowest free numbers are
// handed out, gaps first.
TEST_F(SpaceInfoTest, FreeNamesOfEachKindSkipWhatIsTaken)
{
    // Volumes 1 and 3; arrays 2 and 3 run; the pool is VG 3.
    Appliance::WriteFile(kMap, SpaceMapOf(PoolXml({.vg = 3,
                                                   .arrays = {"/dev/md2"},
                                                   .volumes = {{.reference = "/volume1", .name = "volume_1"}}}) +
                                          ArrayVolumeXml("/dev/md3", "/volume3")));
    WriteArray(Array(2, {"sda3", "sdb3"}));
    WriteArray(Array(3, {"sdc3", "sdd3"}, 1));
    // VG 1 is gone but its LVs are still mapped; VG 2's node exists.
    WriteLvNode("vg1-volume_1", 4096);
    // The directory alone takes the name; no map entry is needed.
    Appliance::MakeDirs("/dev/vg2");
    // Ids 1 and 3 are in use, which leaves 2 as a gap before 4.
    Appliance::WriteFile("/tmp/space/space_meta.status", "[a]\n\t reuse_space_id=\"reuse_1\"\n"
                                                         "[b]\n\t reuse_space_id=\"reuse_3\"\n");
    // Another builder claims md4; this process's own claim on md6 is its
    // own to use.
    Appliance::WriteFile("/tmp/space/space_building_1_1", "pid=1\npath=/dev/MD4\nspace_type=16\nbuild_task=7\n");
    // Pid 1 always runs, so the claim on md4 above cannot pass for one of a builder that is gone.
    // It is written as "MD4" and still takes md4, so letter case does not matter there.
    const std::string self = std::to_string(getpid());
    Appliance::WriteFile("/tmp/space/space_building_" + self + "_2",
                         "pid=" + self + "\npath=/dev/md6\nspace_type=16\nbuild_task=7\n");
    // The SSD-cache library has stored a cache under ssd_1.
    vexasim::closedlib::InstallFlashCacheLibrary();
    vexasim::closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigGet.ids", "ssd_1");
    // For arrays, 2 and 3 run and 4 is claimed, so three names are 5, 6 and 7, with 6 allowed as
    // this process's own claim. For VGs, 1, 2 and 3 are each taken for a different reason, so the
    // first free one is 4. The high VG names start at 1000.
    struct Case {
        int kind;
        int count;
        std::string names;
    } cases[] = {
        {.kind = SPACE_UNUSED_VOLUME_PATH, .count = 2, .names = "/volume2 /volume4 "},
        {.kind = SPACE_UNUSED_MD_PATH, .count = 3, .names = "/dev/md5 /dev/md6 /dev/md7 "},
        {.kind = SPACE_UNUSED_VG_PATH, .count = 2, .names = "/dev/vg4 /dev/vg5 "},
        {.kind = SPACE_UNUSED_HIGH_VG_PATH, .count = 1, .names = "/dev/vg1000 "},
        {.kind = SPACE_UNUSED_REUSE_ID, .count = 2, .names = "reuse_2 reuse_4 "},
        {.kind = SPACE_UNUSED_SSD_CACHE_ID, .count = 2, .names = "ssd_2 ssd_3 "},
        {.kind = SPACE_UNUSED_VOLUME_PATH, .count = 0, .names = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // Names are appended to what the list holds, so each case gets a new list.
        vlibc::OwnedList list(VLIBCSzListAlloc(256));
        ASSERT_EQ(0, VEXASpacePathUnusedGet(c.kind, c.count, list.ptr()));
        EXPECT_EQ(c.names, Names(list.get()));
    }
    // Asking for 0 names is logged as a bad parameter, yet the call returns 0 with an empty list.
    EXPECT_TRUE(app.Logged("Bad parameters, pathCount: 0"));

    vlibc::OwnedList list(VLIBCSzListAlloc(256));
    VLIBCSzListPush(list.ptr(), "kept");
    // An unknown kind does fail, and it leaves the list's content alone, as the "kept" entry shows
    // further down.
    EXPECT_EQ(-1, VEXASpacePathUnusedGet(7, 1, list.ptr()));
    EXPECT_TRUE(app.Logged("Bad parameters: type=7"));
    EXPECT_EQ(0, VEXASpaceVgPathUnusedGet(1, 1, list.ptr()));
    EXPECT_EQ("kept /dev/vg4 ", Names(list.get()));
    // Without a list to fill the call fails, even for a known kind.
    EXPECT_EQ(-1, VEXASpacePathUnusedGet(SPACE_UNUSED_MD_PATH, 1, nullptr));
}

TEST_F(SpaceInfoTest, FreeSsdCacheIdsSkipTheStoredCaches)
{
    vexasim::closedlib::InstallFlashCacheLibrary();
    struct Case {
        const char *name;
        const char *stored; // the ids of the caches the library has stored
        int count;
        std::string names;
    };
    // Only an exact name takes an id: "ssd_01", "SSD_1" and "ssd_1x" all leave ssd_1 free. With 1
    // and 3 stored, three ids are 2, 4 and 5. The order in which the caches are stored has no
    // influence.
    const Case cases[] = {
        {.name = "none stored", .stored = "", .count = 2, .names = "ssd_1 ssd_2 "},
        {.name = "gaps are used", .stored = "ssd_1,ssd_3", .count = 3, .names = "ssd_2 ssd_4 ssd_5 "},
        {.name = "stored out of order", .stored = "ssd_3,ssd_2,ssd_1", .count = 1, .names = "ssd_4 "},
        {.name = "other names hold no id", .stored = "ssd_01,SSD_1,ssd_1x", .count = 1, .names = "ssd_1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vexasim::closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigGet.ids", c.stored);
        vlibc::OwnedList list(VLIBCSzListAlloc(256));
        ASSERT_EQ(0, VEXASpacePathUnusedGet(SPACE_UNUSED_SSD_CACHE_ID, c.count, list.ptr()));
        EXPECT_EQ(c.names, Names(list.get()));
    }
    // The list is read once for the call and let go with the library.
    vexasim::closedlib::ClearCalls();
    vlibc::OwnedList once(VLIBCSzListAlloc(256));
    // Four ids are asked for, so a lookup for each candidate would show as more than one call.
    ASSERT_EQ(0, VEXASpacePathUnusedGet(SPACE_UNUSED_SSD_CACHE_ID, 4, once.ptr()));
    EXPECT_EQ((std::vector<std::string>{"VEXAFlashCacheConfigGet", "VEXAFlashCacheConfigFree"}),
              vexasim::closedlib::FlashCacheCallNames());

    // Without the layer's configuration no id is known to be free.
    vexasim::closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigGet.ret", "-1");
    vlibc::OwnedList list(VLIBCSzListAlloc(256));
    // The call still returns 0, so a caller must look at how many names it got and not only at the
    // result.
    ASSERT_EQ(0, VEXASpacePathUnusedGet(SPACE_UNUSED_SSD_CACHE_ID, 1, list.ptr()));
    EXPECT_EQ("", Names(list.get()));
    EXPECT_TRUE(app.Logged("No configuration of the SSD cache layer, no SSD cache id is free"));
}

TEST_F(SpaceInfoTest, FreeNamesOfASourceThatCannotBeReadAreNotTaken)
{
    // A map that does not parse: no volume is known, so none is taken.
    Appliance::WriteFile(kMap, "<broken");
    vlibc::OwnedList list(VLIBCSzListAlloc(256));
    // The call succeeds without a name: offering /volume1 could collide with a volume that the
    // broken map hides.
    ASSERT_EQ(0, VEXASpacePathUnusedGet(SPACE_UNUSED_VOLUME_PATH, 1, list.ptr()));
    EXPECT_EQ("", Names(list.get()));
    EXPECT_TRUE(app.Logged("Failed to enum volume info"));
    // The same broken map does not hold back VG names. The list can be used again because the call
    // before added nothing.
    ASSERT_EQ(0, VEXASpacePathUnusedGet(SPACE_UNUSED_VG_PATH, 1, list.ptr()));
    EXPECT_EQ("/dev/vg1 ", Names(list.get()));
}

} // namespace
