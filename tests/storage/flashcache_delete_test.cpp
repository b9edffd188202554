// Deleting an SSD cache: the double of the SSD-cache library
// (closedlib_fixture.h) and a recording mdadm write one call log, so that
// the order of the library's steps and the deletion of the SSD-cache space
// between them shows; the cache deleted alone, with the space it caches, and
// under a layer that is deleted below it.
#include <cstdio>
#include <string>
#include <vector>

#include "closedlib_fixture.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "storage/raid/raid_int.h"
#include "vexa/delete.h"
#include "vexa/flashcache.h"
#include "vexa/vspace.h"
#include "vlibc/error_state.h"
#include "vlibc/pause.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using namespace storage_test;
using Names = std::vector<std::string>;

constexpr const char *kMap = "/tmp/space/space_mapping.xml";
constexpr const char *kStatus = "/tmp/vspace_layer.status";
// The device the cache appears as. Unloading goes by this name, while the destroy goes by the
// cache name the statistics give, /dev/md5, so the tests can tell the two apart.
constexpr const char *kCache = "/dev/mapper/cachedev_0";

// Installed as the pause hook, so that a step tried again, such as stopping an array mdadm will
// not release, does not slow the test down.
void NoPause(std::chrono::microseconds) {}

class FlashCacheDeleteTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        // The hook set before is kept, since it outlives the test: TearDown has to put it back, or
        // later tests would run without their pauses.
        oldPause_ = vlibc::PauseHookSet(NoPause);
        closedlib::InstallFlashCacheLibrary();
        WriteDefaults("supportraid=\"yes\"\nsupportsnapshot=\"yes\"\n");
        Appliance::WriteFile("/etc/vexainfo.conf", "enable_snapshot_origin=\"yes\"\n");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/etc/space");
        Appliance::MakeDirs("/dev/mapper");
        // mdadm writes into the library's log, so that one log holds the
        // order of both.
        Appliance::InstallScript("/sbin/mdadm", R"(line=mdadm
for a in "$@"; do line="$line	$a"; done
echo "$line" >> /.vexasim/closedlib/vexaflashcache.calls
s=0
[ -f /.vexasim/mdadm.status ] && s=$(cat /.vexasim/mdadm.status)
exit "$s"
)");
        // Tests that make a single pass start from this state. Those that loop over cases call
        // Stage again themselves, because a delete changes the status file and a failure case
        // changes an answer.
        Stage();
    }
    void TearDown() override
    {
        vlibc::PauseHookSet(oldPause_);
        PortTest::TearDown();
    }

    // The volume /volume1 on md2 with an SSD cache on the SSD-cache space
    // md5, which the library names in its statistics.
    static void Stage()
    {
        // Both spaces stand in the map: the volume on md2, and the SSD-cache space on md5 that is
        // tied to the volume by uuid-of-md2. A delete of the cache has to find md5 here to stop
        // its array.
        Appliance::WriteFile(
            kMap, SpaceMapOf(ArrayVolumeXml("/dev/md2", "/volume1") + SsdCacheXml("/dev/md5", "uuid-of-md2")));
        // Two RAID 1 arrays with both members in sync: md2 on sda5 and sdb5, md5 on sdc1 and sdd1.
        // No disk is shared, so stopping one array leaves the other alone.
        for (const int number : {2, 5}) {
            MdArray array;
            array.number = number;
            array.kernelLevel = 1;
            array.raidDisks = array.activeDisks = 2;
            array.members = {{.name = number == 2 ? "sda5" : "sdc1", .state = "in_sync", .slot = "0"},
                             {.name = number == 2 ? "sdb5" : "sdd1", .state = "in_sync", .slot = "1"}};
            WriteArray(array);
        }
        // The layers are listed from the bottom up: the array, the cache over it, then the mount
        // point. The cache therefore has to go before md2 can be stopped.
        Appliance::WriteFile(kStatus,
                             std::string("uuid-of-md2=\"SPACE:/dev/md2,FCACHE:") + kCache + ",REFERENCE:/volume1\"\n");
        // The mdadm script exits with this number. Writing 0 here undoes the 1 that a failure case
        // leaves behind.
        Appliance::WriteFile("/.vexasim/mdadm.status", "0");
        // Answers for a delete in which every step succeeds. The statistics answer 1 for a cache
        // that was found; 0 means there is none, and the delete then fails. With destroy at 1 the
        // longer path is taken, with the sysctl and the destroy.
        for (const auto &[key, value] : {std::pair{"VEXAFlashCacheStatGet.ret", "1"},
                                         {"VEXAFlashCacheStatGet.name", "/dev/md5"},
                                         {"VEXAFlashCacheStatGet.destroy", "1"},
                                         {"VEXAFlashCacheDoSysctlSet.ret", "0"},
                                         {"VEXAFlashCacheUnload.ret", "0"},
                                         {"VEXAFlashCacheDestroy.ret", "0"},
                                         {"VEXAFlashCacheConfigDelete.ret", "0"}}) {
            closedlib::SetFlashCacheAnswer(key, value);
        }
        // Cleared last, so that the log of a case starts with the first call of the delete under
        // test.
        closedlib::ClearCalls();
    }

    static SPACE_INFO Volume()
    {
        // Zeroed first: the RAID list stays null and the device type 0 unless a test fills them
        // in, as the test with the snapshot origin does.
        SPACE_INFO space{};
        std::snprintf(space.path, sizeof(space.path), "/dev/md2");
        std::snprintf(space.devicePath, sizeof(space.devicePath), "/dev/md2");
        std::snprintf(space.reference, sizeof(space.reference), "/volume1");
        space.spaceType = SPACE_TYPE_VOLUME;
        return space;
    }

    // The library's calls and the arrays mdadm stopped, in the order made.
    static Names Steps()
    {
        Names steps;
        for (const closedlib::LibraryCall &call : closedlib::FlashCacheCalls()) {
            if (call.name != "mdadm") {
                // Other uses of mdadm are left out, so a query about an array does not disturb the
                // expected order. A stop counts only in the exact form of -S and one device.
                steps.push_back(call.name);
            } else if (call.args.size() == 2 && call.args[0] == "-S") {
                steps.push_back("mdadm -S " + call.args[1]);
            }
        }
        return steps;
    }

    // The arguments of the first call with this name. A call that was never made gives an empty
    // list, which is how the cases state that a step was skipped; a later call of the same name is
    // not seen here.
    static Names ArgsOf(const std::string &name)
    {
        for (const closedlib::LibraryCall &call : closedlib::FlashCacheCalls()) {
            if (call.name == name) {
                return call.args;
            }
        }
        return {};
    }

    vlibc::PauseHook oldPause_ = nullptr;
};

// Runs the delete once with the cache destroyed after the unload and once with it kept. In both
// the array md5 is stopped only after the unload, and the stored configuration goes after that, so
// a delete that breaks off earlier still has its configuration.
TEST_F(FlashCacheDeleteTest, UnloadsTheCacheDeletesItsSsdSpaceThenItsConfiguration)
{
    struct Case {
        const char *name;
        const char *destroy; // what the statistics say of destroying after the unload
        Names steps;
        Names sysctl;    // the arguments of the fast_remove switch, none when it is not set
        Names destroyed; // the arguments of the destroy, none when there is none
    };
    // The destroy flag of the statistics decides on two steps together: with 1 the sysctl comes
    // before the unload and the destroy after it, with 0 neither is called. The statistics are
    // freed at the very end, since the name in them is needed for the destroy and for finding the
    // SSD space.
    const Case cases[] = {
        {.name = "destroyed after the unload",
         .destroy = "1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload",
                   "VEXAFlashCacheDestroy", "mdadm -S /dev/md5", "VEXAFlashCacheConfigDelete",
                   "VEXAFlashCacheStatFree"},
         .sysctl = {"4", "0", "/dev/md5", "/dev/md2"},
         .destroyed = {"/dev/md5"}},
        {.name = "kept after the unload",
         .destroy = "0",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheUnload", "mdadm -S /dev/md5", "VEXAFlashCacheConfigDelete",
                   "VEXAFlashCacheStatFree"},
         .sysctl = {},
         .destroyed = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stage();
        // Has to follow Stage, which sets this answer back to 1.
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.destroy", c.destroy);
        SPACE_INFO space = Volume();
        const VSPACE_DELETE_INPUT input{.szLayerDev = kCache, .pSpace = &space, .szDevUnder = "/dev/md2"};
        ASSERT_EQ(0, FlashCache_Delete(&input));
        EXPECT_EQ(c.steps, Steps());
        // The statistics are looked up by the cache device, with no reference given. The
        // configuration further down is the other way round: no key, only the reference of the
        // cached space.
        EXPECT_EQ((Names{"kind=6", "key=/dev/mapper/cachedev_0", "reference=(null)"}), ArgsOf("VEXAFlashCacheStatGet"));
        EXPECT_EQ(c.sysctl, ArgsOf("VEXAFlashCacheDoSysctlSet"));
        EXPECT_EQ((Names{kCache}), ArgsOf("VEXAFlashCacheUnload"));
        EXPECT_EQ(c.destroyed, ArgsOf("VEXAFlashCacheDestroy"));
        // The stored configuration of the cached space, by its reference.
        EXPECT_EQ((Names{"kind=5", "key=(null)", "reference=/volume1"}), ArgsOf("VEXAFlashCacheConfigDelete"));
    }
}

// Breaks one step at a time and checks that the delete ends there with -1. The configuration is
// removed in no case before its own turn, so a failed delete leaves it stored.
TEST_F(FlashCacheDeleteTest, AFailedStepKeepsTheStoredConfiguration)
{
    struct Case {
        const char *name;
        const char *key; // the answer that makes the step fail
        const char *value;
        Names steps;
        const char *logged;
    };
    // Each list of steps ends at the broken one, apart from the freeing of the statistics. That is
    // missing in the first two cases, where the library returned none to free. The library's -4 is
    // logged as -1. When mdadm refuses, the stop of md5 is tried three times before the delete
    // gives up, hence the three equal steps.
    const Case cases[] = {
        {.name = "no cache on the device",
         .key = "VEXAFlashCacheStatGet.ret",
         .value = "0",
         .steps = {"VEXAFlashCacheStatGet"},
         .logged = "failed to get statistic of flashcache [/dev/mapper/cachedev_0], ret=0"},
        {.name = "statistics fail",
         .key = "VEXAFlashCacheStatGet.ret",
         .value = "-4",
         .steps = {"VEXAFlashCacheStatGet"},
         .logged = "failed to get statistic of flashcache [/dev/mapper/cachedev_0], ret=-1"},
        {.name = "statistics without a name",
         .key = "VEXAFlashCacheStatGet.name",
         .value = "",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheStatFree"},
         .logged = "no cache name in the statistic of flashcache [/dev/mapper/cachedev_0]"},
        {.name = "fast_remove not set",
         .key = "VEXAFlashCacheDoSysctlSet.ret",
         .value = "-1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheStatFree"},
         .logged = "failed to set fast_remove to 0 of cache [/dev/md5]."},
        {.name = "unload fails",
         .key = "VEXAFlashCacheUnload.ret",
         .value = "-1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload",
                   "VEXAFlashCacheStatFree"},
         .logged = "failed to unload cache [/dev/mapper/cachedev_0]."},
        {.name = "destroy fails",
         .key = "VEXAFlashCacheDestroy.ret",
         .value = "-1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload",
                   "VEXAFlashCacheDestroy", "VEXAFlashCacheStatFree"},
         .logged = "failed to destory cache [/dev/md5]."},
        {.name = "SSD-cache space not deleted",
         .key = "mdadm",
         .value = "1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload",
                   "VEXAFlashCacheDestroy", "mdadm -S /dev/md5", "mdadm -S /dev/md5", "mdadm -S /dev/md5",
                   "VEXAFlashCacheStatFree"},
         .logged = "Fail to delete SSD cache space."},
        {.name = "configuration not removed",
         .key = "VEXAFlashCacheConfigDelete.ret",
         .value = "-1",
         .steps = {"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload",
                   "VEXAFlashCacheDestroy", "mdadm -S /dev/md5", "VEXAFlashCacheConfigDelete",
                   "VEXAFlashCacheStatFree"},
         .logged = "failed to remove cache config of /volume1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stage();
        // The log is emptied for each case, so that a message from an earlier one cannot satisfy
        // the check. Two cases differ only in the ret at the end of their text.
        app.ClearLog();
        // This key is no answer of the library: the failure comes from the exit status of the
        // mdadm script, so it is written to the script's file instead.
        if (std::string(c.key) == "mdadm") {
            Appliance::WriteFile("/.vexasim/mdadm.status", c.value);
        } else {
            closedlib::SetFlashCacheAnswer(c.key, c.value);
        }
        SPACE_INFO space = Volume();
        const VSPACE_DELETE_INPUT input{.szLayerDev = kCache, .pSpace = &space, .szDevUnder = "/dev/md2"};
        EXPECT_EQ(-1, FlashCache_Delete(&input));
        EXPECT_EQ(c.steps, Steps());
        EXPECT_TRUE(app.Logged(c.logged));
    }

    // Missing fields reach no library.
    SPACE_INFO space = Volume();
    // One field is null in each input and the other two are valid, so every check is reached on
    // its own.
    const VSPACE_DELETE_INPUT inputs[] = {
        {.szLayerDev = nullptr, .pSpace = &space, .szDevUnder = "/dev/md2"},
        {.szLayerDev = kCache, .pSpace = nullptr, .szDevUnder = "/dev/md2"},
        {.szLayerDev = kCache, .pSpace = &space, .szDevUnder = nullptr},
    };
    for (const VSPACE_DELETE_INPUT &input : inputs) {
        closedlib::ClearCalls();
        // The error code keeps its last value, so it is reset to show that this very call set the
        // bad-argument code.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, FlashCache_Delete(&input));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(closedlib::FlashCacheCalls().empty());
    }
    EXPECT_EQ(-1, FlashCache_Delete(nullptr));
}

TEST_F(FlashCacheDeleteTest, DeletingACachedVolumeTakesItsCacheFirst)
{
    // A cache that does not go keeps the volume whole: its arrays are not
    // stopped under a cache that may hold its data.
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheUnload.ret", "-1");
    // Kept for comparison: a delete that fails at the cache must leave the record of the layers as
    // it was, or the volume could not be deleted in a second try.
    const std::string status = Appliance::ReadFile(kStatus);
    EXPECT_EQ(-1, VEXASpaceDelete("/dev/md2"));
    EXPECT_EQ(
        (Names{"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload", "VEXAFlashCacheStatFree"}),
        Steps());
    EXPECT_EQ(status, Appliance::ReadFile(kStatus));

    // Puts the unload answer back to 0 and empties the log, so the second delete of the same
    // volume runs through.
    Stage();
    // The same steps as when the cache is deleted alone, followed by the stop of md2. The array
    // under the cache is last because the cache still refers to it until the unload.
    ASSERT_EQ(0, VEXASpaceDelete("/dev/md2"));
    EXPECT_EQ(
        (Names{"VEXAFlashCacheStatGet", "VEXAFlashCacheDoSysctlSet", "VEXAFlashCacheUnload", "VEXAFlashCacheDestroy",
               "mdadm -S /dev/md5", "VEXAFlashCacheConfigDelete", "VEXAFlashCacheStatFree", "mdadm -S /dev/md2"}),
        Steps());
    // The cache is taken off the device the volume sits on.
    EXPECT_EQ((Names{"4", "0", "/dev/md5", "/dev/md2"}), ArgsOf("VEXAFlashCacheDoSysctlSet"));
    EXPECT_EQ("", Appliance::ReadFile(kStatus));
}

// Removes a layer from the middle of the stack. Both cases lose the origin; they differ in whether
// the cache can be loaded again on what is left, and in what the caller is told.
TEST_F(FlashCacheDeleteTest, CacheThatDoesNotComeBackOverADeletedLayerFailsTheDelete)
{
    // A snapshot origin under the cache is deleted: the cache is unloaded,
    // the origin removed, and the cache loaded again on the volume's array.
    app.InstallFake("/sbin/dmsetup", {});
    // The stored configuration from which the cache is loaded again. Its SSD UUID leads to md5 in
    // the space map, its reference is the volume's, and with this mode the library's load is used
    // and no new cache is built.
    for (const auto &[key, value] : {std::pair{"VEXAFlashCacheConfSearch.ret", "1"},
                                     {"VEXAFlashCacheConfSearch.ssd", "uuid-of-md5"},
                                     {"VEXAFlashCacheConfSearch.cache", "/dev/md5"},
                                     {"VEXAFlashCacheConfSearch.reference", "/volume1"},
                                     {"VEXAFlashCacheConfSearch.mode", "1"},
                                     {"VEXAFlashCacheLoad.out", kCache}}) {
        closedlib::SetFlashCacheAnswer(key, value);
    }
    struct Case {
        const char *name;
        const char *loaded; // what the library's load answers
        int ret;
    };
    const Case cases[] = {
        {.name = "cache loaded again", .loaded = "0", .ret = 0},
        {.name = "cache not loaded again", .loaded = "-1", .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the delete takes the SNAPSHOT_ORG entry out. The
        // origin sits between the array and the cache, so it cannot go while the cache is loaded
        // over it.
        Appliance::WriteFile(kStatus, std::string("uuid-of-md2=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                                                  "FCACHE:") +
                                          kCache + ",REFERENCE:/volume1\"\n");
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheLoad.ret", c.loaded);
        closedlib::ClearCalls();
        SPACE_INFO space = Volume();
        space.deviceType = SPACE_DEVICE_ARRAY;
        // The RAID list is built from locals and has a single node. Nothing here frees it, and it
        // has to live as long as the space that points to it.
        RAID_INFO raid{};
        std::snprintf(raid.path, sizeof(raid.path), "/dev/md2");
        std::snprintf(raid.uuid, sizeof(raid.uuid), "uuid-of-md2");
        RAID_LIST list{.pInfo = &raid, .pNext = nullptr, .useCount = 1};
        space.pRaidList = &list;
        char out[128] = "";
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(c.ret, VEXAVirtualSpaceDelete(&space, VSPACE_KIND_SNAPSHOT_ORG, out, sizeof(out)));
        // Only the unload and the load are compared. The lookups of the stored configuration
        // around them are not part of what this test fixes.
        Names actions;
        for (const std::string &name : closedlib::FlashCacheCallNames()) {
            if (name == "VEXAFlashCacheUnload" || name == "VEXAFlashCacheLoad") {
                actions.push_back(name);
            }
        }
        EXPECT_EQ((Names{"VEXAFlashCacheUnload", "VEXAFlashCacheLoad"}), actions);
        // The cache device comes from the stored configuration and the device under it is now md2
        // itself, no longer the origin. The last argument equals the length of the out buffer,
        // 128.
        EXPECT_EQ((Names{"/dev/md5", "/dev/md2", "128"}), ArgsOf("VEXAFlashCacheLoad"));
        // The origin is gone either way; the caller learns what is on top.
        EXPECT_EQ(std::string("uuid-of-md2=\"SPACE:/dev/md2,FCACHE:") + kCache + ",REFERENCE:/volume1\"\n",
                  Appliance::ReadFile(kStatus));
        // On success the caller gets the cache as the new top of the stack. When the load fails it
        // gets /dev/md2, the topmost device that is really there, along with -1 and the error code
        // of a failed step.
        if (c.ret == 0) {
            EXPECT_STREQ(kCache, out);
        } else {
            EXPECT_EQ(VEXA_ERR_VSPACE_STEP, VLIBCErrorCodeGet());
            EXPECT_STREQ("/dev/md2", out);
        }
    }
}

} // namespace
