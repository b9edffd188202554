// RAID operations through mdadm: what mdadm is asked for each operation, how
// its results are judged, the files under "/tmp" that go with them, the
// polls of the waiting operations and the system arrays of a disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "child_process.h"
#include "loop_disk.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "storage/raid/raid_int.h"
#include "vexa/raid.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

using storage_test::MdArray;
using storage_test::WriteArray;
using vexasim::Appliance;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char *kMdadm = "/sbin/mdadm";

// The pauses the operations asked for, and what happens during each.
using Pauses = std::vector<std::chrono::microseconds>;
// Shared by the whole file and emptied in SetUp. A test that loops over cases and checks pauses
// has to empty it again for each case, or the counts add up.
Pauses gPauses;
// Lets a test change the simulated kernel between two polls, since the operation under test blocks
// the test's own thread. The callbacks capture locals of the test body by reference, so none may
// be left set once the body has returned.
std::function<void()> gDuringPause;

// Notes the requested length and returns without sleeping, so waits of days finish at once. The
// pause is recorded before the callback runs, so a callback that looks at gPauses finds the
// current pause already counted.
void RecordPause(std::chrono::microseconds pause)
{
    gPauses.push_back(pause);
    if (gDuringPause) {
        gDuringPause();
    }
}

// Puts the pause hook around each test. The base class's SetUp comes first and its TearDown last,
// so the simulated appliance is there for as long as the hook is in place.
class RaidOpsTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        gPauses.clear();
        gDuringPause = nullptr;
        // Installed last, when the recorded pauses and the callback are already reset. The hook
        // that was in place is kept so that TearDown can put it back.
        saved_ = vlibc::PauseHookSet(RecordPause);
    }
    void TearDown() override
    {
        vlibc::PauseHookSet(saved_);
        // The locals that the callback refers to ended with the test body, so it must not outlive
        // the test.
        gDuringPause = nullptr;
        PortTest::TearDown();
    }

    // Reduces the fake's log to argument lists without the program name, in the order of the
    // calls. The log grows across the cases of a test, which is why the loops delete
    // "/.vexasim/calls.log" before the operation they check.
    std::vector<Args> MdadmArgs() const
    {
        std::vector<Args> args;
        for (const vexasim::FakeCall &call : app.Calls(kMdadm)) {
            args.push_back(call.args);
        }
        return args;
    }

private:
    vlibc::PauseHook saved_ = nullptr;
};

// A response is an exit status followed by the two output texts. They are used up in order and the
// last one goes on answering: StopAndZero gives two responses for three calls and expects the
// third call to fail like the second.
vexasim::FakeSpec Answers(std::vector<vexasim::FakeResponse> responses)
{
    vexasim::FakeSpec spec;
    spec.responses = std::move(responses);
    return spec;
}

// Builds the string list that the specs take. The specs hold just the pointer from get(), so the
// returned owner must stay alive until the operation has returned.
vlibc::OwnedList Devices(const std::vector<std::string> &paths)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    for (const std::string &p : paths) {
        VLIBCSzListPush(list.ptr(), p.c_str());
    }
    return list;
}

using storage_test::InChild;

// Describes a sound array: the active count equals the slot count and the members are in sync.
// ArrayOfLevel(2, 5, 3) gives md2 with sda5, sdb5 and sdc5 in slots 0, 1 and 2. Tests that need a
// damaged array start from this one and change single fields.
MdArray ArrayOfLevel(int number, int kernelLevel, int raidDisks = 3)
{
    MdArray a;
    a.number = number;
    a.kernelLevel = kernelLevel;
    a.raidDisks = raidDisks;
    a.activeDisks = raidDisks;
    for (int i = 0; i < raidDisks; ++i) {
        // The disk letter is counted up from 'a', so the names hold for at most 26 members.
        a.members.push_back({std::string("sd") + static_cast<char>('a' + i) + "5", "in_sync", std::to_string(i)});
    }
    return a;
}

// Compares the whole argument list, so an option that is absent or out of place fails a case as
// surely as a wrong value. The table shows "--assume-clean" dropped for a resync, for raid0 and
// for linear, "-x" left out for raid0, raid10 and linear, and "-f" added for a mirror of one
// member.
TEST_F(RaidOpsTest, CreateAsksForTheLevelSlotsAndOptions)
{
    // Major and minor version, given to mdadm as "0.90". A null version in the other cases stands
    // for "1.2".
    const int v090[2] = {0, 90};
    struct Case {
        const char *name;
        int level;
        // Slots of the array without its spares. Slots that no device fills are passed as
        // "missing": the raid6 case has 4 slots and 3 devices of which 1 is a spare, so 4 - (3 -
        // 1) = 2 slots are missing.
        int designed;
        int spares = 0;
        std::vector<std::string> devices;
        int resync = 0;
        // In bytes, while mdadm gets KiB: 10 GiB becomes 10737418240 / 1024 = 10485760. Zero
        // leaves "-z" out.
        uint64_t size = 0;
        const int *version = nullptr;
        // In sectors of 512 bytes, passed on in KiB: 264192 / 2 gives "132096K". Zero leaves the
        // option out.
        uint64_t dataOffset = 0;
        Args args;
    } cases[] = {
        {.name = "raid5 of two with a missing slot",
         .level = RAID_LEVEL_RAID5,
         .designed = 3,
         .devices = {"/dev/sda3", "/dev/sdb3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l5", "-n3", "-x0", "/dev/sda3",
                  "/dev/sdb3", "missing"}},
        {.name = "raid1 of one member is forced",
         .level = RAID_LEVEL_RAID1,
         .designed = 1,
         .devices = {"/dev/sdc3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l1", "-f", "-n1", "-x0",
                  "/dev/sdc3"}},
        {.name = "raid1 that is to resync",
         .level = RAID_LEVEL_RAID1,
         .designed = 2,
         .devices = {"/dev/sda3", "/dev/sdb3"},
         .resync = 1,
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0", "/dev/sda3", "/dev/sdb3"}},
        {.name = "raid6 with a spare and two missing slots",
         .level = RAID_LEVEL_RAID6,
         .designed = 4,
         .spares = 1,
         .devices = {"/dev/sda3", "/dev/sdb3", "/dev/sdc3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l6", "-n4", "-x1", "/dev/sda3",
                  "/dev/sdb3", "/dev/sdc3", "missing", "missing"}},
        {.name = "raid10 takes the near layout and no spares",
         .level = RAID_LEVEL_RAID10,
         .designed = 4,
         .devices = {"/dev/sda3", "/dev/sdb3", "/dev/sdc3", "/dev/sdd3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "--assume-clean", "-R", "-l10", "-n4", "-pn2", "/dev/sda3",
                  "/dev/sdb3", "/dev/sdc3", "/dev/sdd3"}},
        {.name = "raid0 is never assumed clean",
         .level = RAID_LEVEL_RAID0,
         .designed = 2,
         .devices = {"/dev/sda3", "/dev/sdb3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l0", "-n2", "/dev/sda3", "/dev/sdb3"}},
        {.name = "linear",
         .level = RAID_LEVEL_LINEAR,
         .designed = 2,
         .devices = {"/dev/sda3", "/dev/sdb3"},
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-llinear", "-n2", "/dev/sda3", "/dev/sdb3"}},
        {.name = "an explicit size in KiB and the old metadata",
         .level = RAID_LEVEL_RAID1,
         .designed = 2,
         .devices = {"/dev/sda3", "/dev/sdb3"},
         .resync = 1,
         .size = 10ULL << 30,
         .version = v090,
         .args = {"-C", "/dev/md2", "-e", "0.90", "-amd", "-R", "-l1", "-n2", "-x0", "-z", "10485760", "/dev/sda3",
                  "/dev/sdb3"}},
        {.name = "an array made anew keeps the data offset of the old one",
         .level = RAID_LEVEL_RAID1,
         .designed = 2,
         .devices = {"/dev/sda5", "/dev/sdd5"},
         .resync = 1,
         .size = 1ULL << 30,
         .dataOffset = 264192,
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0", "-z", "1048576",
                  "--data-offset=132096K", "/dev/sda5", "/dev/sdd5"}},
        {.name = "a device name a shell would split stays one argument",
         .level = RAID_LEVEL_RAID1,
         .designed = 1,
         .devices = {"/dev/sdb3;touch /tmp/owned"},
         .resync = 1,
         .args = {"-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l1", "-f", "-n1", "-x0",
                  "/dev/sdb3;touch /tmp/owned"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.InstallFake(kMdadm);
        // Drops the calls of the case before, since the comparison below expects a log with one
        // entry.
        unlink("/.vexasim/calls.log");
        const vlibc::OwnedList devices = Devices(c.devices);
        RAID_CREATE_SPEC spec{"/dev/md2", c.version,     c.level,  c.spares,    c.designed,
                              c.size,     devices.get(), c.resync, c.dataOffset};
        EXPECT_EQ(0, VEXARaidCreate(&spec));
        // Wrapping the expected arguments in a list of one also proves that mdadm was started
        // exactly once.
        EXPECT_EQ((std::vector<Args>{c.args}), MdadmArgs());
    }
    // The part after the semicolon in the last case's device name would have created this file if
    // it had been run as a command. Looking once after the loop is enough, as nothing here removes
    // the file.
    EXPECT_FALSE(Appliance::Exists("/tmp/owned"));
}

// Each spec breaks one rule and has to be turned down before mdadm starts. With two devices, one
// slot and no spare there is a device too many, and two spares out of two devices leave no active
// member.
TEST_F(RaidOpsTest, CreateRefusesSpecsThatDoNotAddUp)
{
    app.InstallFake(kMdadm);
    const vlibc::OwnedList two = Devices({"/dev/sda3", "/dev/sdb3"});
    const vlibc::OwnedList none = Devices({});
    struct Case {
        const char *name;
        // The initialisers are positional: path, version, level, spares, designed count, size,
        // devices, resync, data offset. The last case's 2049 sectors are 1024.5 KiB, which cannot
        // be written as a whole number of KiB.
        RAID_CREATE_SPEC spec;
    } cases[] = {
        {"no path", {nullptr, nullptr, RAID_LEVEL_RAID1, 0, 2, 0, two.get(), 0}},
        {"no devices", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 2, 0, nullptr, 0}},
        {"negative spares", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, -1, 2, 0, two.get(), 0}},
        {"no designed member", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 0, 0, two.get(), 0}},
        {"more devices than slots", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 1, 0, two.get(), 0}},
        {"as many spares as devices", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 2, 2, 0, two.get(), 0}},
        {"an empty device list", {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 2, 0, none.get(), 0}},
        {"no such level", {"/dev/md2", nullptr, 64, 0, 2, 0, two.get(), 0}},
        {"a data offset mdadm cannot be given in KiB",
         {"/dev/md2", nullptr, RAID_LEVEL_RAID1, 0, 2, 0, two.get(), 1, 2049}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the code so that one left by the previous case cannot satisfy the check below.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXARaidCreate(&c.spec));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    EXPECT_EQ(-1, VEXARaidCreate(nullptr));
    EXPECT_TRUE(app.Logged("Bad parameters"));
    // Covers the whole table and the null spec at once, because the log is not cleared in between.
    EXPECT_TRUE(app.Calls(kMdadm).empty());
}

// A command line that is too long must be refused as a whole, because a shortened one would name
// fewer devices than were asked for. The twelve names here come to 578 characters before blanks
// and options, the first seven to 336, and the limit lies between the two.
TEST_F(RaidOpsTest, CreateThatDoesNotFitItsCommandIsNotRunCut)
{
    app.InstallFake(kMdadm);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("/dev/disk/by-path/pci-0000:00:1f.2-ata-" + std::to_string(i) + ".0-part3");
    }
    const vlibc::OwnedList devices = Devices(names);
    RAID_CREATE_SPEC spec{"/dev/md2", nullptr, RAID_LEVEL_RAID6, 0, 12, 0, devices.get(), 0};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidCreate(&spec));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Calls(kMdadm).empty());

    // Seven of them fit.
    const vlibc::OwnedList fewer = Devices(std::vector<std::string>(names.begin(), names.begin() + 7));
    // The count goes down together with the list. Left at 12, it would ask for five "missing"
    // slots on top of the seven devices.
    spec.designedCount = 7;
    spec.pDevices = fewer.get();
    EXPECT_EQ(0, VEXARaidCreate(&spec));
    EXPECT_EQ(1u, app.Calls(kMdadm).size());
}

// Pins the logged text down to its blanks: the doubled and tripled spaces belong to it, although
// mdadm itself receives clean arguments. Three slots with two devices account for the "missing" at
// the end.
TEST_F(RaidOpsTest, FailedCreateLogsItsCommandLine)
{
    app.InstallFake(kMdadm, Answers({{1, "", "mdadm: cannot open /dev/sdb3\n"}}));
    const vlibc::OwnedList devices = Devices({"/dev/sda3", "/dev/sdb3"});
    RAID_CREATE_SPEC spec{"/dev/md2", nullptr, RAID_LEVEL_RAID5, 0, 3, 0, devices.get(), 0};
    EXPECT_EQ(-1, VEXARaidCreate(&spec));
    EXPECT_TRUE(app.Logged("Failed to do '/sbin/mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l5  -n3  -x0   "
                           "/dev/sda3 /dev/sdb3 missing > /dev/null 2>&1'"));
}

// The number in the name of "/tmp/volume.N" is a size in GiB, so volume.1 means 1 << 20 = 1048576
// KiB. Create passes it as "-z" when the spec has no size of its own and the members are known to
// be large enough; otherwise it leaves the size to mdadm. The marker is still reported as found in
// both cases.
TEST_F(RaidOpsTest, VolumeMarkerSizesTheArray)
{
    // The smaller member decides: 2 GiB holds the 1 GiB of volume.1 but not the 3 GiB of volume.3,
    // although the other member would. Both disks must live until the loop is done.
    const vexasim::LoopDisk small("/dev/sda3", 2LL << 30);
    const vexasim::LoopDisk large("/dev/sdb3", 3LL << 30);
    struct Case {
        const char *name;
        std::function<void()> marker;
        std::vector<std::string> devices = {"/dev/sda3", "/dev/sdb3"};
        uint64_t size = 0;
        int found;
        // The size the lookup has to report. It is zero where no marker counts.
        uint64_t markerKiB = 0;
        Args sizeArgs;
    } cases[] = {
        {.name = "members large enough",
         .marker = [] { Appliance::WriteFile("/tmp/volume.1", ""); },
         .found = 1,
         .markerKiB = 1 << 20,
         .sizeArgs = {"-z", "1048576"}},
        {.name = "a member smaller than the volume",
         .marker = [] { Appliance::WriteFile("/tmp/volume.3", ""); },
         .found = 1,
         .markerKiB = 3 << 20,
         .sizeArgs = {}},
        {.name = "an explicit size wins",
         .marker = [] { Appliance::WriteFile("/tmp/volume.1", ""); },
         .size = 512ULL << 20,
         .found = 1,
         .markerKiB = 1 << 20,
         .sizeArgs = {"-z", "524288"}},
        {.name = "members that answer no size",
         .marker = [] { Appliance::WriteFile("/tmp/volume.1", ""); },
         .devices = {"/dev/sdx3"},
         .found = 1,
         .markerKiB = 1 << 20,
         .sizeArgs = {}},
        {.name = "no marker", .marker = [] {}, .found = 0, .sizeArgs = {}},
        {.name = "a link is no marker",
         .marker =
             [] {
                 Appliance::WriteFile("/var/run/volume.1", "");
                 // The link points to a regular file whose name would do, so being a link is the
                 // one thing that disqualifies it.
                 symlink("/var/run/volume.1", "/tmp/volume.1");
             },
         .found = 0,
         .sizeArgs = {}},
        {.name = "another user's file is no marker",
         .marker =
             [] {
                 Appliance::WriteFile("/tmp/volume.1", "");
                 // Name and type are right here, and the owner alone makes the difference.
                 chown("/tmp/volume.1", 1000, 1000);
             },
         .found = 0,
         .sizeArgs = {}},
        {.name = "a name without a number is no marker",
         .marker = [] { Appliance::WriteFile("/tmp/volume.x1", ""); },
         .found = 0,
         .sizeArgs = {}},
        {.name = "the first true marker counts",
         .marker =
             [] {
                 // Starts with a digit but is not a number as a whole. It must neither count as a
                 // marker nor keep the valid one beside it from being found.
                 Appliance::WriteFile("/tmp/volume.0x", "");
                 Appliance::WriteFile("/tmp/volume.1", "");
             },
         .found = 1,
         .markerKiB = 1 << 20,
         .sizeArgs = {"-z", "1048576"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves its files behind, so the names used in the table are all removed first.
        // For the link this takes away the link and not its target.
        for (const char *name : {"/tmp/volume.1", "/tmp/volume.3", "/tmp/volume.x1", "/tmp/volume.0x"}) {
            unlink(name);
        }
        c.marker();
        // Starts at a value no case expects, so the comparison shows that the lookup writes zero
        // when it finds no marker.
        uint64_t kib = 7;
        EXPECT_EQ(c.found, VEXARaidVolumeMarkerSizeGet(&kib));
        EXPECT_EQ(c.markerKiB, kib);

        app.InstallFake(kMdadm);
        unlink("/.vexasim/calls.log");
        const vlibc::OwnedList devices = Devices(c.devices);
        // The slot count follows the device list, so no "missing" arguments turn up and the size
        // is what varies between the cases.
        RAID_CREATE_SPEC spec{"/dev/md2",    nullptr, RAID_LEVEL_RAID1, 0, static_cast<int>(c.devices.size()), c.size,
                              devices.get(), 1};
        EXPECT_EQ(0, VEXARaidCreate(&spec));
        const std::vector<Args> calls = MdadmArgs();
        ASSERT_EQ(1u, calls.size());
        Args sizeArgs;
        // Takes "-z" with the argument after it. The bound stops one short of the end so that
        // reading the next argument stays inside the list, and sizeArgs stays empty when no size
        // was passed.
        for (std::size_t i = 0; i + 1 < calls[0].size(); ++i) {
            if (calls[0][i] == "-z") {
                sizeArgs = {calls[0][i], calls[0][i + 1]};
            }
        }
        EXPECT_EQ(c.sizeArgs, sizeArgs);
    }
}

// The forced spec has to give "-f" and "-u", the plain one neither, and both must put "--run"
// ahead of the members. The spec's fields are path, UUID, force flag and devices.
TEST_F(RaidOpsTest, AssembleAsksForTheArrayItsUuidAndMembers)
{
    app.InstallFake(kMdadm);
    const vlibc::OwnedList devices = Devices({"/dev/sda5", "/dev/sdb5"});
    RAID_ASSEMBLE_SPEC forced{"/dev/md2", "1b2c3d4e:5f607182:93a4b5c6:d7e8f901", 1, devices.get()};
    RAID_ASSEMBLE_SPEC plain{"/dev/md3", nullptr, 0, devices.get()};
    EXPECT_EQ(0, VEXARaidAssemble(&forced));
    EXPECT_EQ(0, VEXARaidAssemble(&plain));
    EXPECT_EQ(
        (std::vector<Args>{
            {"/dev/md2", "-A", "-f", "-u", "1b2c3d4e:5f607182:93a4b5c6:d7e8f901", "--run", "/dev/sda5", "/dev/sdb5"},
            {"/dev/md3", "-A", "--run", "/dev/sda5", "/dev/sdb5"},
        }),
        MdadmArgs());
    EXPECT_TRUE(app.Logged("Do cmd: '/sbin/mdadm /dev/md3 -A --run /dev/sda5 /dev/sdb5 > /dev/null 2>&1'"));

    // An array that did not come up is not reported as assembled.
    app.InstallFake(kMdadm, Answers({{1, "", "mdadm: /dev/md2 assembled from 1 drive - not enough\n"}}));
    EXPECT_EQ(-1, VEXARaidAssemble(&forced));

    const vlibc::OwnedList none = Devices({});
    RAID_ASSEMBLE_SPEC empty{"/dev/md2", nullptr, 0, none.get()};
    // The assemblies above are in the same log, so it is removed to show that the empty list and
    // the null spec start no mdadm.
    unlink("/.vexasim/calls.log");
    EXPECT_EQ(-1, VEXARaidAssemble(&empty));
    EXPECT_EQ(-1, VEXARaidAssemble(nullptr));
    EXPECT_TRUE(app.Calls(kMdadm).empty());
}

// The record takes the place of a spec: its path, UUID and member list become the arguments,
// without "-f".
TEST_F(RaidOpsTest, AssembleFromAnArrayRecord)
{
    RAID_INFO *pInfo = VEXARaidInfoAlloc();
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pInfo);
    std::snprintf(pInfo->path, sizeof(pInfo->path), "/dev/md4");
    std::snprintf(pInfo->uuid, sizeof(pInfo->uuid), "6a5b4c3d:2e1f0a9b:8c7d6e5f:4a3b2c1d");
    for (const char *path : {"/dev/sda6", "/dev/sdb6"}) {
        RAID_DISK *pDisk = VEXARaidDiskListAlloc();
        std::snprintf(pDisk->path, sizeof(pDisk->path), "%s", path);
        // The push puts the new entry at the front of the list. sda6 goes in first and therefore
        // comes last in the arguments expected below.
        VEXARaidDiskListPush(&pInfo->pDisks, pDisk);
    }
    app.InstallFake(kMdadm);
    EXPECT_EQ(0, VEXARaidAssembleByInfo(pInfo));
    EXPECT_EQ((std::vector<Args>{
                  {"/dev/md4", "-A", "-u", "6a5b4c3d:2e1f0a9b:8c7d6e5f:4a3b2c1d", "--run", "/dev/sdb6", "/dev/sda6"}}),
              MdadmArgs());

    app.InstallFake(kMdadm, Answers({{2, "", ""}}));
    EXPECT_EQ(-1, VEXARaidAssembleByInfo(pInfo));
    EXPECT_TRUE(app.Logged("Failed to assemble /dev/md4"));
}

// The level is read from the running array and decides the command: redundant levels take a plain
// "-a", linear has to be grown, and raid0 is refused without starting mdadm. The array is written
// anew for each case because they all use md2.
TEST_F(RaidOpsTest, AddByLevel)
{
    struct Case {
        const char *name;
        int kernelLevel;
        int ret;
        std::vector<Args> calls;
    } cases[] = {
        {"raid1", 1, 0, {{"/dev/md2", "-a", "/dev/sde5"}}},
        {"raid5", 5, 0, {{"/dev/md2", "-a", "/dev/sde5"}}},
        {"raid6", 6, 0, {{"/dev/md2", "-a", "/dev/sde5"}}},
        {"raid10", 10, 0, {{"/dev/md2", "-a", "/dev/sde5"}}},
        {"linear grows", -1, 0, {{"--grow", "/dev/md2", "-a", "/dev/sde5"}}},
        {"raid0 cannot take a member", 0, -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteArray(ArrayOfLevel(2, c.kernelLevel));
        app.InstallFake(kMdadm);
        unlink("/.vexasim/calls.log");
        EXPECT_EQ(c.ret, VEXARaidAdd("/dev/md2", "/dev/sde5"));
        EXPECT_EQ(c.calls, MdadmArgs());
    }
    // The number in this message is not the kernel's level: the refused case has kernel level 0
    // and logs 1.
    EXPECT_TRUE(app.Logged("Bad raid level to add disk: 1"));

    app.InstallFake(kMdadm);
    unlink("/.vexasim/calls.log");
    // No test array md9 was written, so its level cannot be found out and nothing may be run.
    EXPECT_EQ(-1, VEXARaidAdd("/dev/md9", "/dev/sde5"));
    EXPECT_TRUE(app.Logged("Failed to get RAID '/dev/md9' info. Can not add disk into it. "));
    EXPECT_TRUE(MdadmArgs().empty());

    WriteArray(ArrayOfLevel(2, 5));
    app.InstallFake(kMdadm, Answers({{2, "", "mdadm: /dev/sde5 not large enough\n"}}));
    EXPECT_EQ(-1, VEXARaidAdd("/dev/md2", "/dev/sde5"));
    // Both forms of the result are logged: exit status 2 and the raw wait status 2 << 8 = 512.
    EXPECT_TRUE(app.Logged(
        "Failed to '/sbin/mdadm /dev/md2 -a /dev/sde5 > /tmp/raid_add.log 2>&1', WEXITSTATUS(err) = 2, ret = 512"));
    EXPECT_EQ("mdadm: /dev/sde5 not large enough\n", Appliance::ReadFile("/tmp/raid_add.log"));
}

// Whatever stands at the log's path beforehand, afterwards it must be a regular file of root's
// that holds just this run's output. The 300 old characters are longer than the new text, so a log
// that was overwritten without being cut would show.
TEST_F(RaidOpsTest, AddLogIsRootsOwnFile)
{
    WriteArray(ArrayOfLevel(2, 5));
    struct Case {
        const char *name;
        std::function<void()> plant;
    } cases[] = {
        {"nothing there", [] {}},
        {"an old log of root's", [] { Appliance::WriteFile("/tmp/raid_add.log", std::string(300, 'x')); }},
        {"a link to a file of the system", [] { symlink("/etc/vexainfo.conf", "/tmp/raid_add.log"); }},
        {"another user's file",
         [] {
             Appliance::WriteFile("/tmp/raid_add.log", "planted\n", 0666);
             chown("/tmp/raid_add.log", 1000, 1000);
         }},
        {"a FIFO", [] { mkfifo("/tmp/raid_add.log", 0666); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, since the check at the end of the loop compares it to prove
        // that output did not go through the link.
        Appliance::WriteFile("/etc/vexainfo.conf", "hostname=\"nas\"\n");
        // Must come before plant(), as symlink and mkfifo fail on a name that already exists.
        unlink("/tmp/raid_add.log");
        c.plant();
        app.InstallFake(kMdadm, Answers({{0, "mdadm: added /dev/sde5\n", ""}}));
        EXPECT_EQ(0, VEXARaidAdd("/dev/md2", "/dev/sde5"));
        struct stat st {};
        // Looks at the name itself: stat would follow a link that was left in place and report its
        // target as a regular file.
        ASSERT_EQ(0, lstat("/tmp/raid_add.log", &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ("mdadm: added /dev/sde5\n", Appliance::ReadFile("/tmp/raid_add.log"));
        EXPECT_EQ("hostname=\"nas\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
    }
}

// The second argument is the number of members to add, not the new total: 4 + 2 gives "-n 6" for
// md2 and 2 + 1 gives "-n 3" for md3.
TEST_F(RaidOpsTest, GrowTheMemberCount)
{
    WriteArray(ArrayOfLevel(2, 5, 4));
    WriteArray(ArrayOfLevel(3, 1, 2));
    app.InstallFake(kMdadm);
    EXPECT_EQ(0, VEXARaidDevCountChange("/dev/md2", 2));
    EXPECT_EQ(0, VEXARaidDevCountChange("/dev/md3", 1));
    const std::vector<Args> calls = MdadmArgs();
    ASSERT_EQ(2u, calls.size());
    // The first four arguments are sliced off and the fifth is indexed below, so the length has to
    // be settled first. The fifth is matched by pattern because the digits in its name are not
    // fixed.
    ASSERT_EQ(5u, calls[0].size());
    EXPECT_EQ((Args{"--grow", "/dev/md2", "-n", "6"}), Args(calls[0].begin(), calls[0].begin() + 4));
    EXPECT_TRUE(std::regex_match(calls[0][4], std::regex("--backup-file=/etc/raid/bkp_reshape/md2_[0-9]{8}_[0-9]{6}")))
        << calls[0][4];
    // Growing a mirror needs no backup of a critical section.
    EXPECT_EQ((Args{"--grow", "/dev/md3", "-n", "3"}), calls[1]);
    struct stat st {};
    EXPECT_EQ(0, stat("/etc/raid/bkp_reshape", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // One pause of two seconds for each of the two grows.
    EXPECT_EQ((Pauses{2s, 2s}), gPauses);

    // A failed grow gives its wait status: a failure, not a success.
    app.InstallFake(kMdadm, Answers({{3, "", ""}}));
    // Exit status 3 comes back as 3 << 8 = 768, a positive number. Callers have to compare with
    // zero; a test for a negative result would miss this failure, while the refusals below do
    // return -1.
    EXPECT_EQ(3 << 8, VEXARaidDevCountChange("/dev/md3", 1));
    EXPECT_TRUE(app.Logged("mdadm failed to [/sbin/mdadm --grow /dev/md3 -n 3 >/dev/null 2>&1], errno=3"));

    EXPECT_EQ(-1, VEXARaidDevCountChange("/dev/md3", 0));
    EXPECT_TRUE(app.Logged("Bad parameters: diskCount=0 "));
    EXPECT_EQ(-1, VEXARaidDevCountChange("/dev/md9", 1));
}

// An mdadm that fails and removes members as the kernel would: "-f" marks
// the member faulty in sysfs, "-r" takes its entry away.
void InstallMemberMdadm(bool kernelLetsGo)
{
    // The script is called as "ARRAY OPTION MEMBER", so $1 and $3 without their directories name
    // the sysfs entry, as in "/sys/block/md2/md/dev-sdc5". With kernelLetsGo false, "-f" turns
    // into a no-op and the member stays "in_sync". The sysfs change is made before the exit status
    // is read, so it happens even when the script is told to fail.
    Appliance::InstallScript(kMdadm, std::string(R"(echo "$*" >> /.vexasim/mdadm.calls
dir="/sys/block/${1##*/}/md/dev-${3##*/}"
case "$2" in
-f) )") + (kernelLetsGo ? "echo faulty > \"$dir/state\"" : ":") +
                                         R"( ;;
-r) rm -r "$dir" ;;
esac
s=0
[ -f /.vexasim/mdadm.status ] && s=$(cat /.vexasim/mdadm.status)
exit "$s"
)");
}

// Removal with the fault flag has three steps: mark the member faulty, wait until sysfs shows that
// the kernel let go of it, then remove it. A failure in one step must keep the next from running,
// which the list of calls shows. mdadm's own failures come back as wait statuses, so exit 1 gives
// 256 and exit 4 gives 1024.
TEST_F(RaidOpsTest, RemoveAMember)
{
    struct Case {
        const char *name;
        bool kernelLetsGo;
        int fault;
        const char *status = nullptr; // mdadm's exit status
        int ret;
        std::vector<std::string> calls;
        // Stays empty where the member's state has changed by the first look. The member that
        // stays in use costs five pauses of one second before the removal is given up.
        Pauses pauses = {};
    } cases[] = {
        {.name = "failed first, then removed",
         .kernelLetsGo = true,
         .fault = 1,
         .ret = 0,
         .calls = {"/dev/md2 -f /dev/sdc5", "/dev/md2 -r /dev/sdc5"}},
        {.name = "removed without failing it",
         .kernelLetsGo = true,
         .fault = 0,
         .ret = 0,
         .calls = {"/dev/md2 -r /dev/sdc5"}},
        {.name = "a member the kernel keeps using is not removed",
         .kernelLetsGo = false,
         .fault = 1,
         .ret = -1,
         .calls = {"/dev/md2 -f /dev/sdc5"},
         .pauses = {1s, 1s, 1s, 1s, 1s}},
        {.name = "mdadm refuses",
         .kernelLetsGo = true,
         .fault = 1,
         .status = "1",
         .ret = 1 << 8,
         .calls = {"/dev/md2 -f /dev/sdc5"}},
        {.name = "mdadm refuses the removal",
         .kernelLetsGo = true,
         .fault = 0,
         .status = "4",
         .ret = 4 << 8,
         .calls = {"/dev/md2 -r /dev/sdc5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings sdc5 back in sync, since the case before may have marked it faulty or deleted its
        // entry.
        WriteArray(ArrayOfLevel(2, 5, 4));
        InstallMemberMdadm(c.kernelLetsGo);
        unlink("/.vexasim/mdadm.calls");
        unlink("/.vexasim/mdadm.status");
        if (c.status) {
            Appliance::WriteFile("/.vexasim/mdadm.status", c.status);
        }
        gPauses.clear();
        EXPECT_EQ(c.ret, VEXARaidRemoveDisk("/dev/md2", "/dev/sdc5", c.fault));
        EXPECT_EQ(c.calls, storage_test::MdadmCalls());
        EXPECT_EQ(c.pauses, gPauses);
    }
    EXPECT_TRUE(app.Logged("Failed to fault dev /dev/sdc5"));
    EXPECT_TRUE(app.Logged("Failed to remove '/dev/sdc5' from '/dev/md2', WEXITSTATUS(err) = 1, err = 256"));

    // Members that cannot be looked at are not taken for gone either.
    InstallMemberMdadm(true);
    unlink("/.vexasim/mdadm.calls");
    unlink("/.vexasim/mdadm.status");
    // "/dev/sdb" is no array and has no member entries in sysfs. The "-f" itself succeeds, but the
    // member's state cannot be read afterwards, so "-r" must not follow.
    EXPECT_EQ(-1, VEXARaidRemoveDisk("/dev/sdb", "/dev/sdc5", 1));
    EXPECT_EQ((std::vector<std::string>{"/dev/sdb -f /dev/sdc5"}), storage_test::MdadmCalls());
    EXPECT_EQ(-1, VEXARaidRemoveDisk(nullptr, "/dev/sdc5", 1));
}

// The second response serves both the second stop and the zeroing. Here a failure of mdadm comes
// back as -1 and not as a wait status.
TEST_F(RaidOpsTest, StopAndZero)
{
    app.InstallFake(kMdadm, Answers({{0, "", ""}, {1, "", ""}}));
    EXPECT_EQ(0, VEXARaidStop("/dev/md2"));
    EXPECT_EQ(-1, VEXARaidStop("/dev/md2"));
    EXPECT_TRUE(app.Logged("Failed to mdadm stop '/dev/md2'"));
    EXPECT_EQ(-1, VEXARaidSuperblockZero("/dev/sdb5"));
    EXPECT_TRUE(app.Logged("Failed to zero RAID superblock '/dev/sdb5'"));
    EXPECT_EQ((std::vector<Args>{{"-S", "/dev/md2"}, {"-S", "/dev/md2"}, {"--zero-superblock", "/dev/sdb5"}}),
              MdadmArgs());
}

// Identifies the array whose members are to be wiped. The members carry it in their examine
// output, and a device with another UUID has to be left alone.
constexpr const char *kUuid = "1b2c3d4e:5f607182:93a4b5c6:d7e8f901";

// A removed array's members, another array's member and a disk without one.
void WriteRemovedArray(Appliance &app)
{
    // Gives md2 the members sda5, sdb5 and sdc5, the same three whose examine text gets the
    // matching UUID below.
    WriteArray(ArrayOfLevel(2, 5, 3));
    storage_test::InstallExamineMdadm();
    for (const char *dev : {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}) {
        storage_test::SetExamine(dev, storage_test::ExamineOutput12(kUuid, "nas:2", "Active device 0"));
    }
    storage_test::SetExamine(
        "/dev/sdd5", storage_test::ExamineOutput12("00000000:11111111:22222222:33333333", "nas:3", "Active device 0"));
    // The wipe goes through this table in its order. sdd5 belongs to another array and sde has no
    // examine text, so both are examined and not wiped. The expected calls contain no examine of
    // vda.
    app.SetProcFile("/proc/partitions", "major minor  #blocks  name\n\n"
                                        " 254        0   10485760 vda\n"
                                        "   8        5 1948692480 sda5\n"
                                        "   8       21 1948692480 sdb5\n"
                                        "   8       37 1948692480 sdc5\n"
                                        "   8       53 1948692480 sdd5\n"
                                        "   8       64    2097152 sde\n");
}

TEST_F(RaidOpsTest, RemoveStopsAndWipesTheMembersOfTheArray)
{
    WriteRemovedArray(app);
    RAID_INFO *pRaw = nullptr;
    // The record has to be read while mdadm still succeeds and the array still exists. Reading it
    // already runs "-E /dev/sdc5", which is why that call heads the expected list.
    ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaw));
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pRaw);
    // Two refused stops before the third one works.
    Appliance::WriteFile("/.vexasim/mdadm.status", "1");
    int stops = 0;
    // The pause falls between two attempts to stop. Deleting the status file in the second pause
    // makes the script exit with 0 again, so the third stop is the one that works.
    gDuringPause = [&stops] {
        if (++stops == 2) {
            unlink("/.vexasim/mdadm.status");
        }
    };
    ASSERT_EQ(0, VEXARaidRemove(info.get()));
    // The stops must come before the first examine of the wipe, because members of a running array
    // are still in use. A device is zeroed right after its own examine has shown the matching
    // UUID.
    EXPECT_EQ((std::vector<std::string>{"-E /dev/sdc5", "-S /dev/md2", "-S /dev/md2", "-S /dev/md2", "-E /dev/sda5",
                                        "--zero-superblock /dev/sda5", "-E /dev/sdb5", "--zero-superblock /dev/sdb5",
                                        "-E /dev/sdc5", "--zero-superblock /dev/sdc5", "-E /dev/sdd5", "-E /dev/sde"}),
              storage_test::MdadmCalls());
    EXPECT_EQ((Pauses{1s, 1s}), gPauses);
    EXPECT_TRUE(app.Logged("Fail to stop [/dev/md2], try again"));
    EXPECT_TRUE(app.Logged("[Info] clean RAID superblock of /dev/md2"));
    EXPECT_TRUE(app.Logged("[Info] Clean RAID superblock on '/dev/sdb5'"));
}

TEST_F(RaidOpsTest, RemoveGivesUpAfterThreeStops)
{
    WriteRemovedArray(app);
    RAID_INFO *pRaw = nullptr;
    ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaw));
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pRaw);
    Appliance::WriteFile("/.vexasim/mdadm.status", "1");
    EXPECT_EQ(-1, VEXARaidRemove(info.get()));
    // The list ends with the third stop. No "--zero-superblock" follows, so an array that could
    // not be stopped keeps its superblocks.
    EXPECT_EQ((std::vector<std::string>{"-E /dev/sdc5", "-S /dev/md2", "-S /dev/md2", "-S /dev/md2"}),
              storage_test::MdadmCalls());
    EXPECT_TRUE(app.Logged("Reach RAID stop retry limit"));
    EXPECT_EQ(-1, VEXARaidRemove(nullptr));
}

TEST_F(RaidOpsTest, WipeStopsAtTheFirstFailure)
{
    WriteRemovedArray(app);
    // Replaces the script from WriteRemovedArray. The status file there applies to all calls
    // alike, while this test needs "-E" to succeed and the zeroing alone to fail.
    Appliance::InstallScript(kMdadm, R"(echo "$*" >> /.vexasim/mdadm.calls
case "$1" in
-E) f="/.vexasim/examine/${2##*/}"; [ -f "$f" ] && cat "$f" ;;
--zero-superblock) exit 1 ;;
esac
exit 0
)");
    RAID_INFO *pInfo = VEXARaidInfoAlloc();
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pInfo);
    EXPECT_EQ(-1, VEXARaidCleanSuperblock(kUuid, pInfo));
    // sdb5 and sdc5 match the UUID too, but the failure on sda5 ends the run before they are
    // examined.
    EXPECT_EQ((std::vector<std::string>{"-E /dev/sda5", "--zero-superblock /dev/sda5"}), storage_test::MdadmCalls());
    EXPECT_TRUE(app.Logged("Failed to clean suerblock of '/dev/sda5'"));
    EXPECT_EQ(-1, VEXARaidCleanSuperblock(nullptr, pInfo));
}

// The flag is written to the array's auto_remap attribute as 1 or 0. md5 has no such attribute,
// which gives error 0x2, ENOENT; "/dev/sda" is turned down for its path, as it names no md device.
TEST_F(RaidOpsTest, BadSectorRemapping)
{
    Appliance::WriteFile("/sys/block/md2/md/auto_remap", "0\n");
    EXPECT_EQ(0, VEXARaidBadSectorRemap("/dev/md2", 1));
    EXPECT_EQ("1\n", Appliance::ReadFile("/sys/block/md2/md/auto_remap"));
    EXPECT_EQ(0, VEXARaidBadSectorRemap("/dev/md2", 0));
    EXPECT_EQ("0\n", Appliance::ReadFile("/sys/block/md2/md/auto_remap"));
    EXPECT_EQ(-1, VEXARaidBadSectorRemap("/dev/md5", 1));
    EXPECT_TRUE(app.Logged("failed to echo 1 > /sys/block/md5/md/auto_remap, errno=0x2"));
    EXPECT_EQ(-1, VEXARaidBadSectorRemap("/dev/sda", 1));
    EXPECT_TRUE(app.Logged("invalide path /dev/sda"));
}

// The sync text reads "running done total". The wait sees 100 of 1000 first, then 400 and 900
// after a pause each, and after the third pause a sync that no longer runs, which ends it. The
// array is sound by then and satisfies the mask.
TEST_F(RaidOpsTest, RebuildWaitPollsUntilTheSyncEnds)
{
    MdArray a = ArrayOfLevel(2, 5, 3);
    a.sync = "1 100 1000";
    WriteArray(a);
    int polls = 0;
    gDuringPause = [&polls] {
        const char *syncs[] = {"1 400 1000", "1 900 1000", "0 0 0"};
        // Keeps the index inside the array if the wait should poll more often than expected, so
        // the test fails on the pause count instead of reading past the end.
        if (polls < 3) {
            Appliance::WriteFile(storage_test::MdModelDir(2) + "/sync", syncs[polls]);
        }
        ++polls;
    };
    EXPECT_EQ(0, VEXARaidRebuildWait("/dev/md2", RAID_STATUS_NORMAL));
    EXPECT_EQ((Pauses{30s, 30s, 30s}), gPauses);
}

// Covers the ways a wait can end other than by a finished sync. The mask names the states accepted
// at the end, and zero accepts whichever is reached.
TEST_F(RaidOpsTest, RebuildWaitEndings)
{
    struct Case {
        const char *name;
        MdArray array;
        int mask;
        int ret;
        std::size_t pauses;
        const char *logged = nullptr;
    };
    MdArray degraded = ArrayOfLevel(2, 5, 3);
    degraded.members[2].state = "faulty";
    degraded.activeDisks = 2;
    // Degraded with a spare at hand, the state just before a rebuild starts. No sync is running
    // yet, so ending at once would miss the rebuild. The wait looks again six times and then
    // judges the state as it is.
    MdArray waitingForSpare = degraded;
    waitingForSpare.raidDisks = 3;
    waitingForSpare.spareDisks = 1;
    waitingForSpare.activeDisks = 2;
    // Nothing moves these figures during the pauses. The wait gives up after 240 polls without
    // progress, which at 30 seconds a poll is two hours.
    MdArray stalled = ArrayOfLevel(2, 5, 3);
    stalled.sync = "1 500 1000";
    MdArray starting = ArrayOfLevel(2, 5, 3);
    starting.sync = "1 0 1000";
    MdArray gone = ArrayOfLevel(2, 5, 3);
    gone.running = false;
    const Case cases[] = {
        {.name = "sound", .array = ArrayOfLevel(2, 5, 3), .mask = RAID_STATUS_NORMAL, .ret = 0, .pauses = 0},
        {.name = "degraded is not what was asked for",
         .array = degraded,
         .mask = RAID_STATUS_NORMAL,
         .ret = -1,
         .pauses = 0,
         .logged = "/dev/md2 build error, status is 2, rebuilding: 0"},
        {.name = "without a mask any end will do", .array = degraded, .mask = 0, .ret = 0, .pauses = 0},
        {.name = "a spare about to join is waited for six times",
         .array = waitingForSpare,
         .mask = RAID_STATUS_NORMAL | RAID_STATUS_DEGRADED,
         .ret = 0,
         .pauses = 6},
        {.name = "a sync that stopped moving is given up",
         .array = stalled,
         .mask = RAID_STATUS_NORMAL,
         .ret = -1,
         .pauses = 240,
         .logged = "/dev/md2 sync stalled at 500 of 1000"},
        {.name = "a sync that never starts is given up",
         .array = starting,
         .mask = 0,
         .ret = -1,
         .pauses = 240,
         .logged = "/dev/md2 sync stalled at 0 of 1000"},
        {.name = "an array that cannot be read",
         .array = gone,
         .mask = 0,
         .ret = -1,
         .pauses = 5,
         .logged = "Failed to get /dev/md2 info, error=[0x600], return=0, retry=5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rewrites the array's status, sync text and member states, so a case does not see what
        // the one before left in them.
        WriteArray(c.array);
        gPauses.clear();
        EXPECT_EQ(c.ret, VEXARaidRebuildWait("/dev/md2", c.mask));
        EXPECT_EQ(c.pauses, gPauses.size());
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

// Checks the upper limit on the whole wait, which has to hold even when the check for a stalled
// sync does not trigger.
TEST_F(RaidOpsTest, RebuildWaitEndsWithinTwoWeeksWhateverTheKernelSays)
{
    MdArray a;
    a.number = 2;
    a.sync = "1 1 100000000";
    WriteArray(a);
    uint64_t done = 1;
    std::size_t polls = 0;
    // One step in 200 polls stays under the 240 after which a sync counts as stalled. The limit of
    // 40320 polls leaves room for about 201 steps, far from the total of 100000000, so the sync
    // cannot finish either.
    gDuringPause = [&] {
        // A little further now and then, never stalled for long.
        if (++polls % 200 == 0) {
            Appliance::WriteFile(storage_test::MdModelDir(2) + "/sync", "1 " + std::to_string(++done) + " 100000000");
        }
    };
    EXPECT_EQ(-1, VEXARaidRebuildWait("/dev/md2", 0));
    // Polls of 30 seconds make 120 an hour, so 14 days are 14 * 24 * 120 = 40320.
    EXPECT_EQ(14u * 24 * 120, gPauses.size());
    EXPECT_TRUE(app.Logged("/dev/md2 still syncing after 40320 polls"));
}

// Partition 1 of a disk goes into md0 and partition 2 into md1. The second step depends on
// swap_disks, which lists disks by number: sdc is disk 3, so "1 3" includes it and "1 2" does not.
// Without a list the disk is taken to carry swap.
TEST_F(RaidOpsTest, SystemPartitionsJoinTheSystemArrays)
{
    WriteArray(ArrayOfLevel(0, 1, 2));
    WriteArray(ArrayOfLevel(1, 1, 2));
    struct Case {
        const char *name;
        const char *swapDisks; // nullptr: no list
        std::vector<Args> calls;
    } cases[] = {
        {"a disk that carries swap", "1 3", {{"/dev/md0", "-a", "/dev/sdc1"}, {"/dev/md1", "-a", "/dev/sdc2"}}},
        {"a disk without swap", "1 2", {{"/dev/md0", "-a", "/dev/sdc1"}}},
        {"no list of swap disks", nullptr, {{"/dev/md0", "-a", "/dev/sdc1"}, {"/dev/md1", "-a", "/dev/sdc2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/vexainfo.conf",
                             c.swapDisks ? std::string("swap_disks=\"") + c.swapDisks + "\"\n" : "hostname=\"nas\"\n");
        unlink("/tmp/swap_disks");
        app.InstallFake(kMdadm);
        unlink("/.vexasim/calls.log");
        // Runs in a child process, so what the library keeps in memory about the configuration
        // cannot pass from one case to the next. The calls can still be checked here because the
        // fake logs them to a file.
        EXPECT_EQ(0, InChild([] { return VEXARaidSystemAdd("/dev/sdc"); }));
        EXPECT_EQ(c.calls, MdadmArgs());
    }
    app.InstallFake(kMdadm, Answers({{1, "", ""}}));
    // Turns the expected -1 into 0 inside the child, so that zero means success for this check as
    // well.
    EXPECT_EQ(0, InChild([] { return VEXARaidSystemAdd("/dev/sdc") == -1 ? 0 : 1; }));
    EXPECT_TRUE(app.Logged("Failed to add /dev/sdc1 into /dev/md0"));
}

// Builds an array record by hand, with the given status for each member, so that no md device or
// mdadm is needed. The caller owns the result; in the test below it passes to the RAID_SYSTEM and
// is freed with it.
RAID_INFO *SystemArray(const char *path, const std::vector<std::pair<std::string, int>> &members)
{
    RAID_INFO *pInfo = VEXARaidInfoAlloc();
    std::snprintf(pInfo->path, sizeof(pInfo->path), "%s", path);
    for (const auto &[member, status] : members) {
        RAID_DISK *pDisk = VEXARaidDiskListAlloc();
        std::snprintf(pDisk->path, sizeof(pDisk->path), "%s", member.c_str());
        pDisk->status = status;
        VEXARaidDiskListPush(&pInfo->pDisks, pDisk);
    }
    return pInfo;
}

// A disk is sound when its root member is in sync and its place in the swap array agrees with
// swap_disks. Disagreement counts as damage in both directions: sdc is listed but missing from
// swap, and sda with the list "2" is in the swap array without being listed, although both its
// members are in sync.
TEST_F(RaidOpsTest, HowADiskStandsInTheSystemArrays)
{
    RAID_SYSTEM system{};
    system.pRoot = SystemArray("/dev/md0", {{"/dev/sda1", RAID_DISK_IN_SYNC},
                                            {"/dev/sdb1", RAID_DISK_FAULTY},
                                            {"/dev/sdc1", RAID_DISK_IN_SYNC},
                                            {"/dev/sdd1", RAID_DISK_REBUILDING}});
    system.pSwap = SystemArray(
        "/dev/md1",
        {{"/dev/sda2", RAID_DISK_IN_SYNC}, {"/dev/sdb2", RAID_DISK_IN_SYNC}, {"/dev/sdd2", RAID_DISK_ERROR}});
    struct Case {
        const char *name;
        const char *disk;
        const char *swapDisks; // nullptr: no list
        // 1 when the disk is in at least one of the two arrays, 0 when it is in neither.
        int ret;
        int cls;
        int root;
        int swap;
    } cases[] = {
        {"sound in both", "/dev/sda", "1 2 3 4", 1, RAID_SYSTEM_DISK_SOUND, RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC},
        {"a partition stands for its disk", "/dev/sda3", "1 2 3 4", 1, RAID_SYSTEM_DISK_SOUND, RAID_DISK_IN_SYNC,
         RAID_DISK_IN_SYNC},
        {"faulty in root", "/dev/sdb", "1 2 3 4", 1, RAID_SYSTEM_DISK_DAMAGED, RAID_DISK_FAULTY, RAID_DISK_IN_SYNC},
        {"carries swap but is not in the swap array", "/dev/sdc", "1 2 3 4", 1, RAID_SYSTEM_DISK_DAMAGED,
         RAID_DISK_IN_SYNC, RAID_DISK_NOT_MEMBER},
        {"no swap, not in the swap array", "/dev/sdc", "1 2", 1, RAID_SYSTEM_DISK_SOUND, RAID_DISK_IN_SYNC,
         RAID_DISK_NOT_MEMBER},
        {"no swap but found in the swap array", "/dev/sda", "2", 1, RAID_SYSTEM_DISK_DAMAGED, RAID_DISK_IN_SYNC,
         RAID_DISK_IN_SYNC},
        {"no list: every disk carries swap", "/dev/sdd", nullptr, 1, RAID_SYSTEM_DISK_DAMAGED, RAID_DISK_REBUILDING,
         RAID_DISK_ERROR},
        {"no list, sound", "/dev/sda", nullptr, 1, RAID_SYSTEM_DISK_SOUND, RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC},
        {"in neither", "/dev/sde", "1 2 3 4", 0, RAID_SYSTEM_DISK_NOT_MEMBER, RAID_DISK_NOT_MEMBER,
         RAID_DISK_NOT_MEMBER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/vexainfo.conf",
                             c.swapDisks ? std::string("swap_disks=\"") + c.swapDisks + "\"\n" : "hostname=\"nas\"\n");
        unlink("/tmp/swap_disks");
        const std::string disk = c.disk;
        const Case want = c;
        // The child's result tells which check failed: 1 or 3 for the return value of the detailed
        // or the summary call, 2 for the member statuses, 4 for the class.
        EXPECT_EQ(0, InChild([&] {
                      // Starts away from the expected statuses, so an output that was left
                      // unwritten shows up in the comparison.
                      int root = -7;
                      int swap = -7;
                      if (VEXARaidSystemDiskStatusDetailGet(&system, disk.c_str(), &root, &swap) != want.ret) {
                          return 1;
                      }
                      if (root != want.root || swap != want.swap) {
                          return 2;
                      }
                      int cls = -7;
                      if (VEXARaidSystemDiskStatusGet(&system, disk.c_str(), &cls) != want.ret) {
                          return 3;
                      }
                      return cls == want.cls ? 0 : 4;
                  }));
    }
    // Borrows the root array from system and must not be freed itself. Both calls need the two
    // arrays and fail when one is absent, even for a disk that is sound in the other.
    RAID_SYSTEM half{system.pRoot, nullptr};
    int root = 0;
    int swap = 0;
    EXPECT_EQ(-1, VEXARaidSystemDiskStatusDetailGet(&half, "/dev/sda", &root, &swap));
    EXPECT_EQ(-1, VEXARaidSystemDiskStatusGet(&half, "/dev/sda", nullptr));
    EXPECT_TRUE(app.Logged("Fail to get system disk detail status"));
    // Frees both records, so it has to come after the last use of half, which shares pRoot.
    VEXARaidSystemFree(&system);
}

// The marker's name is "/.scrubbing." followed by the last part of the path: "/volume1" gives
// "/.scrubbing.volume1" and "/dev/md2" gives "/.scrubbing.md2".
TEST_F(RaidOpsTest, DataScrubbingMarkerIsRemovedOnlyAsAFile)
{
    Appliance::WriteFile("/.scrubbing.volume1", "");
    EXPECT_EQ(0, VEXARaidRemoveDataScrubbing("/volume1"));
    EXPECT_FALSE(Appliance::Exists("/.scrubbing.volume1"));
    // The marker is already gone, and having nothing to remove counts as success.
    EXPECT_EQ(0, VEXARaidRemoveDataScrubbing("/volume1"));

    Appliance::MakeDirs("/.scrubbing.md2");
    // A directory under the marker's name is left in place and still reported as success, so a
    // zero result does not prove that the name is free.
    EXPECT_EQ(0, VEXARaidRemoveDataScrubbing("/dev/md2"));
    EXPECT_TRUE(Appliance::Exists("/.scrubbing.md2"));
    Appliance::WriteFile("/etc/keep", "x");
    symlink("/etc/keep", "/.scrubbing.volume2");
    EXPECT_EQ(0, VEXARaidRemoveDataScrubbing("/volume2"));
    // The file behind the link has to survive. What becomes of the link itself is not checked.
    EXPECT_TRUE(Appliance::Exists("/etc/keep"));

    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidRemoveDataScrubbing(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The root path has no last part to build a marker name from.
    EXPECT_EQ(-1, VEXARaidRemoveDataScrubbing("/"));
}

} // namespace
