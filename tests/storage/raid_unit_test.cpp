// RAID records and texts without an appliance: list order and shared
// ownership, copies, member counts, redundancy per level, the status rule,
// md paths, the lines of "mdadm -E", "/proc/devices" and the data-scrubbing
// marker.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/raid/raid_int.h"
#include "vexa/raid.h"
#include "vlibc/error_state.h"

namespace {

// Builds an array record with a minor and the matching path, so 2 gives "/dev/md2". The caller
// owns it until a successful VEXARaidListPush hands it to a list; otherwise it must go to
// VEXARaidInfoFree.
RAID_INFO *Array(int minor)
{
    RAID_INFO *pInfo = VEXARaidInfoAlloc();
    pInfo->minor = minor;
    std::snprintf(pInfo->path, sizeof(pInfo->path), "/dev/md%d", minor);
    return pInfo;
}

// Builds one unlinked member. VEXARaidDiskListPush links it into a list, and freeing that list or
// the array record holding it releases the member too.
RAID_DISK *Disk(const char *path, int status)
{
    RAID_DISK *pDisk = VEXARaidDiskListAlloc();
    std::snprintf(pDisk->path, sizeof(pDisk->path), "%s", path);
    pDisk->status = status;
    return pDisk;
}

// Flattens a list into its paths so that one comparison checks both order and length. A node
// without an array shows up as "-" instead of being dereferenced.
std::vector<std::string> Paths(const RAID_LIST *pList)
{
    std::vector<std::string> paths;
    for (; pList; pList = pList->pNext) {
        paths.emplace_back(pList->pInfo ? pList->pInfo->path : "-");
    }
    return paths;
}

std::vector<std::string> Paths(const RAID_DISK *pDisk)
{
    std::vector<std::string> paths;
    for (; pDisk; pDisk = pDisk->pNext) {
        paths.emplace_back(pDisk->path);
    }
    return paths;
}

// A push onto an empty list creates the head; a later push links in directly behind it. Pushing 2,
// 3, 4 goes 2, then 2-3, then 2-4-3. The caller's head pointer therefore stays valid while the
// list grows.
TEST(RaidListTest, TheHeadStaysAndLaterArraysFollowInReverse)
{
    RAID_LIST *pList = nullptr;
    for (int minor : {2, 3, 4}) {
        ASSERT_EQ(0, VEXARaidListPush(&pList, Array(minor)));
    }
    EXPECT_EQ((std::vector<std::string>{"/dev/md2", "/dev/md4", "/dev/md3"}), Paths(pList));
    EXPECT_EQ(3, VEXARaidListCount(pList));
    RAID_LIST *pEmpty = nullptr;
    EXPECT_EQ(-1, VEXARaidListPush(&pEmpty, nullptr));
    RAID_INFO *pLoose = Array(5);
    // A failed push does not take ownership, so the test still has to free the record itself.
    EXPECT_EQ(-1, VEXARaidListPush(nullptr, pLoose));
    VEXARaidInfoFree(pLoose);

    // Two more owners: each free drops one, the last one frees.
    pList->useCount = 3;
    VEXARaidListFree(pList);
    // Reading the head after a free is valid only because other owners remain. The count goes 3,
    // 2, 1 and the nodes stay intact; the third free releases them, and pList must not be used
    // after it.
    EXPECT_EQ(2, pList->useCount);
    VEXARaidListFree(pList);
    EXPECT_EQ(1, pList->useCount);
    EXPECT_EQ(3, VEXARaidListCount(pList));
    VEXARaidListFree(pList);
    VEXARaidListFree(nullptr);

    // The error code is cleared first so that the check below sees what this call set, not a
    // leftover from an earlier failure.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXARaidListCount(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(RaidListTest, NodesWithoutAnArrayAreNotCounted)
{
    RAID_LIST *pList = nullptr;
    ASSERT_EQ(0, VEXARaidListPush(&pList, Array(2)));
    // calloc leaves pInfo and pNext null, which makes this a node that is linked but carries no
    // array. Once linked it belongs to the list and goes with VEXARaidListFree, which has to cope
    // with the null pInfo.
    RAID_LIST *pEmptyNode = static_cast<RAID_LIST *>(std::calloc(1, sizeof(RAID_LIST)));
    pList->pNext = pEmptyNode;
    EXPECT_EQ(1, VEXARaidListCount(pList));
    VEXARaidListFree(pList);
}

TEST(RaidListTest, MembersAndCopies)
{
    RAID_INFO *pInfo = Array(2);
    for (const char *path : {"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}) {
        // strcmp returns 0 only for sdb5, so that member becomes the hot spare and the other two
        // are in sync. Each push makes the new member the head, which is why the order below is
        // reversed, unlike VEXARaidListPush.
        VEXARaidDiskListPush(&pInfo->pDisks,
                             Disk(path, std::strcmp(path, "/dev/sdb5") ? RAID_DISK_IN_SYNC : RAID_DISK_HOT_SPARE));
    }
    EXPECT_EQ((std::vector<std::string>{"/dev/sdc5", "/dev/sdb5", "/dev/sda5"}), Paths(pInfo->pDisks));
    EXPECT_EQ(2, VEXARaidDiskCount(pInfo->pDisks, RAID_DISK_IN_SYNC));
    // The second argument is a mask of status bits: a member counts when its status is in the
    // mask. In sync alone finds 2, in sync or hot spare finds 3.
    EXPECT_EQ(3, VEXARaidDiskCount(pInfo->pDisks, RAID_DISK_IN_SYNC | RAID_DISK_HOT_SPARE));
    EXPECT_EQ(0, VEXARaidDiskCount(pInfo->pDisks, RAID_DISK_FAULTY));
    VLIBCErrorCodeSet(0);
    // For a null member list the count is 0, not the -1 that VEXARaidListCount returns for a null
    // list. Only the error code tells it apart from a list with no match.
    EXPECT_EQ(0, VEXARaidDiskCount(nullptr, RAID_DISK_IN_SYNC));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());

    pInfo->level = RAID_LEVEL_RAID5;
    pInfo->arraySize = 123456789;
    RAID_INFO *pCopy = VEXARaidInfoDup(pInfo);
    ASSERT_NE(nullptr, pCopy);
    EXPECT_STREQ("/dev/md2", pCopy->path);
    EXPECT_EQ(RAID_LEVEL_RAID5, pCopy->level);
    EXPECT_EQ(123456789u, pCopy->arraySize);
    // The copy's members are its own, in reverse order.
    EXPECT_EQ((std::vector<std::string>{"/dev/sda5", "/dev/sdb5", "/dev/sdc5"}), Paths(pCopy->pDisks));
    for (const RAID_DISK *a = pCopy->pDisks; a; a = a->pNext) {
        for (const RAID_DISK *b = pInfo->pDisks; b; b = b->pNext) {
            EXPECT_NE(a, b);
        }
    }
    // The original goes first, so the copy has to stand on its own afterwards. The mask ~0 accepts
    // any status bit and so counts all three members.
    VEXARaidInfoFree(pInfo);
    EXPECT_EQ(3, VEXARaidDiskCount(pCopy->pDisks, ~0));
    VEXARaidInfoFree(pCopy);
    VEXARaidInfoFree(nullptr);
    EXPECT_EQ(nullptr, VEXARaidInfoDup(nullptr));

    // A member that is not there leaves the list as it was.
    RAID_DISK *pHead = nullptr;
    VLIBCErrorCodeSet(0);
    VEXARaidDiskListPush(&pHead, nullptr);
    EXPECT_EQ(nullptr, pHead);
    // A null member is reported as out of memory, not as a bad argument.
    EXPECT_EQ(VLIBC_ERR_OUT_OF_MEMORY, VLIBCErrorCodeGet());
}

// The expected values are the number of members that may drop out before data is lost: none for
// raid0 and linear, all but one for raid1 (3 gives 2), one for raid5, two for raid6. For raid10 it
// is half the members rounded down, so both 4 and 5 give 2.
TEST(RaidLevelTest, MembersEachLevelCanLose)
{
    struct Case {
        int level;
        int raidDisks;
        int parity;
    } cases[] = {
        {RAID_LEVEL_RAID0, 4, 0}, {RAID_LEVEL_LINEAR, 3, 0}, {RAID_LEVEL_RAID1, 3, 2},  {RAID_LEVEL_RAID5, 8, 1},
        {RAID_LEVEL_RAID6, 8, 2}, {RAID_LEVEL_RAID10, 4, 2}, {RAID_LEVEL_RAID10, 5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " of " + std::to_string(c.raidDisks));
        EXPECT_EQ(c.parity, VEXARaidParityDiskCount(c.level, c.raidDisks));
    }
}

// The cases fit one rule: missing is raidDisks minus the members in sync. Zero or less is normal,
// up to the level's parity count is degraded, more is crashed. Raid6 with 4 slots and 2 in sync
// misses 2 and is degraded; with 1 in sync it misses 3 and is crashed. Spare, rebuilding and
// faulty members do not fill a slot, and a single member in error means crashed whatever the rest
// say.
TEST(RaidLevelTest, StatusFromTheMembers)
{
    struct Case {
        const char *name;
        // The level as the md driver numbers it, with -1 for linear, not one of the RAID_LEVEL_
        // values used elsewhere in these tests.
        int kernelLevel;
        int raidDisks;
        std::vector<int> members;
        int status;
    } cases[] = {
        {"all in sync", 5, 3, {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC}, RAID_STATUS_NORMAL},
        {"one short of raid5",
         5,
         3,
         {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_REBUILDING},
         RAID_STATUS_DEGRADED},
        {"two short of raid6", 6, 4, {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_FAULTY}, RAID_STATUS_DEGRADED},
        {"three short of raid6", 6, 4, {RAID_DISK_IN_SYNC}, RAID_STATUS_CRASHED},
        {"one short of raid0", 0, 2, {RAID_DISK_IN_SYNC}, RAID_STATUS_CRASHED},
        {"one short of linear", -1, 2, {RAID_DISK_IN_SYNC, RAID_DISK_FAULTY}, RAID_STATUS_CRASHED},
        {"raid1 with one of three", 1, 3, {RAID_DISK_IN_SYNC, RAID_DISK_HOT_SPARE}, RAID_STATUS_DEGRADED},
        {"an error beats everything",
         1,
         2,
         {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_ERROR},
         RAID_STATUS_CRASHED},
        {"no member", 1, 2, {}, RAID_STATUS_CRASHED},
        {"more in sync than slots",
         1,
         2,
         {RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC, RAID_DISK_IN_SYNC},
         RAID_STATUS_NORMAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mdu_array_info_t ai{};
        ai.level = c.kernelLevel;
        ai.raid_disks = c.raidDisks;
        RAID_DISK *pMembers = nullptr;
        for (int status : c.members) {
            // All members share one path because only their status matters here; the reversed
            // order does not matter either.
            VEXARaidDiskListPush(&pMembers, Disk("/dev/sdx3", status));
        }
        int status = 0;
        // The return value says whether a status could be decided, so it is 0 for a crashed array
        // as well.
        EXPECT_EQ(0, VEXARaidDecideStatus(&ai, pMembers, &status));
        EXPECT_EQ(c.status, status);
        VEXARaidDiskListFree(pMembers);
    }
}

// Only "/dev/md" followed by nothing but digits is accepted. A missing number, a partition suffix,
// a sign or a number too large for an int is refused.
TEST(RaidTextTest, MdDevicePaths)
{
    struct Case {
        const char *path;
        bool ok;
        int minor;
    } cases[] = {
        {"/dev/md0", true, 0},    {"/dev/md127", true, 127}, {"/dev/md", false, 0},
        {"/dev/md2p1", false, 0}, {"/dev/md_d0", false, 0},  {"/dev/md-1", false, 0},
        {"/dev/sda", false, 0},   {"md2", false, 0},         {"/dev/md99999999999", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A start value that no case expects, so a parser that returns true without storing the
        // minor is caught, even for md0.
        int minor = -7;
        EXPECT_EQ(c.ok, storage::internal::RaidParseMdPath(c.path, &minor));
        if (c.ok) {
            EXPECT_EQ(c.minor, minor);
        }
    }
    EXPECT_FALSE(storage::internal::RaidParseMdPath(nullptr, nullptr));
}

TEST(RaidTextTest, ExamineLines)
{
    // Fields a case does not name keep their zero or empty default, which matches the zeroed
    // superblock. Each case thereby also checks that its line leaves the other fields alone.
    // Designated initializers must follow the order of declaration here.
    struct Want {
        int metaMajor = 0;
        int metaMinor = 0;
        const char *uuid = "";
        const char *mdPath = "";
        int level = 0;
        int raidDevices = 0;
        int role = 0;
        int events = 0;
        uint64_t dataOffset = 0;
    };
    // Notable cases: a name gives an md path only if it is a number, alone or after the host part;
    // raid4 is taken as raid5; a spare has role -1. The Device UUID identifies the member rather
    // than the array and is ignored. In the device table only the row starting with "this" sets
    // the role.
    struct Case {
        const char *line;
        Want want;
    } cases[] = {
        {"        Version : 1.2", {.metaMajor = 1, .metaMinor = 2}},
        {"        Version : 0.90.00", {.metaMajor = 0, .metaMinor = 90}},
        {"     Array UUID : 1b2c3d4e:5f607182:93a4b5c6:d7e8f901", {.uuid = "1b2c3d4e:5f607182:93a4b5c6:d7e8f901"}},
        {"           UUID : 6a5b4c3d:2e1f0a9b:8c7d6e5f:4a3b2c1d (local to host nas)",
         {.uuid = "6a5b4c3d:2e1f0a9b:8c7d6e5f:4a3b2c1d"}},
        {"    Device UUID : 0d2bc1a6:1f2e3d4c:5b6a7980:a1b2c3d4", {}},
        {"           Name : nas:2  (local to host nas)", {.mdPath = "/dev/md2"}},
        {"           Name : 17", {.mdPath = "/dev/md17"}},
        {"           Name : nas:data", {}},
        {"Preferred Minor : 3", {.mdPath = "/dev/md3"}},
        {"     Raid Level : raid6", {.level = RAID_LEVEL_RAID6}},
        {"     Raid Level : raid10", {.level = RAID_LEVEL_RAID10}},
        {"     Raid Level : linear", {.level = RAID_LEVEL_LINEAR}},
        {"     Raid Level : raid0", {.level = RAID_LEVEL_RAID0}},
        {"     Raid Level : raid4", {.level = RAID_LEVEL_RAID5}},
        {"   Raid Devices : 4", {.raidDevices = 4}},
        {"    Device Role : Active device 3", {.role = 3}},
        {"    Device Role : spare", {.role = -1}},
        {"         Events : 1234", {.events = 1234}},
        {"    Data Offset : 264192 sectors", {.dataOffset = 264192}},
        {"    Data Offset : unknown", {}},
        {"this     1       8       17        1      active sync   /dev/sdb1", {.role = 1}},
        {"   1     1       8       17        1      active sync   /dev/sdb1", {}},
        {"", {}},
        {"/dev/sdb5:", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh record per line keeps one case from passing on values left by another.
        RAID_SUPERBLOCK sb{};
        // Lines that are blank, unknown or without a usable value also return 0 and simply change
        // nothing.
        EXPECT_EQ(0, storage::internal::RaidSuperblockLine(c.line, &sb));
        EXPECT_EQ(c.want.metaMajor, sb.metaMajor);
        EXPECT_EQ(c.want.metaMinor, sb.metaMinor);
        EXPECT_STREQ(c.want.uuid, sb.uuid);
        EXPECT_STREQ(c.want.mdPath, sb.mdPath);
        EXPECT_EQ(c.want.level, sb.level);
        EXPECT_EQ(c.want.raidDevices, sb.raidDevices);
        EXPECT_EQ(c.want.role, sb.role);
        EXPECT_EQ(c.want.events, sb.events);
        EXPECT_EQ(c.want.dataOffset, sb.dataOffset);
    }
}

// The one table of level names that mdadm's output, the map reader and
// the map writer share.
TEST(RaidTextTest, LevelNames)
{
    // The prefix lookup must prefer the longest name: "raid10+spare" also begins with "raid1" but
    // has to give raid10. "raid4" is in neither lookup, so its mapping to raid5 in the superblock
    // lines is not part of this table.
    struct Case {
        const char *text;
        int exact;  // the text as a whole name
        int prefix; // the longest name the text begins with
    } cases[] = {
        {"raid0", RAID_LEVEL_RAID0, RAID_LEVEL_RAID0},
        {"raid1", RAID_LEVEL_RAID1, RAID_LEVEL_RAID1},
        {"raid5", RAID_LEVEL_RAID5, RAID_LEVEL_RAID5},
        {"raid6", RAID_LEVEL_RAID6, RAID_LEVEL_RAID6},
        {"raid10", RAID_LEVEL_RAID10, RAID_LEVEL_RAID10},
        {"linear", RAID_LEVEL_LINEAR, RAID_LEVEL_LINEAR},
        {"raid10+spare", 0, RAID_LEVEL_RAID10},
        {"raid1+spare", 0, RAID_LEVEL_RAID1},
        {"raid4", 0, 0},
        {"raid", 0, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.exact, storage::internal::RaidLevelOfName(c.text));
        EXPECT_EQ(c.prefix, storage::internal::RaidLevelOfPrefix(c.text));
        // Zero means no such name, so the way back from level to text is checked only for exact
        // matches.
        if (c.exact != 0) {
            EXPECT_STREQ(c.text, storage::internal::RaidLevelText(c.exact));
        }
    }
    EXPECT_EQ(nullptr, storage::internal::RaidLevelText(0));
    // Levels are bits that can be combined, but a text exists only for a single one.
    EXPECT_EQ(nullptr, storage::internal::RaidLevelText(RAID_LEVEL_RAID1 | RAID_LEVEL_RAID5));
}

// The text is read as words: after the "Block devices:" header, the number before the word "mdp"
// is the major, and -1 means there is none. A comment hides the rest of its line, and "mdp x" in
// quotes is a single word that does not match, so that case goes on to 250.
TEST(RaidTextTest, MdpMajorOfTheBlockDevices)
{
    struct Case {
        const char *name;
        const char *text;
        long major;
    } cases[] = {
        {"listed", "Character devices:\n  1 mem\n\nBlock devices:\n  7 loop\n  9 md\n254 mdp\n259 blkext\n", 254},
        {"a character device of that name does not count", "Character devices:\n 250 mdp\nBlock devices:\n  9 md\n",
         -1},
        {"comments are skipped", "Block devices:\n  # 253 mdp\n 252 mdp\n", 252},
        {"a quoted word is one word", "Block devices:\n  251 \"mdp x\"\n 250 mdp\n", 250},
        {"the header is two words wherever the line breaks", "Block\ndevices:\n 249 mdp\n", 249},
        {"not listed", "Block devices:\n  8 sd\n", -1},
        {"empty", "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.major, storage::internal::RaidMdpMajorFromText(c.text));
    }
}

// The marker is "/.scrubbing." plus the path's components joined by dots. Repeated and trailing
// slashes vanish, and "dev" is dropped only as the first component, so "/volume1/dev" keeps it.
// For "/volume1" that is 12 + 7 = 19 characters plus the terminator: a capacity of 20 suffices and
// 19 fails. "/" has no component and fails too.
TEST(RaidTextTest, DataScrubbingMarkers)
{
    struct Case {
        const char *path;
        int capacity;
        int ret;
        const char *marker;
    } cases[] = {
        {"/volume1", 64, 0, "/.scrubbing.volume1"},
        {"/dev/md2", 64, 0, "/.scrubbing.md2"},
        {"/dev/vg1000/lv", 64, 0, "/.scrubbing.vg1000.lv"},
        {"//volume2//share/", 64, 0, "/.scrubbing.volume2.share"},
        {"/volume1/dev", 64, 0, "/.scrubbing.volume1.dev"},
        {"/volume1", 20, 0, "/.scrubbing.volume1"},
        {"/volume1", 19, -1, ""},
        {"/", 64, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.capacity));
        // The buffer is always 64 bytes; only the capacity passed in varies. Its content is
        // checked only on success, so callers should not rely on it after -1.
        char marker[64] = "";
        EXPECT_EQ(c.ret, VEXARaidGenDataScrubbingFilePath(c.path, marker, c.capacity));
        if (c.ret == 0) {
            EXPECT_STREQ(c.marker, marker);
        }
    }
    char marker[64];
    EXPECT_EQ(-1, VEXARaidGenDataScrubbingFilePath(nullptr, marker, sizeof(marker)));
}

} // namespace
