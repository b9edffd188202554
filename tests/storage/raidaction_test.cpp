// The RAID actions planned when disks join a multi-array space: partitions
// added to the arrays on their numbers, repairs, mirrors and migrations of
// a RAID 1, new arrays on numbers no array uses, and the spaces and arrays
// that cannot be planned. Then the actions carried out against recording
// tools and the md model: their order, the migration of a RAID 1 to RAID 5
// over its data in place, and the failures that end an apply.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_dump_fixture.h"
#include "storage/raid/raid_int.h"
#include "vexa/lock.h"
#include "vexa/raidaction.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

using storage_test::MdArray;
using storage_test::MdMember;
using storage_test::WriteArray;
using vexasim::Appliance;

// The defaults make md2 a healthy RAID 5 of three members, so a case spells out just what differs.
// Members are whole device paths, which Array() turns into the library's records.
struct ArraySpec {
    int number = 2;
    int level = RAID_LEVEL_RAID5;
    int status = RAID_STATUS_NORMAL;
    // The designed number of members, kept apart from members.size(): a degraded array is written
    // as raidDisks 3 with two members.
    int raidDisks = 3;
    std::vector<std::string> members = {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"};
};

// One planning run: a space, the partition numbers and new disks offered to it, and what must come
// back. The defaults describe an expand of a multi-array space with redundancy 1 that succeeds and
// plans nothing.
struct Case {
    const char *name = "";
    int task = SPACE_TASK_EXPAND;
    int deviceType = SPACE_DEVICE_MULTI_ARRAY;
    int redundancy = 1;
    std::vector<ArraySpec> arrays = {};
    std::vector<int> partitions = {};    // one plan entry per number
    // Each plan entry gets this same list. The planner joins disk and number, so number 5 on
    // /dev/sdd comes back as /dev/sdd5.
    std::vector<std::string> disks = {}; // the new disks of every entry
    int result = 0;
    // Compared in failing cases too, where it stays empty: a plan that ends in -1 must hand back
    // no actions.
    std::vector<std::string> actions = {}; // "code path level: parts" in list order
    // Null skips the log check.
    const char *logged = nullptr;
};

// Builds the library's record of an array from its spec. The result is a raw allocation that the
// callers hand to a space with VEXARaidListPush.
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
        // Members are in sync whatever the status of the array says; a missing disk is shown by
        // leaving it out of the list, not by a bad member.
        d->status = RAID_DISK_IN_SYNC;
        VEXARaidDiskListPush(&r->pDisks, d);
    }
    return r;
}

// Flattens an action to one line so that a whole plan compares as strings. Code 5 on md2 with two
// parts gives "5 /dev/md2 4: /dev/sdd5 /dev/sde5". The level is the value of the RAID_LEVEL
// constant, not the RAID number: RAID 1 reads 2, RAID 5 reads 4 and RAID 6 reads 8.
std::string Text(const SPACE_RAID_ACTION *a)
{
    std::string text = std::to_string(a->action) + " " + a->path + " " + std::to_string(a->level) + ":";
    for (int i = 0; i < a->pParts->count; ++i) {
        text += std::string(" ") + VLIBCSzListGet(a->pParts, i);
    }
    return text;
}

// Gives every planning case the same kernel view. md3 is there even when the case's space holds
// md2 alone, so a new array named md4 shows that the number was chosen from what the kernel runs
// and not from the space's own list.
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

// Turns the case into a space and a linked plan, asks for the decision and compares the returned
// list as text. Nothing is carried out here; the apply tests below do that.
TEST_P(RaidActionTest, PlansTheActions)
{
    const Case &c = GetParam();
    SPACE_INFO *s = VEXASpaceInfoAlloc();
    // Owns the space from here on, so it is also freed when an ASSERT below leaves the test early.
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> space(s);
    std::snprintf(s->path, sizeof(s->path), "/dev/vg1");
    s->deviceType = c.deviceType;
    s->redundancy = c.redundancy;
    for (const ArraySpec &a : c.arrays) {
        ASSERT_EQ(0, VEXARaidListPush(&s->pRaidList, Array(a)));
    }
    // Sized once and never grown: the entries point at each other inside this vector, and a
    // reallocation would leave those links dangling.
    std::vector<SPACE_RAID_PLAN> plan(c.partitions.size());
    // Owns the disk lists that the plan entries merely point to, so it has to live until the
    // decision has been made.
    std::vector<vlibc::OwnedList> lists;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        lists.emplace_back(VLIBCSzListAlloc(128));
        for (const std::string &d : c.disks) {
            // The push takes the address of the list pointer and may change it, which is why the
            // plan entry below reads the pointer only after the last disk was pushed.
            VLIBCSzListPush(lists.back().ptr(), d.c_str());
        }
        // The 1 and 2 are markers for the two counts, which must turn up unchanged in every
        // action. The last entry ends the chain with null: partitions 5, 6, 7 link as 5 to 6 to 7
        // to null.
        plan[i] = {c.partitions[i], 1, 2, lists.back().get(), i + 1 < plan.size() ? &plan[i + 1] : nullptr};
    }
    // Starts as null, so a decision that fails without touching it reads as an empty list below.
    SPACE_RAID_ACTION *pActions = nullptr;
    EXPECT_EQ(c.result, VEXASpaceRaidActionDecide(c.task, s, plan.empty() ? nullptr : plan.data(), &pActions));
    const vlibc::Owned<SPACE_RAID_ACTION, VEXASpaceRaidActionFree> actions(pActions);
    std::vector<std::string> texts;
    for (const SPACE_RAID_ACTION *a = pActions; a; a = a->pNext) {
        texts.push_back(Text(a));
        // These are the markers set in the plan entries, checked on each action whatever its kind.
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
// No number is given, so both mirrors below are md2 by default and sit on partition 5 like kMd2.
const ArraySpec kMirrorOne = {.level = RAID_LEVEL_RAID1, .raidDisks = 1, .members = {"/dev/sda5"}};
const ArraySpec kMirrorTwo = {.level = RAID_LEVEL_RAID1, .raidDisks = 2, .members = {"/dev/sda5", "/dev/sdb5"}};

// The codes are 1 for a new array, 4 for a repair, 5 for added disks, 7 for a mirror and 8 for a
// migration. A number no array uses needs at least two new partitions: two make a RAID 1, three a
// RAID 5, and four with redundancy 2 a RAID 6, while one plans nothing and still succeeds. In the
// first case md2, md3 and md4 are planned in that order and listed as md2, md4, md3.
// UnknownRedundancy uses partition 9, which no array has, to reach the choice of a new array's
// size.
INSTANTIATE_TEST_SUITE_P(
    Plans, RaidActionTest,
    testing::Values(
        // The first action stays first; later ones follow it newest first.
        Case{.name = "TwoNewDisksJoinTheArraysAndMakeARaid1",
             .arrays = {kMd2, kMd3},
             .partitions = {5, 6, 7},
             .disks = {"/dev/sdd", "/dev/sde"},
             .actions = {"5 /dev/md2 4: /dev/sdd5 /dev/sde5", "1 /dev/md4 2: /dev/sdd7 /dev/sde7",
                         "5 /dev/md3 4: /dev/sdd6 /dev/sde6"}},
        Case{.name = "ThreeNewDisksMakeARaid5",
             .arrays = {kMd2, kMd3},
             .partitions = {7},
             .disks = {"/dev/sdd", "/dev/sde", "/dev/sdf"},
             .actions = {"1 /dev/md4 4: /dev/sdd7 /dev/sde7 /dev/sdf7"}},
        Case{.name = "RedundancyTwoMakesARaid6",
             .redundancy = 2,
             .arrays = {kMd2},
             .partitions = {6},
             .disks = {"/dev/sdd", "/dev/sde", "/dev/sdf", "/dev/sdg"},
             .actions = {"1 /dev/md4 8: /dev/sdd6 /dev/sde6 /dev/sdf6 /dev/sdg6"}},
        Case{.name = "OneNewPartitionIsNoNewArray", .arrays = {kMd2}, .partitions = {6}, .disks = {"/dev/sdd"}},
        Case{.name = "OneDiskRaid1GetsAMirror",
             .arrays = {kMirrorOne},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .actions = {"7 /dev/md2 2: /dev/sdd5"}},
        Case{.name = "OneDiskRaid1WithTwoBecomesRaid5",
             .arrays = {kMirrorOne},
             .partitions = {5},
             .disks = {"/dev/sdd", "/dev/sde"},
             .actions = {"8 /dev/md2 2: /dev/sdd5", "5 /dev/md2 2: /dev/sde5"}},
        Case{.name = "TwoDiskRaid1MigratesOnItsSecondMember",
             .arrays = {kMirrorTwo},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .actions = {"8 /dev/md2 2: /dev/sdb5", "5 /dev/md2 2: /dev/sdd5"}},
        Case{.name = "DegradedRaid5IsRepairedFirst",
             .arrays = {{.status = RAID_STATUS_DEGRADED, .members = {"/dev/sda5", "/dev/sdb5"}}},
             .partitions = {5},
             .disks = {"/dev/sdd", "/dev/sde"},
             .actions = {"4 /dev/md2 4: /dev/sdd5", "5 /dev/md2 4: /dev/sde5"}},
        Case{.name = "CrashedArray",
             .arrays = {{.status = RAID_STATUS_CRASHED}},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "RAID should not be crashed"},
        Case{.name = "Raid0InTheSpace",
             .arrays = {{.level = RAID_LEVEL_RAID0}},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "KZB RAID should not contains RAID other than RAID 1/5/6"},
        Case{.name = "ThreeDiskRaid1",
             .arrays = {{.level = RAID_LEVEL_RAID1, .raidDisks = 3}},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "illegal designed disk count: 3 "},
        Case{.name = "SingleDiskSpace",
             .deviceType = SPACE_DEVICE_DISK,
             .arrays = {kMd2},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "Single Disk Space can not decide RAID action"},
        Case{.name = "OneArraySpace",
             .deviceType = SPACE_DEVICE_ARRAY,
             .arrays = {kMd2},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "Not support customize and Multiple RAID yet"},
        Case{.name = "MixedArraySpace",
             .deviceType = SPACE_DEVICE_MIXED_ARRAYS,
             .arrays = {kMd2},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "Not support old EBox RAID yet"},
        Case{.name = "ChangeIsNotPlanned",
             .task = SPACE_TASK_CHANGE,
             .arrays = {kMd2},
             .partitions = {5},
             .disks = {"/dev/sdd"},
             .result = -1,
             .logged = "Not support task for sysdef RAID: 6"},
        Case{.name = "UnknownRedundancy",
             .redundancy = 0,
             .arrays = {kMd2},
             .partitions = {9},
             .disks = {"/dev/sdd", "/dev/sde"},
             .result = -1,
             .logged = "Failed to get minimal disk for KZB"}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// Pins the insertion rule the plans above depend on: the first push becomes the head, and each
// later one goes right behind it. The list grows as md2, then md2 md3, then md2 md4 md3.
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
    // Frees the whole list through its head; the single actions were handed over by the pushes.
    VEXASpaceRaidActionFree(pList);
}

// The tools the actions run, as scripts that record every start in one
// log, oldest first, and fail the starts whose arguments hold the text kept
// in "/.vexasim/fail/<tool>". mdadm answers "-E DEVICE" with
// "/.vexasim/examine/<name>" ("<name>.new" once an array was created) and,
// on "-C /dev/mdN", brings in what the kernel then shows of the array: the
// files staged under "/.vexasim/on_create/mdN".
constexpr const char *kToolLog = "/.vexasim/tools.calls";

// Writes one fake tool. The start is logged before the failure check, so a start made to fail
// still shows up in the log, and the check comes before the behaviour, so a failed "mdadm -C"
// brings in no array. The behaviour text must end with a newline, because "exit 0" is appended
// straight to it.
void InstallTool(const std::string &path, const std::string &behaviour = "")
{
    const std::string name = path.substr(path.rfind('/') + 1);
    Appliance::MakeDirs("/.vexasim/fail");
    // The file is looked up at each start, so a test can arm a failure after the tools are
    // installed. The inner quotes make the shell match the words literally, anywhere in the joined
    // arguments.
    const std::string fail =
        "f=/.vexasim/fail/" + name + "\nif [ -f \"$f\" ]; then case \"$*\" in *\"$(cat \"$f\")\"*) exit 1;; esac; fi\n";
    Appliance::InstallScript(path, "echo \"" + name + " $*\" >> " + kToolLog + "\n" + fail + behaviour + "exit 0\n");
}

// Must run before anything that starts a tool, and after the fixture's root is set up. Of the
// tools, mdadm alone has behaviour of its own.
void InstallTools()
{
    Appliance::MakeDirs("/.vexasim/examine");
    Appliance::MakeDirs("/.vexasim/on_create");
    // The "created" mark is one flag for all arrays: after any successful -C, each member with a
    // ".new" file is examined through it. Copying the stage over the root makes the array appear
    // at once. Other mdadm commands are just logged and succeed, so -S leaves the array's files in
    // place and a grow does not alter its disk count; tests set the model to the state they want
    // beforehand.
    InstallTool("/sbin/mdadm", R"(case "$1" in
-E) e="/.vexasim/examine/${2##*/}"
    [ -f /.vexasim/created ] && [ -f "$e.new" ] && e="$e.new"
    [ -f "$e" ] && cat "$e" ;;
-C) touch /.vexasim/created
    [ -d "/.vexasim/on_create/${2##*/}" ] && cp -a "/.vexasim/on_create/${2##*/}/." / ;;
esac
)");
    // "vgs" lists no VG: the map rebuild asks for them on models with LVM.
    for (const char *tool : {"/sbin/vgchange", "/sbin/pvcreate", "/sbin/vgextend", "/sbin/lvextend", "/sbin/vgs"}) {
        InstallTool(tool);
    }
}

// Arms a failure for a tool, given by its bare name. The words should be narrow enough to hit a
// single start: "--grow /dev/md4" fails that grow but lets the disks be added to md4 before it.
void FailTool(const std::string &tool, const std::string &words)
{
    Appliance::WriteFile("/.vexasim/fail/" + tool, words);
}

// The starts that change something, oldest first: the examinations and
// the VG listings are reads, and a reshape's backup file carries the time
// it was named.
std::vector<std::string> Changes()
{
    std::vector<std::string> calls;
    // The log is made by the first tool start, so no log means nothing was run.
    if (!Appliance::Exists(kToolLog)) {
        return calls;
    }
    const std::string text = Appliance::ReadFile(kToolLog);
    // A backup name of md4 followed by eight digits and six digits becomes md4_TIME, which lets
    // the expected command lines be fixed text.
    const std::regex dated("(md[0-9]+)_[0-9]{8}_[0-9]{6}");
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        const std::string line = text.substr(start, nl - start);
        // rfind at position 0 is a test for a prefix. The "vgs " prefix also catches a start
        // without arguments, since the script's echo puts a space after the name.
        if (line.rfind("mdadm -E ", 0) != 0 && line.rfind("vgs ", 0) != 0) {
            calls.push_back(std::regex_replace(line, dated, "$1_TIME"));
        }
    }
    return calls;
}

// An array that the kernel runs only once mdadm created it.
void StageOnCreate(const MdArray &a, const std::string &arrayState)
{
    // The fixture's writers know just the live paths, so the array is first written as if it ran
    // and then moved out of sight into the stage.
    WriteArray(a);
    const std::string n = std::to_string(a.number);
    Appliance::WriteFile(storage_test::MdSysDir(a.number) + "/array_state", arrayState + "\n");
    // Remapping starts switched off, so a value of 1 seen later can only have been written by the
    // code under test.
    Appliance::WriteFile(storage_test::MdSysDir(a.number) + "/auto_remap", "0\n");
    const std::string stage = "/.vexasim/on_create/md" + n;
    for (const std::string &path : {"/dev/md" + n, storage_test::MdModelDir(a.number), "/sys/block/md" + n}) {
        // Each tree keeps its full path below the stage, so /dev/md5 goes to on_create/md5/dev/md5
        // and the script's copy puts it back where it was. The parent must exist first, as rename
        // does not make directories.
        Appliance::MakeDirs(stage + path.substr(0, path.rfind('/')));
        // A failure here ends this helper but not the test that called it, which goes on with the
        // failure recorded.
        ASSERT_EQ(0, rename(path.c_str(), (stage + path).c_str())) << path;
    }
}

// Sets what "mdadm -E" answers for a member, given without "/dev/". Only the UUID differs between
// arrays; name, role and level are the same text for all of them. The suffix ".new" sets the
// answer used once an array was created.
void SetMemberExamine(const std::string &member, const std::string &uuid, const std::string &suffix = "")
{
    Appliance::WriteFile("/.vexasim/examine/" + member + suffix,
                         storage_test::ExamineOutput12(uuid, "nas:2", "Active device 0", "raid1"));
}

// The block of the space's disks, naming its arrays.
void WriteSpaceBlock(const std::vector<std::string> &disks, const std::vector<std::string> &uuids)
{
    const storage_test::Block block(VEXASpaceBlockAlloc());
    ASSERT_TRUE(block);
    VEXASpaceBlockReset(block.get());
    std::snprintf(block->magic, sizeof(block->magic), "VEXAMARK_SUPER_BLOCK");
    block->spaceType = SPACE_TYPE_VOLUME;
    std::snprintf(block->reference, sizeof(block->reference), "/volume1");
    block->lvm = 1;
    std::snprintf(block->vgPath, sizeof(block->vgPath), "/dev/vg1");
    std::snprintf(block->vgUuid, sizeof(block->vgUuid), "VG-UUID-1");
    // One physical volume per array, which is how the arrays lie under the volume group here.
    block->designedPvCount = static_cast<int>(uuids.size());
    for (const std::string &uuid : uuids) {
        ASSERT_LE(0, VLIBCSzListPush(&block->pArrayUuids, uuid.c_str()));
    }
    vlibc::OwnedList list(VLIBCSzListAlloc(256));
    for (const std::string &disk : disks) {
        VLIBCSzListPush(list.ptr(), disk.c_str());
    }
    // Writes the same block to all the disks given, so any of them can later be read back to see
    // which arrays it names.
    ASSERT_EQ(0, VEXASpaceDiskBlockSet(list.get(), block.get()));
}

// Reads back the array UUIDs in a disk's block. A disk without a readable block gives an empty
// list rather than a failure, which the migration test relies on for a new disk after a failed
// run.
std::vector<std::string> BlockUuids(const std::string &disk)
{
    const storage_test::Block block(VEXASpaceBlockAlloc());
    std::vector<std::string> uuids;
    if (VEXASpaceDiskBlockGet(disk.c_str(), block.get()) == 1) {
        for (int i = 0; i < block->pArrayUuids->count; ++i) {
            uuids.emplace_back(VLIBCSzListGet(block->pArrayUuids, i));
        }
    }
    return uuids;
}

// Global because the notify callback is a plain function with nowhere to keep state; SetUp clears
// it so that no notice leaks from one test to the next.
std::vector<std::string> gNotices;

// Keeps the code and, when a list comes with it, its first entry: "8" alone, or "10 /volume1".
// Further entries are dropped.
void Record(const SPACE_TASK_NOTIFY *pNotify)
{
    std::string text = std::to_string(pNotify->code);
    if (pNotify->pDisks && pNotify->pDisks->count > 0) {
        text += std::string(" ") + VLIBCSzListGet(pNotify->pDisks, 0);
    }
    gNotices.push_back(text);
}

// Replaces the library's pauses, so loops that wait for an array poll again at once instead of
// sleeping.
void NoPause(std::chrono::microseconds) {}

// A sysfs attribute of the fixture, empty when there is none.
std::string Attr(int md, const std::string &name)
{
    // The content is returned with its newline, which is why the expected levels are written as
    // "raid1\n" and "raid5\n".
    const std::string path = storage_test::MdSysDir(md) + "/" + name;
    return Appliance::Exists(path) ? Appliance::ReadFile(path) : std::string();
}

const std::string kMd2Uuid = "00000002:00000000:00000000:00000000";
// Creating md2 anew gives it a new UUID even though its data stays, so the disks' blocks must be
// rewritten from kMd2Uuid to this one.
const std::string kMd2NewUuid = "00000002:00000000:00000000:0000000b";
const std::string kMd3Uuid = "00000003:00000000:00000000:00000000";
const std::string kMd4Uuid = "00000004:00000000:00000000:00000000";
const std::string kMd5Uuid = "00000005:00000000:00000000:00000000";

// A volume on vg1 over md2 (a one-disk RAID 1 on partition 5), md3 (a
// RAID 5 of three on partition 6 that misses its third member) and md4 (a
// RAID 5 of two on partition 7) of sda and sdb; sdc and sdd are the new
// disks. The space record is what the enumeration saw before the task; the
// md model is what the kernel shows once each array finished syncing.
class RaidApplyTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        // The earlier hook is kept and put back in TearDown, as the hook outlives the fixture.
        previousPause_ = vlibc::PauseHookSet(NoPause);
        gNotices.clear();
        InstallTools();
        for (const char *disk : {"/dev/sda", "/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
            storage_test::WriteDisk(disk);
        }
        WriteArray(storage_test::Array(2, {"sda5"}, 1));
        // sdc6 is already a member here although the space record below lacks it: the model shows
        // the end of the repair, so the wait for md3 finds a complete array.
        WriteArray(storage_test::Array(3, {"sda6", "sdb6", "sdc6"}, 5));
        WriteArray(storage_test::Array(4, {"sda7", "sdb7"}, 5));
        // The switch to RAID 5 is made by writing this attribute, so the tests read it back to
        // learn whether the migration got that far.
        Appliance::WriteFile(storage_test::MdSysDir(2) + "/level", "raid1\n");
        SetMemberExamine("sda5", kMd2Uuid);
        // The answer for the same partition after the array was created again, from which the new
        // UUID is learnt.
        SetMemberExamine("sda5", kMd2NewUuid, ".new");
        for (const char *m : {"sda6", "sdb6", "sdc6"}) {
            SetMemberExamine(m, kMd3Uuid);
        }
        for (const char *m : {"sda7", "sdb7"}) {
            SetMemberExamine(m, kMd4Uuid);
        }
        for (const char *m : {"sdc8", "sdd8"}) {
            SetMemberExamine(m, kMd5Uuid);
        }
        // Only the old disks carry a block; sdc and sdd start without one.
        WriteSpaceBlock({"/dev/sda", "/dev/sdb"}, {kMd2Uuid, kMd3Uuid, kMd4Uuid});

        SPACE_INFO *s = VEXASpaceInfoAlloc();
        space_.reset(s);
        std::snprintf(s->path, sizeof(s->path), "/dev/vg1");
        std::snprintf(s->reference, sizeof(s->reference), "/volume1");
        s->spaceType = SPACE_TYPE_VOLUME;
        s->deviceType = SPACE_DEVICE_MULTI_ARRAY;
        s->redundancy = 1;
        s->pVgInfo = VEXALvmVgInfoAlloc();
        std::snprintf(s->pVgInfo->path, sizeof(s->pVgInfo->path), "/dev/vg1");
        // Each array stands for one kind of work: md2 can be mirrored or migrated, md3 lacks a
        // member and needs a repair, and md4 is healthy and can only grow.
        const ArraySpec seen[] = {
            {.number = 2, .level = RAID_LEVEL_RAID1, .raidDisks = 1, .members = {"/dev/sda5"}},
            {.number = 3, .status = RAID_STATUS_DEGRADED, .raidDisks = 3, .members = {"/dev/sda6", "/dev/sdb6"}},
            {.number = 4, .raidDisks = 2, .members = {"/dev/sda7", "/dev/sdb7"}},
        };
        for (const ArraySpec &a : seen) {
            RAID_INFO *r = Array(a);
            // Metadata format 1.2, which reappears as "-e 1.2" when md2 is created anew.
            r->metaMajor = 1;
            r->metaMinor = 2;
            VEXARaidListPush(&s->pRaidList, r);
        }
    }

    void TearDown() override
    {
        vlibc::PauseHookSet(previousPause_);
        PortTest::TearDown();
    }

    // md5 as the kernel shows it once created from sdc8 and sdd8.
    static void StageMd5(const std::string &arrayState = "clean", const std::string &secondState = "in_sync")
    {
        MdArray md5 = storage_test::Array(5, {"sdc8", "sdd8"}, 1);
        md5.members[1].state = secondState;
        // Follows the state of sdd8, so the model does not contradict itself: a faulty second
        // member leaves one active disk.
        md5.activeDisks = secondState == "in_sync" ? 2 : 1;
        StageOnCreate(md5, arrayState);
    }

    // Applies the plan of partitions 5 to 8 on the new disks.
    int Apply(const std::vector<std::string> &disks)
    {
        // The first three numbers belong to md2, md3 and md4. No array is on 8, so two new disks
        // make md5 there, while a single one makes nothing.
        const int numbers[] = {5, 6, 7, 8};
        SPACE_RAID_PLAN plan[4];
        for (int i = 0; i < 4; ++i) {
            // Kept in the fixture so that the lists outlive the plan entries pointing at them.
            lists_.emplace_back(VLIBCSzListAlloc(128));
            for (const std::string &d : disks) {
                VLIBCSzListPush(lists_.back().ptr(), d.c_str());
            }
            plan[i] = {numbers[i], 0, 0, lists_.back().get(), i < 3 ? &plan[i + 1] : nullptr};
        }
        vlibc::OwnedList offered(VLIBCSzListAlloc(128));
        for (const std::string &d : disks) {
            VLIBCSzListPush(offered.ptr(), d.c_str());
        }
        SPACE_TASK_REQUEST request{space_.get(), offered.get(), plan, nullptr, Record};
        return VEXASpaceRaidActionApply(&request, plan);
    }

    // Log lines that hold the text, oldest first, without their
    // "file:line " prefix.
    std::vector<std::string> LoggedWith(const std::string &text) const
    {
        std::vector<std::string> lines;
        for (const vexasim::LogLine &l : app.LogLines()) {
            if (l.message.find(text) != std::string::npos) {
                // Cuts up to and including the first space. A message without any space is kept
                // whole, because npos plus one is zero.
                lines.push_back(l.message.substr(l.message.find(' ') + 1));
            }
        }
        return lines;
    }

    vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> space_;
    std::vector<vlibc::OwnedList> lists_;
    vlibc::PauseHook previousPause_ = nullptr;
};

// What a successful apply must leave behind for the given new disks: tool starts, md2's level,
// notices and the log lines about remapping. An empty remap means that no such line may appear.
struct OrderCase {
    const char *name = "";
    std::vector<std::string> disks = {};
    std::vector<std::string> changes = {};
    std::string md2Level = {};
    std::vector<std::string> notices = {};
    std::vector<std::string> remap = {};
};

class RaidApplyOrderTest : public RaidApplyTest, public testing::WithParamInterface<OrderCase> {};

TEST_P(RaidApplyOrderTest, CarriesTheActionsOutInTheirOrder)
{
    const OrderCase &c = GetParam();
    // Staged for the one-disk case as well, where it stays invisible because no array is created.
    StageMd5();
    EXPECT_EQ(0, Apply(c.disks));
    EXPECT_EQ(c.changes, Changes());
    EXPECT_EQ(c.md2Level, Attr(2, "level"));
    EXPECT_EQ(c.notices, gNotices);
    EXPECT_EQ(c.remap, LoggedWith("bad sector of RAID"));
    EXPECT_TRUE(Appliance::Exists(kSpaceMapPath));
    EXPECT_TRUE(app.Logged("[Info] Success Dump map file"));
}

// The list order is first action, then newest first, and the apply picks the kinds from it in
// turn. With two disks that is md2's migration, md5, the growth of md4, md3's growth, its repair,
// then md2's added disk; hence the repair runs before md5 is made, and the arrays grow as md4,
// md3, md2. The repair is an add without a grow, since md3 was designed for three. md4 grows from
// 2 to 3 with one disk and to 4 with two; md3 reaches 4 with sdd6.
INSTANTIATE_TEST_SUITE_P(
    Orders, RaidApplyOrderTest,
    testing::Values(
        OrderCase{.name = "OneNewDiskMirrorsRepairsAndGrows",
                  .disks = {"/dev/sdc"},
                  .changes = {"mdadm /dev/md2 -a /dev/sdc5", "mdadm --grow /dev/md2 -n 2",
                              "mdadm /dev/md3 -a /dev/sdc6", "mdadm /dev/md4 -a /dev/sdc7",
                              "mdadm --grow /dev/md4 -n 3 --backup-file=/etc/raid/bkp_reshape/md4_TIME"},
                  .md2Level = "raid1\n",
                  .notices = {"4", "5"}},
        // The migration, the repair and the new array come before the
        // arrays are grown; the new array's remapping is off again at the end.
        OrderCase{.name = "TwoNewDisksMigrateRepairCreateAndGrow",
                  .disks = {"/dev/sdc", "/dev/sdd"},
                  .changes = {"vgchange -an /dev/vg1", "mdadm -S /dev/md2",
                              "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1048576 --data-offset=1024K /dev/sda5 "
                              "/dev/sdc5",
                              "vgchange -ay /dev/vg1", "mdadm /dev/md3 -a /dev/sdc6",
                              "mdadm -C /dev/md5 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdc8 /dev/sdd8",
                              "pvcreate -ff -y --metadatasize 512K /dev/md5", "vgextend /dev/vg1 /dev/md5",
                              "lvextend --alloc inherit /dev/vg1/lv -l +100%FREE", "mdadm /dev/md4 -a /dev/sdc7",
                              "mdadm /dev/md4 -a /dev/sdd7",
                              "mdadm --grow /dev/md4 -n 4 --backup-file=/etc/raid/bkp_reshape/md4_TIME",
                              "mdadm /dev/md3 -a /dev/sdd6",
                              "mdadm --grow /dev/md3 -n 4 --backup-file=/etc/raid/bkp_reshape/md3_TIME",
                              "mdadm /dev/md2 -a /dev/sdd5", "mdadm --grow /dev/md2 -n 2"},
                  .md2Level = "raid5\n",
                  .notices = {"8", "10 /volume1", "5 /dev/md2", "11 /volume1", "9", "4", "5"},
                  .remap = {"open bad sector of RAID: /dev/md5", "close bad sector of RAID: /dev/md5"}}),
    [](const testing::TestParamInfo<OrderCase> &info) { return info.param.name; });

// An apply that must fail, either through a tool made to fail or through the state md5 shows once
// created. Both new disks are used in every case, so that md5 is part of each plan.
struct FailCase {
    const char *name = "";
    // Empty when no tool fails and the state of md5 alone brings the failure.
    std::string failTool = {};
    std::string failWords = {};
    std::string md5State = "clean";
    std::string md5SecondMember = "in_sync";
    // Only the end of the log is compared: the last entry is the last thing run, which proves that
    // nothing followed the failure.
    std::vector<std::string> tail = {}; // the last changes recorded
    bool mapRebuilt = false;
    std::vector<std::string> remap = {};
    const char *logged = "";
};

class RaidApplyFailureTest : public RaidApplyTest, public testing::WithParamInterface<FailCase> {};

// The first failing action ends the apply: nothing after it runs, the map
// is rebuilt only when the failure came after the rebuild, and the
// remapping switched on for a new array is off again.
TEST_P(RaidApplyFailureTest, EndsAtTheFirstFailure)
{
    const FailCase &c = GetParam();
    StageMd5(c.md5State, c.md5SecondMember);
    app.SetProcFile("/proc/partitions", "major minor  #blocks  name\n\n   8       40    1024 sdc8\n"
                                        "   8       56    1024 sdd8\n");
    if (!c.failTool.empty()) {
        FailTool(c.failTool, c.failWords);
    }
    EXPECT_EQ(-1, Apply({"/dev/sdc", "/dev/sdd"}));
    const std::vector<std::string> changes = Changes();
    // Guards the subtraction below: with fewer changes than expected the iterator would go before
    // the start of the vector.
    ASSERT_LE(c.tail.size(), changes.size());
    EXPECT_EQ(c.tail, std::vector<std::string>(changes.end() - static_cast<long>(c.tail.size()), changes.end()));
    EXPECT_EQ(c.mapRebuilt, Appliance::Exists(kSpaceMapPath));
    EXPECT_EQ(c.remap, LoggedWith("bad sector of RAID"));
    // Remapping is off on md5 whenever it was made.
    EXPECT_NE("1\n", Attr(5, "auto_remap"));
    EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
}

// Both lines are expected wherever md5 was taken into use, in this order; cases that fail earlier
// expect neither.
const std::vector<std::string> kRemapOnOff = {"open bad sector of RAID: /dev/md5",
                                              "close bad sector of RAID: /dev/md5"};

// An inactive md5 is stopped and the superblocks of both members are wiped, so they hold no trace
// of the array. When pvcreate fails, remapping was not yet on, so there is nothing to switch off;
// when the later grow of md4 fails, it was on and has to be undone. In the last case all the tools
// succeed and the map is rebuilt, and the failure comes from the wait for md5, whose second member
// is faulty.
INSTANTIATE_TEST_SUITE_P(
    Failures, RaidApplyFailureTest,
    testing::Values(
        FailCase{.name = "NewArrayNotActiveIsRemoved",
                 .md5State = "inactive",
                 .tail = {"mdadm -C /dev/md5 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdc8 /dev/sdd8", "mdadm -S /dev/md5",
                          "mdadm --zero-superblock /dev/sdc8", "mdadm --zero-superblock /dev/sdd8"},
                 .logged = "Chech RAID [/dev/md5] state result is [0], not active right after creation, stop it."},
        FailCase{.name = "RepairFails",
                 .failTool = "mdadm",
                 .failWords = "-a /dev/sdc6",
                 .tail = {"vgchange -ay /dev/vg1", "mdadm /dev/md3 -a /dev/sdc6"},
                 .logged = "Failed to add disk into RAID: /dev/md3"},
        FailCase{.name = "PvOfTheNewArrayFails",
                 .failTool = "pvcreate",
                 .failWords = "/dev/md5",
                 .tail = {"mdadm -C /dev/md5 -e 1.2 -amd -R -l1 -n2 -x0 /dev/sdc8 /dev/sdd8",
                          "pvcreate -ff -y --metadatasize 512K /dev/md5"},
                 .logged = "Failed to create RAID 5 to expand"},
        FailCase{.name = "GrowAfterTheNewArrayFails",
                 .failTool = "mdadm",
                 .failWords = "--grow /dev/md4",
                 .tail = {"mdadm /dev/md4 -a /dev/sdd7",
                          "mdadm --grow /dev/md4 -n 4 --backup-file=/etc/raid/bkp_reshape/md4_TIME"},
                 .remap = kRemapOnOff,
                 .logged = "Failed to expand RAID [/dev/md4] by add disks"},
        FailCase{.name = "NewArrayEndsItsSyncDegraded",
                 .md5SecondMember = "faulty",
                 .tail = {"mdadm /dev/md2 -a /dev/sdd5", "mdadm --grow /dev/md2 -n 2"},
                 .mapRebuilt = true,
                 .remap = kRemapOnOff,
                 .logged = "RAID '/dev/md5' rebuilding err. Stop waiting"}),
    [](const testing::TestParamInfo<FailCase> &info) { return info.param.name; });

// One direct migration of md2, without a plan around it. The defaults are a one-member RAID 1 in
// format 1.2 that takes in sdc5 and ends as RAID 5.
struct MigrateCase {
    const char *name = "";
    int metaMinor = 2; // of metadata 1.x; 90 for 0.90
    // The states as they are before the migration; they decide which member's data is kept.
    std::vector<MdMember> members = {{.name = "sda5", .state = "in_sync", .slot = "0"}};
    // May also be a partition that already belongs to md2, as when a two-disk RAID 1 is migrated
    // on its own second member.
    const char *newPartition = "/dev/sdc5";
    bool examineOffset = true;  // the kept member's examination names its data offset
    std::string failWords = {}; // of mdadm
    // False removes md2's level attribute, so the final switch has nothing to write to and fails
    // with errno 2, no such file.
    bool levelFile = true;
    int result = 0;
    std::vector<std::string> changes = {};
    std::string level = "raid5\n";
    const char *logged = "";
};

class RaidMigrateTest : public RaidApplyTest, public testing::WithParamInterface<MigrateCase> {};

// The RAID 1 made anew over its data in place and switched to RAID 5, the
// VG inactive under the storage-manager lock meanwhile; every failure
// leaves the VG active, the lock free and the services told they may go on.
TEST_P(RaidMigrateTest, MakesTheArrayAnewOverItsData)
{
    const MigrateCase &c = GetParam();
    // Format 0.90 is major 0 and minor 90; any other minor in the table is taken as 1.x.
    const bool old = c.metaMinor == 90;
    MdArray md2 = storage_test::Array(2, {}, 1);
    md2.members = c.members;
    md2.raidDisks = md2.activeDisks = static_cast<int>(c.members.size());
    md2.metaMajor = old ? 0 : 1;
    md2.metaMinor = c.metaMinor;
    WriteArray(md2);
    if (!c.levelFile) {
        unlink((storage_test::MdSysDir(2) + "/level").c_str());
    }
    for (const MdMember &m : c.members) {
        std::string text = storage_test::ExamineOutput12(kMd2Uuid, "nas:2", "Active device 0", "raid1");
        if (!c.examineOffset) {
            // Drops the whole line from the answer, leaving the rest of the examination valid.
            text = std::regex_replace(text, std::regex(" *Data Offset[^\n]*\n"), "");
        }
        Appliance::WriteFile("/.vexasim/examine/" + m.name, text);
        SetMemberExamine(m.name, kMd2NewUuid, ".new");
    }
    if (!c.failWords.empty()) {
        FailTool("mdadm", c.failWords);
    }
    RAID_INFO *pRaw = nullptr;
    // Read before the model is changed below, so the request holds the members' states from before
    // the migration, a faulty one included.
    ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaw));
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> raid(pRaw);
    // What the kernel shows once the array made anew finished its sync.
    for (MdMember &m : md2.members) {
        m.state = "in_sync";
    }
    // Done after the record was read: the wait for the sync sees every member in sync and ends,
    // while the choice of the member to keep still rests on the old states.
    WriteArray(md2);
    const SPACE_MIGRATE_REQUEST request{space_.get(), raid.get(), raid->pDisks, c.newPartition, Record};

    EXPECT_EQ(c.result, VEXASpaceMigrateRaid1To5(&request));
    EXPECT_EQ(c.changes, Changes());
    EXPECT_EQ(c.level, Attr(2, "level"));
    if (*c.logged) {
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
    }
    // front() and back() are undefined on an empty vector, so the test stops here if nothing was
    // sent.
    ASSERT_FALSE(gNotices.empty());
    EXPECT_EQ("8", gNotices.front());
    EXPECT_EQ("9", gNotices.back());
    // Taking the lock here succeeds only if the migration gave it back, on its failing paths too.
    const int lock = VEXASpaceLock(SPACE_LOCK_LVM_VG, 0);
    EXPECT_LE(0, lock);
    VEXASpaceUnlock(lock);
    // The blocks name the array by its new UUID, on the new partition's
    // disk too; a failed migration leaves them as they were.
    const std::vector<std::string> before = {kMd2Uuid, kMd3Uuid, kMd4Uuid};
    const std::vector<std::string> after = {kMd2NewUuid, kMd3Uuid, kMd4Uuid};
    // Takes "/dev/sdc" from "/dev/sdc5". This fits disk names with a single letter after "sd",
    // which all cases use.
    const std::string newDisk = std::string(c.newPartition).substr(0, 8);
    EXPECT_EQ(c.result == 0 ? after : before, BlockUuids("/dev/sda"));
    if (c.result == 0) {
        EXPECT_EQ(after, BlockUuids(newDisk));
    } else {
        // Not compared with the old UUIDs, because a disk that was never part of the space has no
        // block and reads as an empty list.
        EXPECT_NE(after, BlockUuids(newDisk));
    }
}

// The group goes down before the array is stopped, since an active volume would hold the array
// open, and comes up again as the last step, after failures as well.
const char *const kMigrateDown = "vgchange -an /dev/vg1";
const char *const kMigrateStop = "mdadm -S /dev/md2";
const char *const kMigrateUp = "vgchange -ay /dev/vg1";

// The array is created as a RAID 1 with the old size and data offset, so the volume's data lies
// where it was, and only then switched to RAID 5. Format 0.90 keeps its superblock at the end of
// the device, so no offset is given. A missing offset is noticed before anything is stopped.
// --assume-clean appears only when both members were in sync and so hold the same data. If the
// create fails, the old array is assembled from its kept member before the group comes up, and the
// level stays raid1.
INSTANTIATE_TEST_SUITE_P(
    Migrations, RaidMigrateTest,
    testing::Values(
        MigrateCase{.name = "KeepsTheDataOffset",
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1048576 --data-offset=1024K "
                                "/dev/sda5 /dev/sdc5",
                                kMigrateUp}},
        MigrateCase{.name = "WithoutADataOffsetNothingIsStopped",
                    .examineOffset = false,
                    .result = -1,
                    .level = "raid1\n",
                    .logged = "Failed to get data offset of /dev/sda5 in /dev/md2"},
        MigrateCase{.name = "TheOldFormatKeepsItsDataAtTheStart",
                    .metaMinor = 90,
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 0.90 -amd -R -l1 -n2 -x0 -z 1048576 /dev/sda5 /dev/sdc5",
                                kMigrateUp}},
        MigrateCase{.name = "TheMemberInSyncIsKept",
                    .members = {{.name = "sda5", .state = "faulty", .slot = "0"},
                                {.name = "sdb5", .state = "in_sync", .slot = "1"}},
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1048576 --data-offset=1024K "
                                "/dev/sdb5 /dev/sdc5",
                                kMigrateUp}},
        MigrateCase{.name = "TwoMembersInSyncNeedNoResync",
                    .members = {{.name = "sda5", .state = "in_sync", .slot = "0"},
                                {.name = "sdb5", .state = "in_sync", .slot = "1"}},
                    .newPartition = "/dev/sdb5",
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 1.2 -amd --assume-clean -R -l1 -n2 -x0 -z 1048576 "
                                "--data-offset=1024K /dev/sda5 /dev/sdb5",
                                kMigrateUp}},
        MigrateCase{.name = "FailedCreateAssemblesTheOldArray",
                    .failWords = "-C /dev/md2",
                    .result = -1,
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1048576 --data-offset=1024K "
                                "/dev/sda5 /dev/sdc5",
                                "mdadm /dev/md2 -A --run /dev/sda5", kMigrateUp},
                    .level = "raid1\n",
                    .logged = "Failed to create /dev/md2 (RAID-1): designed: 2, spare: 0"},
        MigrateCase{.name = "FailedLevelSwitch",
                    .levelFile = false,
                    .result = -1,
                    .changes = {kMigrateDown, kMigrateStop,
                                "mdadm -C /dev/md2 -e 1.2 -amd -R -l1 -n2 -x0 -z 1048576 --data-offset=1024K "
                                "/dev/sda5 /dev/sdc5",
                                kMigrateUp},
                    .level = "",
                    .logged = "Failed to change '/dev/md2' (RAID-1) to (RAID-5), errno=2"}),
    [](const testing::TestParamInfo<MigrateCase> &info) { return info.param.name; });

} // namespace
