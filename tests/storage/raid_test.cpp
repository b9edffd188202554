// md RAID access: one array with its members, all arrays, the kernel calls,
// sysfs attributes, synchronisation progress, superblocks through mdadm and
// the membership tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "child_process.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "vexa/partition.h"
#include "vexa/raid.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using storage_test::MdArray;
using storage_test::MdMember;
using storage_test::WriteArray;
using vexasim::Appliance;
using RaidInfoOwner = vlibc::Owned<RAID_INFO, VEXARaidInfoFree>;

// Holds the three fields of a RAID_DISK that the tests compare. With them in a vector, one
// EXPECT_EQ checks a whole member list, its length and order included; the defaulted operator== is
// what that comparison uses.
struct Member {
    std::string path;
    int status;
    int slot;
    bool operator==(const Member &) const = default;
};

// Walks pDisks through pNext and keeps the list's order, so an expected vector pins the order as
// well as the content. The paths are copied into strings, so the result stays valid after the info
// is freed. A null pDisks gives an empty vector; pInfo itself must not be null.
std::vector<Member> MembersOf(const RAID_INFO *pInfo)
{
    std::vector<Member> members;
    for (const RAID_DISK *p = pInfo->pDisks; p; p = p->pNext) {
        members.push_back({p->path, p->status, p->slot});
    }
    return members;
}

// Builds a fake program with a single response. The arguments are the exit status, then standard
// output, then standard error, so Answer(1, "", "text") stands for a program that fails and prints
// only an error.
vexasim::FakeSpec Answer(int status, const std::string &out, const std::string &err = "")
{
    vexasim::FakeSpec spec;
    spec.responses = {vexasim::FakeResponse{status, out, err}};
    return spec;
}

using storage_test::InChild;

// The array most tests start from. Callers rely on its number for the path /dev/md2, on partition
// 5 of sda to sdd for the member names, and on sdd5 being last by name. Three of four members are
// in sync, one short of a full set, which a RAID5 survives. Changing any of this changes
// expectations in several tests.
MdArray Raid5OfFourOneFaulty()
{
    MdArray a;
    a.number = 2;
    a.kernelLevel = 5;
    a.raidDisks = 4;
    a.activeDisks = 3;
    a.members = {{"sda5", "in_sync", "0"}, {"sdb5", "in_sync", "1"}, {"sdc5", "faulty", "2"}, {"sdd5", "in_sync", "3"}};
    return a;
}

using RaidInfoTest = vexasim::ApplianceTest;

// Follows one array from the simulated kernel and sysfs files into each field of RAID_INFO, so a
// field filled from the wrong source shows up here first.
TEST_F(RaidInfoTest, Raid5OfFourWithOneFaultyMemberIsDegraded)
{
    MdArray a = Raid5OfFourOneFaulty();
    a.sizeKiB = 976762496;
    // In a RAID5 of four, three members' worth of space holds data: 3 * 976762496 KiB * 1024 is
    // 3000614387712 bytes. The ULL suffix matters, since 3 * 976762496 is already 2930287488 and
    // does not fit a signed 32-bit int. The attribute on the next line equals sizeKiB, so the
    // component size comes out the same from either source.
    a.arrayBytes = 3ULL * 976762496 * 1024;
    a.componentSizeAttr = "976762496";
    WriteArray(a);

    RAID_INFO *pRaw = nullptr;
    ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaw));
    // The raw pointer goes to an owner straight after the assertion, so the info is freed through
    // VEXARaidInfoFree even when a later ASSERT leaves the test body early.
    const RaidInfoOwner info(pRaw);
    const RAID_INFO &r = *info.get();
    EXPECT_EQ(2, r.minor);
    EXPECT_STREQ("/dev/md2", r.path);
    // Reading an array leaves the UUID empty, because the UUID comes from a member's superblock
    // through mdadm. DiskOfAnArray finds it filled in after the membership calls.
    EXPECT_STREQ("", r.uuid);
    EXPECT_EQ(RAID_LEVEL_RAID5, r.level);
    EXPECT_EQ(1, r.metaMajor);
    EXPECT_EQ(2, r.metaMinor);
    EXPECT_EQ(RAID_STATUS_DEGRADED, r.status);
    EXPECT_EQ(a.arrayBytes, r.arraySize);
    EXPECT_EQ(976762496ULL * 1024, r.componentSize);
    EXPECT_EQ(4, r.raidDisks);
    EXPECT_EQ(3, r.activeDisks);
    EXPECT_EQ(RAID_SYNC_IDLE, r.sync.state);
    // Each member is put in front of the ones read before it.
    EXPECT_EQ((std::vector<Member>{{"/dev/sdd5", RAID_DISK_IN_SYNC, 3},
                                   {"/dev/sdc5", RAID_DISK_FAULTY, 2},
                                   {"/dev/sdb5", RAID_DISK_IN_SYNC, 1},
                                   {"/dev/sda5", RAID_DISK_IN_SYNC, 0}}),
              MembersOf(&r));
}

// For RAID1, 5 and 6 the status follows from the member states set against raidDisks: a RAID5 of
// four with two in sync is two short and crashed, a RAID5 of three with two in sync is one short
// and degraded. For RAID10 the kernel's own status number is used, and the members do not change
// the outcome.
TEST_F(RaidInfoTest, StatusFromTheMembersOrFromTheKernel)
{
    // A row names only what differs from a successful read. kernelStatus stays 0 in the rows whose
    // level takes its status from the members, and status is not compared when ret is -1, so the
    // failing rows leave it out.
    struct Case {
        const char *name;
        int kernelLevel;
        int raidDisks;
        std::vector<MdMember> members;
        int kernelStatus = 0;
        int ret = 1;
        int status = 0;
    } cases[] = {
        {.name = "raid1 of 2 with one in sync",
         .kernelLevel = 1,
         .raidDisks = 2,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "faulty", "1"}},
         .status = RAID_STATUS_DEGRADED},
        {.name = "raid1 of 2 with none in sync",
         .kernelLevel = 1,
         .raidDisks = 2,
         .members = {{"sda3", "faulty", "0"}, {"sdb3", "spare", "none"}},
         .status = RAID_STATUS_CRASHED},
        {.name = "raid5 of 4 with 2 missing",
         .kernelLevel = 5,
         .raidDisks = 4,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}},
         .status = RAID_STATUS_CRASHED},
        {.name = "a member in error crashes a whole raid6",
         .kernelLevel = 6,
         .raidDisks = 4,
         .members = {{"sda3", "in_sync", "0"},
                     {"sdb3", "in_sync", "1"},
                     {"sdc3", "in_sync", "2"},
                     {"sdd3", "write_error", "3"}},
         .status = RAID_STATUS_CRASHED},
        {.name = "a rebuilding member is not yet in sync",
         .kernelLevel = 5,
         .raidDisks = 3,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}, {"sdc3", "spare", "2"}},
         .status = RAID_STATUS_DEGRADED},
        {.name = "a hot spare beside a full set",
         .kernelLevel = 1,
         .raidDisks = 2,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}, {"sdc3", "spare", "none"}},
         .status = RAID_STATUS_NORMAL},
        {.name = "no member at all", .kernelLevel = 1, .raidDisks = 2, .members = {}, .status = RAID_STATUS_CRASHED},
        {.name = "raid10 asks the kernel, whatever its members say",
         .kernelLevel = 10,
         .raidDisks = 4,
         .members = {{"sda3", "faulty", "0"}, {"sdb3", "faulty", "1"}},
         .kernelStatus = 1,
         .status = RAID_STATUS_DEGRADED},
        {.name = "raid10 the kernel calls crashed",
         .kernelLevel = 10,
         .raidDisks = 2,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}},
         .kernelStatus = 2,
         .status = RAID_STATUS_CRASHED},
        {.name = "raid10 with a status the kernel should not give",
         .kernelLevel = 10,
         .raidDisks = 2,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}},
         .kernelStatus = 7,
         .ret = -1},
        {.name = "raid4 is not supported",
         .kernelLevel = 4,
         .raidDisks = 3,
         .members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}, {"sdc3", "in_sync", "2"}},
         .ret = -1},
    };
    // Each case gets an array number of its own, md2 to md12 for the eleven rows. Reusing one
    // number would let member entries written for an earlier row be counted in a later one.
    int number = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdArray a;
        a.number = number++;
        a.kernelLevel = c.kernelLevel;
        a.raidDisks = c.raidDisks;
        a.members = c.members;
        a.kernelStatus = c.kernelStatus;
        WriteArray(a);
        RAID_INFO *pRaw = nullptr;
        const std::string path = "/dev/md" + std::to_string(a.number);
        EXPECT_EQ(c.ret, VEXARaidInfoGet(path.c_str(), &pRaw));
        // The owner is built before the return value is looked at, so an info that came back with
        // an unexpected result would still be freed. After the expected failure it simply holds
        // null.
        const RaidInfoOwner info(pRaw);
        if (c.ret == 1) {
            // This has to be an ASSERT, because the next line dereferences the pointer and an
            // EXPECT would carry on with null.
            ASSERT_NE(nullptr, info.get());
            EXPECT_EQ(c.status, info.get()->status);
        } else {
            EXPECT_EQ(nullptr, info.get());
        }
    }
    // These messages are looked up once after the loop, so they depend on the raid4 row and the
    // kernelStatus 7 row staying in the table. An unsupported level is logged in two places, hence
    // two texts for level 4.
    EXPECT_TRUE(app.Logged("Not supported RAID level: 4"));
    EXPECT_TRUE(app.Logged("unknown raid level: 4"));
    EXPECT_TRUE(app.Logged("unknown raid status, status=7"));
}

// A member's status comes from two sysfs files read together. The word "spare" alone is not
// enough: with slot "none" it is a hot spare and the slot becomes -1, with slot "2" it is a member
// being rebuilt into place 2. A state with none of the known words, such as "blocked", counts as
// in sync.
TEST_F(RaidInfoTest, MemberStates)
{
    struct Case {
        const char *state;
        const char *slot;
        int status;
        int slotNumber;
    } cases[] = {
        {"in_sync", "0", RAID_DISK_IN_SYNC, 0},
        {"in_sync,write_mostly", "3", RAID_DISK_IN_SYNC, 3},
        {"faulty", "1", RAID_DISK_FAULTY, 1},
        // "faulty" is looked for before "error" and "in_sync".
        {"faulty,write_error", "1", RAID_DISK_FAULTY, 1},
        {"write_error,in_sync", "2", RAID_DISK_ERROR, 2},
        {"spare", "none", RAID_DISK_HOT_SPARE, -1},
        {"spare", "2", RAID_DISK_REBUILDING, 2},
        {"blocked", "4", RAID_DISK_IN_SYNC, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " / " + c.slot);
        // Both files are overwritten in the same folder on each round, so no row sees values of
        // the one before. The newline is added because sysfs attributes end with one, and the
        // parser has to cope with it.
        Appliance::WriteFile("/sys/block/md5/md/dev-sdb3/state", std::string(c.state) + "\n");
        Appliance::WriteFile("/sys/block/md5/md/dev-sdb3/slot", std::string(c.slot) + "\n");
        RAID_DISK *pDisk = nullptr;
        ASSERT_EQ(0, VEXARaidDiskCreate("/sys/block/md5/md/dev-sdb3", &pDisk));
        // This is one entry created on its own, so it is released as a single block. A list from
        // VEXARaidDiskListGet goes through VEXARaidDiskListFree instead, as in the next test.
        const vlibc::UniqueMalloc<RAID_DISK> disk(pDisk);
        EXPECT_STREQ("/dev/sdb3", disk.get()->path);
        EXPECT_EQ(c.status, disk.get()->status);
        EXPECT_EQ(c.slotNumber, disk.get()->slot);
    }
}

// A member that cannot be read costs only its own entry: the list call still returns 0 with the
// rest. Callers therefore cannot take the length of the list for the number of member folders.
TEST_F(RaidInfoTest, MembersThatCannotBeReadAreLeftOut)
{
    MdArray a = Raid5OfFourOneFaulty();
    WriteArray(a);
    // Two different files are removed, slot for sdb5 and state for sdd5, to show that missing
    // either one is enough to drop the member. What remains is sda5 and sdc5, listed with the
    // later name first.
    unlink("/sys/block/md2/md/dev-sdb5/slot");
    unlink("/sys/block/md2/md/dev-sdd5/state");
    RAID_DISK *pRaw = nullptr;
    ASSERT_EQ(0, VEXARaidDiskListGet("/dev/md2", &pRaw));
    const vlibc::Owned<RAID_DISK, VEXARaidDiskListFree> members(pRaw);
    std::vector<std::string> paths;
    for (const RAID_DISK *p = members.get(); p; p = p->pNext) {
        paths.push_back(p->path);
    }
    EXPECT_EQ((std::vector<std::string>{"/dev/sdc5", "/dev/sda5"}), paths);
    EXPECT_TRUE(app.Logged("Failed to create disk info from /sys/block/md2/md/dev-sdb5"));

    // A folder without "dev-" is not a member entry.
    RAID_DISK *pDisk = nullptr;
    // The error code is cleared first, so the value checked after the call must have been set by
    // that call and cannot be left over from the failed reads above.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidDiskCreate("/sys/block/md2/md/rd0", &pDisk));
    EXPECT_EQ(VEXA_ERR_RAID_BAD_MEMBER_DIR, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, pDisk);

    // An array without member entries has an empty list.
    Appliance::MakeDirs("/sys/block/md7/md");
    // An impossible address is put in so that the check proves the function itself stores null for
    // an empty list. The earlier list already belongs to the owner above, so nothing is lost by
    // overwriting pRaw. The value 1 must not be dereferenced or freed.
    pRaw = reinterpret_cast<RAID_DISK *>(1);
    EXPECT_EQ(0, VEXARaidDiskListGet("/dev/md7", &pRaw));
    EXPECT_EQ(nullptr, pRaw);
}

// The component size has two sources, the size field of the array information and the
// component_size attribute, and this test fixes which one wins. It depends on the metadata
// version, on the size of the array and on whether the first source holds a usable number.
TEST_F(RaidInfoTest, ComponentSize)
{
    // The default sizes differ on purpose, 1000 KiB in the array information and 2000 KiB in
    // sysfs, so the result tells which was read: 1024000 bytes for the first, 2048000 for the
    // second. With metadata 1.2, an array of 1 GiB uses the first, and one of 0xFFFFFFFF bytes, a
    // single byte short of 4 GiB, already uses the second. The 3221225472 KiB of the large 0.90
    // row are 3 TiB, more than a signed 32-bit KiB count can hold.
    struct Case {
        const char *name;
        int kernelLevel = 5;
        int metaMajor = 1;
        int metaMinor = 2;
        long long sizeKiB = 1000;
        uint64_t arrayBytes = 1ULL << 30;
        const char *attr = "2000";
        uint64_t componentBytes = 0;
    } cases[] = {
        {.name = "1.2 below 4 GiB: the array information", .componentBytes = 1000 * 1024},
        {.name = "1.2 of 4 GiB: sysfs", .arrayBytes = 0xFFFFFFFFULL, .componentBytes = 2000 * 1024},
        {.name = "1.2 without a size in the array information: sysfs", .sizeKiB = 0, .componentBytes = 2000 * 1024},
        {.name = "0.90: always the array information",
         .metaMajor = 0,
         .metaMinor = 90,
         .arrayBytes = 16ULL << 40,
         .componentBytes = 1000 * 1024},
        {.name = "0.90 members over 2 TiB: -1 in the array information, sysfs instead",
         .metaMajor = 0,
         .metaMinor = 90,
         .sizeKiB = -1,
         .arrayBytes = 9ULL << 40,
         .attr = "3221225472",
         .componentBytes = 3221225472ULL * 1024},
        {.name = "sysfs says nothing", .sizeKiB = 0, .attr = "", .componentBytes = 0},
        {.name = "sysfs holds no short number",
         .sizeKiB = 0,
         .attr = "1234567890123456789012345678901234567890123456789",
         .componentBytes = 0},
        {.name = "raid0", .kernelLevel = 0, .componentBytes = 0},
        {.name = "linear", .kernelLevel = -1, .componentBytes = 0},
    };
    // A fresh number per row keeps attributes of one row from being read in another, which matters
    // here because several rows expect 0 precisely when an attribute is unusable.
    int number = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MdArray a;
        a.number = number++;
        a.kernelLevel = c.kernelLevel;
        a.metaMajor = c.metaMajor;
        a.metaMinor = c.metaMinor;
        a.sizeKiB = c.sizeKiB;
        a.arrayBytes = c.arrayBytes;
        a.componentSizeAttr = c.attr;
        a.raidDisks = 2;
        a.members = {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}};
        WriteArray(a);
        RAID_INFO *pRaw = nullptr;
        const std::string path = "/dev/md" + std::to_string(a.number);
        // The read has to succeed in each row, also in those that expect a size of 0. An unknown
        // component size is reported as 0 and does not make the array unreadable; RAID0 and linear
        // report 0 although both sources hold a number.
        ASSERT_EQ(1, VEXARaidInfoGet(path.c_str(), &pRaw));
        const RaidInfoOwner info(pRaw);
        EXPECT_EQ(c.componentBytes, info.get()->componentSize);
        EXPECT_EQ(c.metaMinor, info.get()->metaMinor);
    }
}

// Two outcomes are kept apart. An array that is known but not running gives 0, while a malformed
// path, a device that cannot be opened or a null argument gives -1 with an error code. In both
// outcomes the caller's pointer stays null.
TEST_F(RaidInfoTest, ArraysThatAreNotThereOrNotArrays)
{
    MdArray stopped = Raid5OfFourOneFaulty();
    stopped.running = false;
    WriteArray(stopped);
    RAID_INFO *pInfo = nullptr;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(0, VEXARaidInfoGet("/dev/md2", &pInfo));
    EXPECT_EQ(nullptr, pInfo);
    EXPECT_EQ(0, VEXARaidIsDetected("/dev/md2"));

    // A path is accepted only when digits follow "/dev/md" and nothing comes after them, which is
    // why the bare name, the trailing x and the md_d0 form fail before anything is opened.
    // /dev/md9 is well formed, so it gets as far as the open and fails there with a different
    // code.
    struct Case {
        const char *path;
        int code;
    } cases[] = {
        {"/dev/sda", VEXA_ERR_RAID_BAD_PATH},  {"/dev/md", VEXA_ERR_RAID_BAD_PATH},
        {"/dev/md2x", VEXA_ERR_RAID_BAD_PATH}, {"/dev/md_d0", VEXA_ERR_RAID_BAD_PATH},
        {"/dev/md9", VLIBC_ERR_OPEN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXARaidInfoGet(c.path, &pInfo));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_EQ(nullptr, pInfo);
    }
    EXPECT_TRUE(app.Logged("invalide path /dev/sda"));
    EXPECT_EQ(-1, VEXARaidInfoGet(nullptr, &pInfo));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXARaidInfoGet("/dev/md2", nullptr));
}

// Breaks one step of the read at a time and checks that the device is closed on each way out. A
// leaked descriptor would not show in the return value, so the number of open descriptors is
// compared as well.
TEST_F(RaidInfoTest, EveryFailedReadClosesTheDevice)
{
    MdArray a = Raid5OfFourOneFaulty();
    // breakIt runs after WriteArray in the loop, so what it changes in the simulated array is
    // still in place when the read starts. The two rows on the "info" call differ only in the
    // errno: ENODEV means the array is gone and gives 0, the default error gives -1.
    struct Case {
        const char *name;
        std::function<void()> breakIt;
        int ret;
    } cases[] = {
        {"array information", [] { storage_test::FailMdCall(2, "info", 1); }, -1},
        {"array gone", [] { storage_test::FailMdCall(2, "info", 1, ENODEV); }, 0},
        {"size", [] { storage_test::FailMdCall(2, "size", 1); }, -1},
        {"sync status", [] { storage_test::FailMdCall(2, "sync", 1); }, -1},
        {"kernel status",
         [] {
             // The level has to become 10 here, since only RAID10 takes its status from the
             // kernel. With the RAID5 written by WriteArray the status call would play no part and
             // its failure would go unnoticed.
             Appliance::WriteFile(storage_test::MdModelDir(2) + "/array_info", "level 10\nraid_disks 4\n");
             storage_test::FailMdCall(2, "status", 1);
         },
         -1},
        {"read whole", [] {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteArray(a);
        c.breakIt();
        // Counted after the row's preparation and directly before the call, so only descriptors of
        // the read itself can make a difference. The second count is taken while the info is still
        // held, so a successful read must have closed the device by then too.
        const int before = storage_test::OpenDescriptors();
        RAID_INFO *pRaw = nullptr;
        const int rc = VEXARaidInfoGet("/dev/md2", &pRaw);
        const RaidInfoOwner info(pRaw);
        EXPECT_EQ(c.ret, rc);
        EXPECT_EQ(before, storage_test::OpenDescriptors());
    }
}

// Tests the thin wrappers around the md calls on one open descriptor: the values they hand back,
// the error code for each kind of failure and which failures are logged.
TEST_F(RaidInfoTest, KernelCallsAndTheirErrorCodes)
{
    MdArray a = Raid5OfFourOneFaulty();
    a.sync = "1 500 2000";
    WriteArray(a);
    const vlibc::UniqueFd fd(open("/dev/md2", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);

    mdu_array_info_t ai{};
    ASSERT_EQ(0, VEXARaidIoctlInfo(fd.get(), &ai));
    EXPECT_EQ(5, ai.level);
    EXPECT_EQ(4, ai.raid_disks);
    // Starts from a value the array does not have, so the comparison below fails if the call
    // returns 0 without storing anything. The sync status is preset to nines further down for the
    // same reason.
    uint64_t size = 7;
    ASSERT_EQ(0, VEXARaidIoctlSize(fd.get(), &size));
    EXPECT_EQ(a.arrayBytes, size);
    RAID_SYNC_STATUS sync{};
    ASSERT_EQ(0, VEXARaidRebuildStatusGet(fd.get(), &sync));
    EXPECT_EQ(RAID_SYNC_RUNNING, sync.state);
    EXPECT_EQ(500u, sync.done);
    EXPECT_EQ(2000u, sync.total);

    // The simulated text holds a sync flag, the amount done and the total. With flag 0 both
    // counters are reported as 0 even if the kernel has numbers there, as "0 55 66" shows. With
    // the flag set, nothing done yet means starting, and progress such as 10 of 20 means running.
    struct SyncCase {
        const char *kernel;
        int state;
        uint64_t done;
        uint64_t total;
    } syncCases[] = {
        {"0 55 66", RAID_SYNC_IDLE, 0, 0},
        {"1 0 2000", RAID_SYNC_STARTING, 0, 2000},
        {"3 10 20", RAID_SYNC_RUNNING, 10, 20},
    };
    for (const SyncCase &c : syncCases) {
        SCOPED_TRACE(c.kernel);
        // The model is changed while the descriptor stays open, so each call has to ask the kernel
        // anew and may not reuse an earlier answer.
        Appliance::WriteFile(storage_test::MdModelDir(2) + "/sync", c.kernel);
        sync = RAID_SYNC_STATUS{9, 9, 9};
        ASSERT_EQ(0, VEXARaidRebuildStatusGet(fd.get(), &sync));
        EXPECT_EQ(c.state, sync.state);
        EXPECT_EQ(c.done, sync.done);
        EXPECT_EQ(c.total, sync.total);
    }

    // A vanished array is reported without a message; other failures with one.
    storage_test::FailMdCall(2, "info", 1, ENODEV);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidIoctlInfo(fd.get(), &ai));
    EXPECT_EQ(VEXA_ERR_RAID_NO_ARRAY, VLIBCErrorCodeGet());
    // This check has to stay ahead of the failing size call below, which logs the same text. After
    // that call the message is in the log and its absence could no longer be shown.
    EXPECT_FALSE(app.Logged("Failed to ioctl for raid status"));
    storage_test::FailMdCall(2, "size", 1);
    EXPECT_EQ(-1, VEXARaidIoctlSize(fd.get(), &size));
    EXPECT_EQ(VEXA_ERR_RAID_KERNEL_CALL, VLIBCErrorCodeGet());
    // On failure the size is set to 0, replacing the value left by the successful call above, so a
    // caller that reads it anyway finds no stale number.
    EXPECT_EQ(0u, size);
    EXPECT_TRUE(app.Logged("Failed to ioctl for raid status, errno=Input/output error"));
    storage_test::FailMdCall(2, "sync", 1);
    EXPECT_EQ(-1, VEXARaidRebuildStatusGet(fd.get(), &sync));
    EXPECT_TRUE(app.Logged("Failed to ioctl for sync status"));

    VLIBCErrorCodeSet(0);
    // Arguments are checked before the kernel is asked: a negative descriptor gives the bad
    // argument code, unlike the plain file below, which is a valid descriptor and fails in the md
    // call itself.
    EXPECT_EQ(-1, VEXARaidIoctlInfo(-1, &ai));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXARaidIoctlStatus(fd.get(), nullptr));

    // A descriptor of anything but an array answers no md call.
    Appliance::WriteFile("/dev/sdb", "");
    const vlibc::UniqueFd disk(open("/dev/sdb", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(-1, VEXARaidIoctlInfo(disk.get(), &ai));
    EXPECT_EQ(VEXA_ERR_RAID_KERNEL_CALL, VLIBCErrorCodeGet());
}

// The size is returned in sectors of 512 bytes while sysfs gives KiB, so the 1024 KiB of md3
// become 2048 and the 4096 KiB of md_d0 become 8192. The result alone thus tells which folder was
// read.
TEST_F(RaidInfoTest, ComponentSizeOfPartitionableArraysComesFromTheirOwnFolder)
{
    Appliance::WriteFile("/sys/block/md3/md/component_size", "1024\n");
    Appliance::WriteFile("/sys/block/md_d0/md/component_size", "4096\n");
    Appliance::WriteFile("/dev/md3", "");
    // Only the content of /proc/devices changes between rows. In the first, "9 mdp" stands under
    // the character devices and must be ignored; the block entry has major 254, so /dev/md3 is an
    // ordinary array. In the second, major 9 is mdp among the block devices, and minor 3 shifted
    // right by 6 is 0, which leads to md_d0.
    struct Case {
        const char *name;
        const char *devices;
        uint64_t sectors;
    } cases[] = {
        {"mdp listed apart", "Character devices:\n  9 mdp\n\nBlock devices:\n  9 md\n254 mdp\n", 2048},
        // An array of the mdp major keeps its size under md_d and the
        // minor shifted by the 6 bits of its partitions.
        {"arrays of the mdp major", "Character devices:\n  1 mem\n\nBlock devices:\n  # md\n  9 mdp\n", 8192},
        {"no mdp", "Block devices:\n  9 md\n", 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.SetProcFile("/proc/devices", c.devices);
        // The mdp major is read once per process.
        const uint64_t want = c.sectors;
        // The wanted value is copied into the lambda, and the child answers 0 for a match and 1
        // for a mismatch. The comparison is made in the child because the result it reads exists
        // only there.
        EXPECT_EQ(0, InChild([want] {
                      const vlibc::UniqueFd fd(open("/dev/md3", O_RDONLY | O_CLOEXEC));
                      return VEXARaidComponentSizeGet(fd.get()) == want ? 0 : 1;
                  }));
    }
    // The return type is unsigned, so an unusable descriptor is reported as 0 and cannot be told
    // apart from an unknown size.
    EXPECT_EQ(0u, VEXARaidComponentSizeGet(-1));
}

// Sets three running arrays beside a stopped one and a partitionable one. The stopped md2 is left
// out of both enumerations without an error, and md_d0 is logged and skipped, so neither keeps the
// other arrays from being listed.
TEST_F(RaidInfoTest, EveryArrayTheKernelRuns)
{
    for (int n : {0, 1, 3}) {
        MdArray a;
        a.number = n;
        a.kernelLevel = 1;
        a.raidDisks = 2;
        a.members = {{"sda" + std::to_string(n + 1), "in_sync", "0"}, {"sdb" + std::to_string(n + 1), "in_sync", "1"}};
        WriteArray(a);
    }
    MdArray stopped;
    stopped.number = 2;
    stopped.running = false;
    WriteArray(stopped);
    // Partitionable arrays have folders of their own that are no array.
    Appliance::MakeDirs("/sys/block/md_d0/md");

    vlibc::OwnedList paths(VLIBCSzListAlloc(128));
    ASSERT_EQ(0, VEXARaidPathEnum(paths.ptr()));
    std::vector<std::string> found;
    for (int i = 0; i < paths.get()->count; ++i) {
        found.emplace_back(VLIBCSzListGet(paths.get(), i));
    }
    EXPECT_EQ((std::vector<std::string>{"/dev/md0", "/dev/md1", "/dev/md3"}), found);
    EXPECT_TRUE(app.Logged("Failed to parse raid path /sys/block/md_d0"));

    RAID_LIST *pRaw = nullptr;
    ASSERT_EQ(3, VEXARaidInfoEnum(&pRaw));
    const vlibc::Owned<RAID_LIST, VEXARaidListFree> list(pRaw);
    std::vector<std::string> order;
    for (const RAID_LIST *p = list.get(); p; p = p->pNext) {
        order.emplace_back(p->pInfo->path);
    }
    // The head is the first array read; the others follow in reverse.
    EXPECT_EQ((std::vector<std::string>{"/dev/md0", "/dev/md3", "/dev/md1"}), order);

    // An array whose read fails for another reason fails the enumeration.
    storage_test::FailMdCall(3, "sync", 1);
    // md0 and md1 can still be read at this point, yet no partial list is handed out: the pointer
    // stays null and the caller has nothing to free.
    RAID_LIST *pNone = nullptr;
    EXPECT_EQ(-1, VEXARaidInfoEnum(&pNone));
    EXPECT_EQ(nullptr, pNone);
    EXPECT_TRUE(app.Logged("failed to enum RAID info"));
    EXPECT_EQ(-1, VEXARaidInfoEnum(nullptr));
}

// Covers two text attributes of the md folder, array_state and sync_action. Both are compared as
// whole words with an optional newline at the end.
TEST_F(RaidInfoTest, AttributesOfTheArray)
{
    // Only "clean" counts as 1 here; "active", the state of an array with writes under way, gives
    // 0. An empty attribute is an error and not a 0, the same as for md4, which has no folder at
    // all.
    struct Case {
        const char *state;
        int active;
    } cases[] = {
        {"clean\n", 1}, {"clean", 1}, {"active\n", 0}, {"read-auto\n", 0}, {"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        Appliance::WriteFile("/sys/block/md2/md/array_state", c.state);
        EXPECT_EQ(c.active, VEXARaidCheckActive("/dev/md2"));
    }
    EXPECT_EQ(-1, VEXARaidCheckActive("/dev/md4"));
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidCheckActive("/dev/sda"));
    EXPECT_EQ(VEXA_ERR_RAID_BAD_PATH, VLIBCErrorCodeGet());

    // The last two rows begin with a known word but go on after it, and both are refused. In those
    // rows the expected code is the preset -7, so a refused text must leave the caller's variable
    // as it was.
    struct ActionCase {
        const char *text;
        int ret;
        int code;
    } actions[] = {
        {"idle\n", 0, RAID_SYNC_ACTION_IDLE},
        {"frozen\n", 0, RAID_SYNC_ACTION_FROZEN},
        {"reshape\n", 0, RAID_SYNC_ACTION_RESHAPE},
        {"resync\n", 0, RAID_SYNC_ACTION_RESYNC},
        {"check\n", 0, RAID_SYNC_ACTION_CHECK},
        {"repair\n", 0, RAID_SYNC_ACTION_REPAIR},
        {"recover\n", 0, RAID_SYNC_ACTION_RECOVER},
        {"recovering\n", -1, -7},
        {"idle now\n", -1, -7},
    };
    for (const ActionCase &c : actions) {
        SCOPED_TRACE(c.text);
        Appliance::WriteFile("/sys/block/md2/md/sync_action", c.text);
        int code = -7;
        EXPECT_EQ(c.ret, VEXARaidSyncActionGet(2, &code));
        EXPECT_EQ(c.code, code);
    }
    int code = -7;
    // Two more ways to fail: a negative array number, and array 6, for which there is no
    // sync_action file.
    EXPECT_EQ(-1, VEXARaidSyncActionGet(-1, &code));
    EXPECT_EQ(-1, VEXARaidSyncActionGet(6, &code));
}

// Adds up the counters of several arrays: 100 + 0 done of 1000 + 400 gives 100 of 1400. The third
// array is idle, and its 7 of 9 must not enter the sum.
TEST_F(RaidInfoTest, ProgressOfSeveralArraysAddsUp)
{
    const char *syncs[] = {"1 100 1000", "1 0 400", "0 7 9"};
    vlibc::OwnedList paths(VLIBCSzListAlloc(128));
    for (int n = 2; n < 5; ++n) {
        MdArray a;
        a.number = n;
        a.sync = syncs[n - 2];
        WriteArray(a);
        VLIBCSzListPush(paths.ptr(), ("/dev/md" + std::to_string(n)).c_str());
    }
    uint64_t done = 0;
    uint64_t total = 0;
    ASSERT_EQ(0, VEXARaidRebuildProgressCalculate(paths.get(), &done, &total));
    EXPECT_EQ(100u, done);
    EXPECT_EQ(1400u, total);

    // The missing array is pushed last, so three arrays have been opened by the time it fails. The
    // descriptor count shows that each of them is closed again, and one failure makes the whole
    // calculation return -1.
    VLIBCSzListPush(paths.ptr(), "/dev/md9");
    const int before = storage_test::OpenDescriptors();
    EXPECT_EQ(-1, VEXARaidRebuildProgressCalculate(paths.get(), &done, &total));
    EXPECT_EQ(before, storage_test::OpenDescriptors());
    EXPECT_TRUE(app.Logged("Failed to open /dev/md9"));
    EXPECT_EQ(-1, VEXARaidRebuildProgressCalculate(paths.get(), nullptr, &total));
}

// md0 is the root array and md1 the swap array. One without the other is an error, so a caller
// that gets 0 may use both pointers without testing them.
TEST_F(RaidInfoTest, SystemArraysMustBothBeThere)
{
    MdArray root;
    root.number = 0;
    root.kernelLevel = 1;
    root.raidDisks = 2;
    root.members = {{"sda1", "in_sync", "0"}, {"sdb1", "in_sync", "1"}};
    WriteArray(root);
    RAID_SYSTEM system{};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidSystemGet(&system));
    EXPECT_EQ(VEXA_ERR_RAID_SYSTEM_MISSING, VLIBCErrorCodeGet());
    // md0 could be read at this point, but the failure on md1 takes it back: both pointers are
    // null, and a half-filled structure does not reach the caller.
    EXPECT_EQ(nullptr, system.pRoot);
    EXPECT_EQ(nullptr, system.pSwap);
    EXPECT_TRUE(app.Logged("Failed to get information of /dev/md1"));

    // Starts as a copy of the root array and changes only the number and the members, so both
    // arrays are RAID1 of two disks. The same RAID_SYSTEM is then filled again, which works
    // because the failed call left it empty.
    MdArray swap = root;
    swap.number = 1;
    swap.members = {{"sda2", "in_sync", "0"}, {"sdb2", "in_sync", "1"}};
    WriteArray(swap);
    ASSERT_EQ(0, VEXARaidSystemGet(&system));
    EXPECT_STREQ("/dev/md0", system.pRoot->path);
    EXPECT_STREQ("/dev/md1", system.pSwap->path);
    // Freeing also resets both pointers to null, so the structure holds no dangling addresses
    // afterwards.
    VEXARaidSystemFree(&system);
    EXPECT_EQ(nullptr, system.pRoot);
    EXPECT_EQ(nullptr, system.pSwap);
}

// Values outside the known levels give -1, not a count of 0. A caller has to test for that before
// it subtracts the result from a number of disks.
TEST_F(RaidInfoTest, UnknownLevelsHaveNoRedundancy)
{
    EXPECT_EQ(-1, VEXARaidParityDiskCount(64, 4));
    EXPECT_EQ(-1, VEXARaidParityDiskCount(0, 4));
    EXPECT_TRUE(app.Logged("bad parameters: unknown raid level='64'"));
}

// Lists of arrays searched by the storage-space code: the member disks
// (sda to sdd) are internal.
using RaidSearchTest = storage_test::PortTest;

// Builds an array record in memory without a simulated kernel or sysfs behind it. Only fields the
// searches look at are set, and each member is in sync; counters such as raidDisks keep the values
// from the allocation. The caller owns the result, and here it passes to a list that frees it.
RAID_INFO *ArrayOf(int minor, int level, int syncState, std::vector<std::string> members)
{
    RAID_INFO *pInfo = VEXARaidInfoAlloc();
    pInfo->minor = minor;
    std::snprintf(pInfo->path, sizeof(pInfo->path), "/dev/md%d", minor);
    pInfo->level = level;
    pInfo->sync.state = syncState;
    for (const std::string &m : members) {
        RAID_DISK *pDisk = VEXARaidDiskListAlloc();
        std::snprintf(pDisk->path, sizeof(pDisk->path), "%s", m.c_str());
        pDisk->status = RAID_DISK_IN_SYNC;
        VEXARaidDiskListPush(&pInfo->pDisks, pDisk);
    }
    return pInfo;
}

// The filter's criteria work as alternatives, with one exception: a path that was asked for and
// does not match rules the array out before its sync state is considered. A filter with no
// criteria finds nothing instead of everything.
TEST_F(RaidSearchTest, FindsArraysByPathMemberPartitionOrSync)
{
    WriteDefaults();
    RAID_LIST *pRaw = nullptr;
    // The first push becomes the head and later ones go in right behind it, so the list runs md2,
    // md4, md3. This decides ties: sdc belongs to both md3 and md4, and a search for it finds md4.
    VEXARaidListPush(&pRaw, ArrayOf(2, RAID_LEVEL_RAID5, RAID_SYNC_IDLE, {"/dev/sda5", "/dev/sdb5"}));
    VEXARaidListPush(&pRaw, ArrayOf(3, RAID_LEVEL_RAID1, RAID_SYNC_RUNNING, {"/dev/sdc6", "/dev/sdd6"}));
    VEXARaidListPush(&pRaw, ArrayOf(4, RAID_LEVEL_RAID0, RAID_SYNC_STARTING, {"/dev/sda7", "/dev/sdc7"}));
    const vlibc::Owned<RAID_LIST, VEXARaidListFree> list(pRaw);
    // The filter takes the sync state and the partition number by pointer, where null means not
    // asked. That lets 0 be a real request for idle arrays, and these variables must live as long
    // as the table that points to them.
    const int idle = 0;
    const int syncing = 1;
    const int five = 5;
    const int seven = 7;
    const int eight = 8;
    // The filter's values are, in order, a path, the sync state, the partition number and the mode
    // telling how to read the path. With the path /dev/md4 and idle together, md2 is idle but has
    // another path and is passed over, so md4 is found by its path.
    struct Case {
        const char *name;
        RAID_LIST_FILTER filter;
        int ret;
        const char *found = nullptr;
    } cases[] = {
        {.name = "array path",
         .filter = {"/dev/md4", nullptr, nullptr, RAID_FILTER_ARRAY_PATH},
         .ret = 1,
         .found = "/dev/md4"},
        {.name = "array path of no array", .filter = {"/dev/md9", nullptr, nullptr, RAID_FILTER_ARRAY_PATH}, .ret = 0},
        {.name = "member disk",
         .filter = {"/dev/sdd", nullptr, nullptr, RAID_FILTER_MEMBER_DISK},
         .ret = 1,
         .found = "/dev/md3"},
        {.name = "member partition stands for its disk",
         .filter = {"/dev/sdc5", nullptr, nullptr, RAID_FILTER_MEMBER_DISK},
         .ret = 1,
         .found = "/dev/md4"},
        {.name = "a path of no mode matches nothing", .filter = {"/dev/md2", nullptr, nullptr, 0}, .ret = 0},
        {.name = "partition number", .filter = {nullptr, nullptr, &seven, 0}, .ret = 1, .found = "/dev/md4"},
        {.name = "partition number of no array", .filter = {nullptr, nullptr, &eight, 0}, .ret = 0},
        {.name = "idle", .filter = {nullptr, &idle, nullptr, 0}, .ret = 1, .found = "/dev/md2"},
        // raid0 cannot be rebuilding, whatever its counters say.
        {.name = "syncing", .filter = {nullptr, &syncing, nullptr, 0}, .ret = 1, .found = "/dev/md3"},
        {.name = "a path mismatch skips the array before its sync state",
         .filter = {"/dev/md4", &idle, nullptr, RAID_FILTER_ARRAY_PATH},
         .ret = 1,
         .found = "/dev/md4"},
        {.name = "partition or idle", .filter = {nullptr, &idle, &five, 0}, .ret = 1, .found = "/dev/md2"},
        {.name = "nothing asked", .filter = {nullptr, nullptr, nullptr, 0}, .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RAID_INFO *pFound = nullptr;
        // The result points into the list and is not a copy. It stays valid while the owner above
        // holds the list and must not be freed on its own.
        EXPECT_EQ(c.ret, VEXARaidListSearch(list.get(), &c.filter, &pFound));
        if (c.found) {
            ASSERT_NE(nullptr, pFound);
            EXPECT_STREQ(c.found, pFound->path);
        }
    }
    EXPECT_EQ(-1, VEXARaidListSearch(list.get(), nullptr, nullptr));

    RAID_DISK *pMember = nullptr;
    // The question is for the whole disk /dev/sdb, and the member found is its partition
    // /dev/sdb5. The search therefore reduces each member to its disk before comparing. The head
    // of the list is md2, whose members are on sda and sdb.
    ASSERT_EQ(1, VEXARaidDiskListSearch(list.get()->pInfo->pDisks, "/dev/sdb", &pMember));
    EXPECT_STREQ("/dev/sdb5", pMember->path);
    // Names are compared whole: a bare name is not the device path.
    EXPECT_EQ(0, VEXARaidDiskListSearch(list.get()->pInfo->pDisks, "sdb", nullptr));
    EXPECT_EQ(0, VEXARaidDiskListSearch(list.get()->pInfo->pDisks, "/dev/sdc", nullptr));
    EXPECT_EQ(-1, VEXARaidDiskListSearch(list.get()->pInfo->pDisks, nullptr, nullptr));
}

// Superblocks and membership.
using RaidSuperblockTest = vexasim::ApplianceTest;

// Two different UUIDs, one for each metadata format, so a test can tell which recorded output a
// value was taken from.
constexpr const char *kUuid12 = "1b2c3d4e:5f607182:93a4b5c6:d7e8f901";
constexpr const char *kUuid090 = "6a5b4c3d:2e1f0a9b:8c7d6e5f:4a3b2c1d";

// Feeds recorded mdadm texts to the superblock parser. A readable superblock gives 1, a disk
// without one gives 0, and text that cannot be understood gives -1, so broken output is not
// mistaken for a disk without RAID.
TEST_F(RaidSuperblockTest, RecordedExamineOutputs)
{
    // The expected superblock lists major, minor, UUID, array path, level, device count, role and
    // events. The UUID is left empty here because the loop works it out from the output. The array
    // path is made from the name: "nas:2" gives /dev/md2, and "101" without a host gives
    // /dev/md101. A spare has the role -1.
    struct Case {
        const char *name;
        std::string out;
        int ret;
        RAID_SUPERBLOCK sb = {};
    } cases[] = {
        {.name = "1.2 member",
         .out = storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 3"),
         .ret = 1,
         .sb = {1, 2, "", "/dev/md2", RAID_LEVEL_RAID5, 4, 3, 1234}},
        {.name = "1.2 spare",
         .out = storage_test::ExamineOutput12(kUuid12, "nas:3", "spare", "raid6"),
         .ret = 1,
         .sb = {1, 2, "", "/dev/md3", RAID_LEVEL_RAID6, 4, -1, 1234}},
        {.name = "1.2 raid10 without a host in its name",
         .out = storage_test::ExamineOutput12(kUuid12, "101", "Active device 0", "raid10"),
         .ret = 1,
         .sb = {1, 2, "", "/dev/md101", RAID_LEVEL_RAID10, 4, 0, 1234}},
        {.name = "1.2 raid4 counts as raid5",
         .out = storage_test::ExamineOutput12(kUuid12, "nas:4", "Active device 1", "raid4"),
         .ret = 1,
         .sb = {1, 2, "", "/dev/md4", RAID_LEVEL_RAID5, 4, 1, 1234}},
        {.name = "0.90 member",
         .out = storage_test::ExamineOutput090(kUuid090, 0, 1),
         .ret = 1,
         .sb = {0, 90, "", "/dev/md0", RAID_LEVEL_RAID1, 2, 1, 0}},
        {.name = "0.90 linear",
         .out = storage_test::ExamineOutput090(kUuid090, 1, 0, "linear"),
         .ret = 1,
         .sb = {0, 90, "", "/dev/md1", RAID_LEVEL_LINEAR, 2, 0, 0}},
        {.name = "a role mdadm should not print",
         .out = storage_test::ExamineOutput12(kUuid12, "nas:2", "Replacement device 3"),
         .ret = -1},
        {.name = "a version without a dot", .out = "        Version : 1\n", .ret = -1},
        {.name = "a whole disk without metadata", .out = "", .ret = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same error text goes with each row, also with those that succeed, so the parser must
        // not treat output on standard error as a failure. Only the row without output ends with
        // status 1.
        app.InstallFake("/sbin/mdadm", Answer(c.out.empty() ? 1 : 0, c.out, "mdadm: No md superblock detected\n"));
        RAID_SUPERBLOCK sb{};
        EXPECT_EQ(c.ret, VEXARaidSuperblockGet("/dev/sdb5", &sb));
        if (c.ret == 1) {
            EXPECT_EQ(c.sb.metaMajor, sb.metaMajor);
            EXPECT_EQ(c.sb.metaMinor, sb.metaMinor);
            EXPECT_STREQ(c.out.find(kUuid12) != std::string::npos ? kUuid12 : kUuid090, sb.uuid);
            EXPECT_STREQ(c.sb.mdPath, sb.mdPath);
            EXPECT_EQ(c.sb.level, sb.level);
            EXPECT_EQ(c.sb.raidDevices, sb.raidDevices);
            EXPECT_EQ(c.sb.role, sb.role);
            EXPECT_EQ(c.sb.events, sb.events);
        }
        const std::vector<vexasim::FakeCall> calls = app.Calls("/sbin/mdadm");
        // The guard is an ASSERT because back() on an empty vector is undefined. Only the last
        // call is compared, which is the one made for the current row.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ((std::vector<std::string>{"-E", "/dev/sdb5"}), calls.back().args);
    }
    EXPECT_TRUE(app.Logged("bad device order format: 'Replacement device 3'."));
    EXPECT_TRUE(app.Logged("bad version format: '1'."));
}

// Having no superblock is an ordinary answer, not an error. The number preset to -7 is still there
// afterwards, so callers may read it only when the result is 1.
TEST_F(RaidSuperblockTest, AWholeDiskWithoutMetadataBelongsToNoArray)
{
    app.InstallFake("/sbin/mdadm", Answer(1, "", "mdadm: No md superblock\n"));
    Appliance::WriteFile("/dev/sdb", "");
    RAID_SUPERBLOCK sb{};
    EXPECT_EQ(0, VEXARaidSuperblockGet("/dev/sdb", &sb));
    int n = -7;
    EXPECT_EQ(0, VEXARaidSuperblockMdMatch("/dev/sdb", &n));
    EXPECT_EQ(-7, n);
    // A disk is no array: its UUID cannot be asked.
    char uuid[64];
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidUuidGet("/dev/sdb", uuid, sizeof(uuid)));
    EXPECT_EQ(VEXA_ERR_RAID_BAD_PATH, VLIBCErrorCodeGet());
}

// The UUID is not read from the kernel but from the superblock of the member at the head of the
// list. Only sdd5 has a recorded superblock here, so asking another member would fail.
TEST_F(RaidSuperblockTest, UuidOfAnArrayFromItsFirstMember)
{
    storage_test::InstallExamineMdadm();
    MdArray a = Raid5OfFourOneFaulty();
    WriteArray(a);
    // The head of the member list is the last entry by name.
    storage_test::SetExamine("/dev/sdd5", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 3"));
    char uuid[64] = "";
    ASSERT_EQ(1, VEXARaidUuidGet("/dev/md2", uuid, sizeof(uuid)));
    EXPECT_STREQ(kUuid12, uuid);
    // The UUID has 35 characters, four groups of eight and three colons, and needs 36 bytes with
    // its terminator. A buffer of 8 gives an error and not a shortened UUID.
    char small[8];
    EXPECT_EQ(-1, VEXARaidUuidGet("/dev/md2", small, sizeof(small)));

    // Without its recorded output sdd5 has no superblock. For a bare disk that is a plain 0, but a
    // member of a running array ought to have one, so the 0 seen in the message becomes -1 here.
    unlink("/.vexasim/examine/sdd5");
    EXPECT_EQ(-1, VEXARaidUuidGet("/dev/md2", uuid, sizeof(uuid)));
    EXPECT_TRUE(app.Logged("Disk [/dev/sdd5] in RAID [/dev/md2] has no RAID superblock, ret=0"));

    // A running array without members gives -1, because there is no superblock to ask. The stopped
    // array below gives 0 instead, the same distinction VEXARaidInfoGet makes.
    MdArray empty;
    empty.number = 3;
    WriteArray(empty);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidUuidGet("/dev/md3", uuid, sizeof(uuid)));
    EXPECT_EQ(VEXA_ERR_RAID_NO_MEMBERS, VLIBCErrorCodeGet());

    MdArray stopped;
    stopped.number = 4;
    stopped.running = false;
    WriteArray(stopped);
    EXPECT_EQ(0, VEXARaidUuidGet("/dev/md4", uuid, sizeof(uuid)));
}

// The number is parsed from the array path of the superblock. For "nas:data" that path stays
// empty, which is why the logged text has nothing between its brackets, and the result is -1 and
// not the 0 of a disk without metadata.
TEST_F(RaidSuperblockTest, WhichArrayASuperblockNames)
{
    storage_test::InstallExamineMdadm();
    storage_test::SetExamine("/dev/sdb3", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 0"));
    storage_test::SetExamine("/dev/sdb5", storage_test::ExamineOutput12(kUuid12, "nas:data", "Active device 0"));
    int n = -1;
    EXPECT_EQ(1, VEXARaidSuperblockMdMatch("/dev/sdb3", &n));
    EXPECT_EQ(2, n);
    // A name without an array number names no array.
    EXPECT_EQ(-1, VEXARaidSuperblockMdMatch("/dev/sdb5", &n));
    EXPECT_TRUE(app.Logged("Failed to sscanf []"));
    EXPECT_EQ(-1, VEXARaidSuperblockMdMatch(nullptr, &n));
    EXPECT_TRUE(app.Logged("Bad parameters"));
}

// Where the superblock is looked for depends on the partition table. With the standard layout the
// data partition is asked, 3 for sdb and 5 for sdc; without it the superblock of the whole disk is
// asked.
TEST_F(RaidSuperblockTest, DisksInUseByAnArray)
{
    storage_test::InstallExamineMdadm();
    // Partition 1 and 2 of a disk with the standard layout.
    Appliance::InstallScript("/sbin/sfdisk", "case \"$3\" in\n"
                                             "-N1) echo \"$4\"1 256 4980735 4980480 fd ;;\n"
                                             "-N2) echo \"$4\"2 4980736 9175039 4194304 fd ;;\n"
                                             "esac\n");
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportraid=\"yes\"\n");
    storage_test::SetExamine("/dev/sdb3", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 0"));
    storage_test::SetExamine("/dev/sdc5", storage_test::ExamineOutput12(kUuid12, "nas:3", "Active device 1"));
    storage_test::SetExamine("/dev/sdd", storage_test::ExamineOutput12(kUuid12, "nas:101", "Active device 1"));
    storage_test::SetExamine("/dev/sde", storage_test::ExamineOutput12(kUuid12, "nas:5", "Active device 1"));
    // /dev/sdd shows the split: its whole-disk superblock counts only when the layout is missing,
    // and with the layout the same disk is unused. /dev/sde also has a whole-disk superblock, but
    // it names array 5 and is not accepted, while 101 on sdd is. /dev/sdf has none anywhere. Where
    // ret is 0 the number stays at its preset -1.
    struct Case {
        const char *disk;
        bool standardLayout;
        int ret;
        int n;
    } cases[] = {
        {"/dev/sdb", true, 1, 2},  {"/dev/sdc", true, 1, 3},   {"/dev/sdd", false, 1, 101},
        {"/dev/sdd", true, 0, -1}, {"/dev/sde", false, 0, -1}, {"/dev/sdf", false, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + (c.standardLayout ? " with the layout" : " without it"));
        if (!c.standardLayout) {
            // A failing sfdisk stands for a disk without a readable partition table. The script is
            // written anew for each row because rows with and without the layout alternate.
            Appliance::InstallScript("/sbin/sfdisk", "exit 1\n");
        } else {
            Appliance::InstallScript("/sbin/sfdisk", "case \"$3\" in\n"
                                                     "-N1) echo \"$4\"1 256 4980735 4980480 fd ;;\n"
                                                     "-N2) echo \"$4\"2 4980736 9175039 4194304 fd ;;\n"
                                                     "esac\n");
        }
        const std::string disk = c.disk;
        const int expectRet = c.ret;
        const int expectN = c.n;
        // Each row runs in a child process, so nothing the library keeps in memory from one
        // partition table can affect the next. The child ends with 1 for a wrong return value and
        // 2 for a wrong array number, which tells the two failures apart in the report.
        EXPECT_EQ(0, InChild([&] {
                      int n = -1;
                      if (VEXARaidDiskIsUsedByRaid(disk.c_str(), &n) != expectRet) {
                          return 1;
                      }
                      return n == expectN ? 0 : 2;
                  }));
    }
    EXPECT_EQ(-1, VEXARaidDiskIsUsedByRaid(nullptr, nullptr));
}

using RaidMemberTest = storage_test::PortTest;

// A disk belongs to an array when the superblock on the partition asked for carries the array's
// UUID. The array's own UUID comes from sdd5, the head of its member list, so that record has to
// exist before the first question.
TEST_F(RaidMemberTest, DiskOfAnArray)
{
    WriteDefaults();
    storage_test::InstallExamineMdadm();
    MdArray a = Raid5OfFourOneFaulty();
    WriteArray(a);
    storage_test::SetExamine("/dev/sdd5", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 3"));
    storage_test::SetExamine("/dev/sdb5", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 1"));
    // Names the same array and the same role as sdb5 and differs only in the UUID. It must be
    // refused, which shows that a matching name alone does not count.
    storage_test::SetExamine(
        "/dev/sdf5", storage_test::ExamineOutput12("00000000:11111111:22222222:33333333", "nas:2", "Active device 1"));
    storage_test::SetExamine("/dev/sdb3", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 1"));
    RAID_INFO *pRaw = nullptr;
    ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaw));
    const RaidInfoOwner info(pRaw);
    // Partition 0 means the partition number the members use, 5 in this array. Any other number is
    // taken as given, so partition 3 of sdb is accepted on the strength of its superblock although
    // no member uses it.
    struct Case {
        int partition;
        const char *disk;
        int ret;
    } cases[] = {
        {0, "/dev/sdb", 1},                                         // the members' partition, 5
        {5, "/dev/sdb", 1}, {3, "/dev/sdb", 1}, {0, "/dev/sdf", 0}, // another array's superblock
        {0, "/dev/sdg", 0},                                         // none at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.partition));
        EXPECT_EQ(c.ret, VEXARaidIsDiskBelongTo(info.get(), c.partition, c.disk));
    }
    // The membership calls stored the UUID in the info they were given, so the function changes
    // its argument; it is not a pure question.
    EXPECT_STREQ(kUuid12, info.get()->uuid);
    // A missing array is answered with 0, the same as a disk that does not belong to it, and not
    // with -1.
    EXPECT_EQ(0, VEXARaidIsDiskBelongTo(nullptr, 0, "/dev/sdb"));
}

// The layout of the system's disks comes from md0's members, and only when
// md0 has none from the internal disks, where with RAID a disk counts only
// when its data partition serves an array of the system (numbered up to 99).
TEST_F(RaidMemberTest, PartitionLayoutOfTheSystemDisks)
{
    storage_test::InstallExamineMdadm();
    // sda: RAID layout 6; sdb: RAID layout 2; sdc: plain layout 6; sdd:
    // nothing the table knows.
    Appliance::InstallScript("/sbin/sfdisk", "case \"$4$3\" in\n"
                                             "/dev/sda-N1) echo /dev/sda1 63 0 4980087 fd ;;\n"
                                             "/dev/sda-N2) echo /dev/sda2 4980150 0 4192965 fd ;;\n"
                                             "/dev/sdb-N1) echo /dev/sdb1 63 0 4980087 fd ;;\n"
                                             "/dev/sdb-N2) echo /dev/sdb2 4980150 0 1044225 fd ;;\n"
                                             "/dev/sdc-N1) echo /dev/sdc1 63 0 4980087 83 ;;\n"
                                             "/dev/sdc-N2) echo /dev/sdc2 4980150 0 4192965 82 ;;\n"
                                             "/dev/sdd-N1) echo /dev/sdd1 63 0 1000 fd ;;\n"
                                             "/dev/sdd-N2) echo /dev/sdd2 1063 0 1000 fd ;;\n"
                                             "esac\n");
    // sda's data partition names array 101, above the limit of 99, so sda does not count as an
    // internal disk of the system. sdb's names array 2 and counts, which is why the third case
    // ends with layout 2 although sda comes first.
    storage_test::SetExamine("/dev/sda3", storage_test::ExamineOutput12(kUuid12, "nas:101", "Active device 0"));
    storage_test::SetExamine("/dev/sdb3", storage_test::ExamineOutput12(kUuid12, "nas:2", "Active device 1"));
    // rootMembers become member entries of md0 and internalDisks become block devices. The first
    // row lists sdd1 first and still expects sda's layout, so the order comes from the names and
    // not from creation. In the second row sdb would give layout 2, but md0 has a member, so the
    // internal disks are not asked and the default is returned.
    struct Case {
        const char *name;
        std::vector<const char *> rootMembers = {};
        std::vector<const char *> internalDisks;
        bool raid;
        int version;
    } cases[] = {
        {.name = "the first member of md0 by name",
         .rootMembers = {"sdd1", "sdb1", "sda1"},
         .internalDisks = {"sdc"},
         .raid = true,
         .version = 6},
        {.name = "md0's members unknown: the default, not the internal disks",
         .rootMembers = {"sdd1"},
         .internalDisks = {"sda", "sdb"},
         .raid = true,
         .version = PARTITION_LAYOUT_VERSION_DEFAULT},
        {.name = "no md0: an internal disk whose data partition serves md2, not md101",
         .internalDisks = {"sda", "sdb"},
         .raid = true,
         .version = 2},
        {.name = "no md0 and no RAID: the first internal disk with a plain layout",
         .internalDisks = {"sda", "sdc"},
         .raid = false,
         .version = 6},
        {.name = "nothing recognised",
         .internalDisks = {"sdd"},
         .raid = true,
         .version = PARTITION_LAYOUT_VERSION_DEFAULT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDefaults(c.raid ? "supportraid=\"yes\"\n" : "");
        // The whole tree is removed so that md0 and disks of the previous row are gone; a leftover
        // md0 would keep the internal disks from being consulted. The empty folder is put back at
        // once, before the row's own entries are added.
        std::filesystem::remove_all("/sys/block");
        Appliance::MakeDirs("/sys/block");
        for (const char *member : c.rootMembers) {
            // Only the folder is made, without state or slot files, so for the layout the name of
            // the entry has to be enough.
            Appliance::MakeDirs(std::string("/sys/block/md0/md/dev-") + member);
        }
        for (const char *disk : c.internalDisks) {
            Appliance::MakeDirs(std::string("/sys/block/") + disk);
        }
        const int want = c.version;
        // The layout is asked for in a new process for each row, so a value remembered from an
        // earlier row cannot answer for this one. Exit status 1 means the call failed and 2 that
        // it returned another version.
        EXPECT_EQ(0, InChild([want] {
                      int version = 0;
                      if (VEXAPartitionLayoutGet(&version) != 0) {
                          return 1;
                      }
                      return version == want ? 0 : 2;
                  }));
    }
    EXPECT_EQ(-1, VEXAPartitionLayoutGet(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

} // namespace
