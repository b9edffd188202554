// Disk preparation on the simulated appliance: the plan and the partitions
// made for whole-disk arrays, a primary data partition and logical slices,
// and the data partitions of a space's own disks left alone.
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "loop_disk.h"
#include "port_fixture.h"
#include "vexa/disk.h"
#include "vexa/prepare.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using vexasim::LoopDisk;

// The shift is done in 64 bits, since the disks here are larger than 32 bits can count. One GiB is
// 2097152 sectors of 512 bytes.
constexpr off_t kGiB = 1LL << 30;
// The reserve of the system's layout when md0 tells none.
constexpr uint64_t kReserved = 0x900000;

// The caller owns the list that is returned; its release() passes the list on to a plan entry.
vlibc::OwnedList Disks(const std::vector<std::string> &paths)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    for (const std::string &p : paths) {
        VLIBCSzListPush(list.ptr(), p.c_str());
    }
    return list;
}

std::vector<std::string> Items(const VLIBC_SZ_LIST *pList)
{
    // The strings are copied, so the result stays valid after the list is freed. A null list gives
    // an empty result.
    std::vector<std::string> items;
    for (int i = 0; pList && i < pList->count; ++i) {
        items.emplace_back(VLIBCSzListGet(pList, i));
    }
    return items;
}

// What the partitioning tool leaves after the system partitions: an
// MS-DOS signature, which the logical partitions build on.
void WriteMsdosSignature(const std::string &disk)
{
    // The signature takes the last two bytes of the first 512-byte sector. A failed ASSERT in a
    // helper like this one leaves only the helper, and the test goes on.
    const vlibc::UniqueFd fd(open(disk.c_str(), O_WRONLY));
    const unsigned char signature[2] = {0x55, 0xAA};
    ASSERT_EQ(2, pwrite(fd.get(), signature, 2, 510));
}

class PrepareTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        // The base class drops the port masks kept from an earlier test, so that the defaults
        // written next are the ones read.
        PortTest::SetUp();
        WriteDefaults("supportraid=\"no\"\n");
        // This fake only records how it was started. The tests check the commands and the returned
        // paths, not a partition table.
        app.InstallFake("/sbin/sfdisk");
    }

    // The partitioning tool's starts as "ARGS..." lines.
    std::vector<std::string> ToolCalls() const
    {
        std::vector<std::string> calls;
        for (const vexasim::FakeCall &c : app.Calls("/sbin/sfdisk")) {
            std::string line;
            // The arguments are joined by single spaces, so {"--fast-delete", "3:128", "/dev/sdb"}
            // can be looked up as "--fast-delete 3:128 /dev/sdb".
            for (const std::string &a : c.args) {
                line += (line.empty() ? "" : " ") + a;
            }
            calls.push_back(line);
        }
        return calls;
    }

    static bool Has(const std::vector<std::string> &calls, const std::string &text)
    {
        // A match anywhere in a line is enough. The answer concerns one particular disk only when
        // the text includes that disk's path.
        for (const std::string &c : calls) {
            if (c.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(PrepareTest, WholeDiskArraysGetNoPartitions)
{
    const LoopDisk sdb("/dev/sdb", 6 * kGiB);
    const LoopDisk sdc("/dev/sdc", 7 * kGiB);
    vlibc::OwnedList disks = Disks({"/dev/sdb", "/dev/sdc"});
    const SPACE_DISK_INIT_REQUEST request{SPACE_DEVICE_HIGH_ARRAYS, disks.get(), RAID_LEVEL_RAID1, nullptr, -1};
    vlibc::OwnedList paths(VLIBCSzListAlloc(512));
    SPACE_PARTITION_LIST *pPlan = nullptr;
    ASSERT_EQ(0, VEXASpaceDiskInit(&request, paths.ptr(), &pPlan));
    // Takes over the plan for freeing at the end of the test; pPlan remains usable for the checks
    // until then.
    const vlibc::Owned<SPACE_PARTITION_LIST, VEXASpacePartitionListFree> plan(pPlan);
    EXPECT_EQ((std::vector<std::string>{"/dev/sdb", "/dev/sdc"}), Items(paths.get()));
    ASSERT_NE(nullptr, pPlan);
    EXPECT_EQ(SPACE_PARTITION_WHOLE_DISK, pPlan->partNo);
    // The smaller disk decides: 6 GiB are 12582912 sectors, and less the reserve of 9437184 they
    // leave 3145728. The larger disk gives no more than that to the array.
    EXPECT_EQ(6 * kGiB / 512 - kReserved, pPlan->sectors);
    EXPECT_EQ(nullptr, pPlan->pNext);
    EXPECT_TRUE(ToolCalls().empty());
}

TEST_F(PrepareTest, APrimaryPartitionOnEveryDiskAfterTheSystemPartitions)
{
    const LoopDisk sdb("/dev/sdb", 6 * kGiB);
    const LoopDisk sdc("/dev/sdc", 7 * kGiB);
    vlibc::OwnedList disks = Disks({"/dev/sdb", "/dev/sdc"});
    const SPACE_DISK_INIT_REQUEST request{SPACE_DEVICE_ARRAY, disks.get(), RAID_LEVEL_RAID1, nullptr, -1};
    vlibc::OwnedList paths(VLIBCSzListAlloc(512));
    // The plan is an optional result; null is passed when only the paths are wanted.
    ASSERT_EQ(0, VEXASpaceDiskInit(&request, paths.ptr(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"/dev/sdb3", "/dev/sdc3"}), Items(paths.get()));
    const std::vector<std::string> calls = ToolCalls();
    for (const std::string disk : {"/dev/sdb", "/dev/sdc"}) {
        EXPECT_TRUE(Has(calls, "-N1 -uS")) << disk;
        EXPECT_TRUE(Has(calls, "--fast-delete 3:128 " + disk)) << disk;
        EXPECT_TRUE(Has(calls, "-N3 -uS")) << disk;
    }
    // Without a RAID level the plan cannot be made.
    const SPACE_DISK_INIT_REQUEST noLevel{SPACE_DEVICE_ARRAY, disks.get(), 0, nullptr, -1};
    // Level 0 names no RAID level. The same disks and device type worked above, so the level alone
    // causes this failure.
    EXPECT_EQ(-1, VEXASpaceDiskInit(&noLevel, paths.ptr(), nullptr));
    EXPECT_TRUE(app.Logged("failed to decide partition layout: 1"));
}

TEST_F(PrepareTest, ANewMultiArraySpaceGetsEqualLogicalSlices)
{
    const LoopDisk sdb("/dev/sdb", 6 * kGiB);
    const LoopDisk sdc("/dev/sdc", 6 * kGiB);
    const LoopDisk sdd("/dev/sdd", 7 * kGiB);
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        WriteMsdosSignature(disk);
    }
    // The extended partition the logical ones go into, as the tool lists it.
    vexasim::FakeSpec tool;
    // The start 9437184 equals kReserved, so the extended partition begins right behind the
    // system's reserve. Its length is 12569855 - 9437184 + 1 = 3132672, and 5 is the MS-DOS type
    // of an extended partition.
    tool.rules = {{.words = {"-l", "-N3"},
                   .response = {.status = 0, .out = "/dev/sdb3 9437184 12569855 3132672 5\n", .err = ""}}};
    // Replaces the plain fake from SetUp and has to come before the call that lists the
    // partitions.
    app.InstallFake("/sbin/sfdisk", tool);
    vlibc::OwnedList disks = Disks({"/dev/sdb", "/dev/sdc", "/dev/sdd"});
    const SPACE_DISK_INIT_REQUEST request{SPACE_DEVICE_MULTI_ARRAY, disks.get(), RAID_LEVEL_RAID5, nullptr, -1};
    vlibc::OwnedList paths(VLIBCSzListAlloc(512));
    SPACE_PARTITION_LIST *pPlan = nullptr;
    ASSERT_EQ(0, VEXASpaceDiskInit(&request, paths.ptr(), &pPlan));
    const vlibc::Owned<SPACE_PARTITION_LIST, VEXASpacePartitionListFree> plan(pPlan);
    // The 1 GiB left on sdd alone makes no slice.
    EXPECT_EQ((std::vector<std::string>{"/dev/sdb5", "/dev/sdc5", "/dev/sdd5"}), Items(paths.get()));
    // The room is 3145728 sectors. Whole cylinders of 16065 make 3132675 of it, rounding down to a
    // multiple of 32 gives 3132672, the length of the extended partition above, and 16096 less
    // leaves 3116576.
    const uint64_t room = 6 * kGiB / 512 - kReserved;
    EXPECT_EQ(((room - room % 16065) & ~uint64_t{31}) - 16096, pPlan->sectors);
    EXPECT_TRUE(Has(ToolCalls(), "--fast-delete 3:128 /dev/sdd"));
}

TEST_F(PrepareTest, ThePartitionsBeforeALaterSliceAreKept)
{
    SPACE_PARTITION_LIST *pPlan = nullptr;
    // A plan built by hand that begins at partition 7. Logical partitions are numbered from 5, so
    // 5 and 6 come before it and cleaning must not remove them.
    for (const int partNo : {7, 8}) {
        // Zeroed memory gives the entry a null pNext, so it can be linked into the plan.
        SPACE_PARTITION_LIST *pEntry = static_cast<SPACE_PARTITION_LIST *>(calloc(1, sizeof(SPACE_PARTITION_LIST)));
        pEntry->partNo = partNo;
        // The entry must own its list. Without release() the temporary would free the list at the
        // end of this statement and leave the entry with a dangling pointer.
        pEntry->pDisks = Disks({"/dev/sda", "/dev/sdb"}).release();
        ASSERT_EQ(0, VEXASpacePartitionListPush(&pPlan, pEntry));
    }
    const vlibc::Owned<SPACE_PARTITION_LIST, VEXASpacePartitionListFree> plan(pPlan);
    EXPECT_EQ(0, VEXASpaceDiskDataPartitionClean(pPlan));
    // A plan that starts with partition 5 has the old data partitions deleted; here even one start
    // of the tool would be wrong.
    EXPECT_TRUE(ToolCalls().empty());
    vlibc::OwnedList paths(VLIBCSzListAlloc(512));
    ASSERT_EQ(0, VEXASpacePartitionDump2List(pPlan, paths.ptr()));
    EXPECT_EQ((std::vector<std::string>{"/dev/sda7", "/dev/sdb7", "/dev/sda8", "/dev/sdb8"}), Items(paths.get()));
}

// On a model without system arrays the system runs from partition 1 of the
// first disk ("/dev/sda1"): that disk keeps its partition table byte for
// byte, whichever way its system partitions are asked for, while the other
// disks get theirs. The partitioning tool here writes to the disk it is
// given, as the appliance's own does.
TEST_F(PrepareTest, TheSystemDiskKeepsItsPartitionsOnAModelWithoutRaid)
{
    // The loop leaves the last argument in $last. When that is a device, six bytes are written at
    // offset 446, where the partition table starts, so a disk the tool was run on differs
    // afterwards. The arguments also go to a log, one line for each start.
    Appliance::InstallScript("/sbin/sfdisk", "echo \"$*\" >> /tmp/sfdisk.calls\n"
                                             "for last; do :; done\n"
                                             "case $last in /dev/*) printf 'sfdisk' | "
                                             "/bin/dd of=\"$last\" bs=1 seek=446 conv=notrunc 2>/dev/null;; esac\n"
                                             "exit 0\n");
    const LoopDisk sda("/dev/sda", kGiB);
    const LoopDisk sdb("/dev/sdb", kGiB);
    // Covers the boot sector and the 512 bytes behind it. A failed open or a short read gives an
    // empty string.
    const auto head = [](const char *disk) {
        std::string bytes(1024, '\0');
        const vlibc::UniqueFd fd(open(disk, O_RDONLY));
        return fd && pread(fd.get(), bytes.data(), bytes.size(), 0) == 1024 ? bytes : std::string();
    };
    // Four table entries of 16 bytes and the signature make 66 bytes, which from offset 446 end
    // exactly at 512.
    const auto writeTable = [](const char *disk) {
        const vlibc::UniqueFd fd(open(disk, O_WRONLY));
        const std::string table = std::string(64, '\x11') + "\x55\xAA";
        return fd && pwrite(fd.get(), table.data(), table.size(), 446) == 66;
    };
    char system[128] = "";
    // The test depends on this: if the system were found on another device, an untouched sda would
    // prove nothing.
    ASSERT_EQ(0, VEXADiskSysDevicePathGet(system, sizeof(system)));
    ASSERT_STREQ("/dev/sda1", system);

    struct Case {
        const char *name;
        std::function<int()> call;
    } cases[] = {
        {.name = "one disk at a time",
         .call =
             [] {
                 // The call for the system disk must answer 0 as well: leaving its partitions
                 // alone counts as success.
                 DISK_TOPOLOGY topology{};
                 return VEXASpaceDiskSysPartitionCreateOnly("/dev/sda", &topology, nullptr) == 0 &&
                                VEXASpaceDiskSysPartitionCreateOnly("/dev/sdb", &topology, nullptr) == 0
                            ? 0
                            : -1;
             }},
        {.name = "the disks that join a space",
         .call =
             [] {
                 vlibc::OwnedList disks = Disks({"/dev/sda", "/dev/sdb"});
                 return VEXASpaceDiskSysPartitionCreateJoin(disks.get());
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, because the case before has changed the table of sdb.
        ASSERT_TRUE(writeTable("/dev/sda"));
        ASSERT_TRUE(writeTable("/dev/sdb"));
        const std::string sdaBefore = head("/dev/sda");
        const std::string sdbBefore = head("/dev/sdb");
        // Two failed reads would compare as equal, so the first one must have returned data.
        ASSERT_FALSE(sdaBefore.empty());
        // Clears the log, otherwise the starts from the previous case would be found in this one.
        unlink("/tmp/sfdisk.calls");

        EXPECT_EQ(0, c.call());
        EXPECT_EQ(sdaBefore, head("/dev/sda"));
        // Also shows that the script really writes to a disk it is given, which gives the
        // unchanged sda its meaning.
        EXPECT_NE(sdbBefore, head("/dev/sdb"));
        const std::string calls = Appliance::ReadFile("/tmp/sfdisk.calls");
        // The disk is the last argument, so the line break behind it ties the match to the end of
        // a logged line.
        EXPECT_EQ(std::string::npos, calls.find("/dev/sda\n")) << calls;
        EXPECT_NE(std::string::npos, calls.find("--fast-delete -1 /dev/sdb\n")) << calls;
    }
}

} // namespace
