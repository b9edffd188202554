// Space deletion: a volume LV of a pool removed with lvremove, its pool
// meta key and cache keys deleted and the map rebuilt; a failed lvremove
// failing the deletion with the LV's key kept; LVM names checked before
// anything is removed; removal of an LV's nodes without a shell.
#include <string>
#include <vector>

#include "port_fixture.h"
#include "space_dump_fixture.h"
#include "vexa/delete.h"
#include "vexa/pool.h"
#include "vexa/vspace.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"

namespace {

using storage_test::Array;
using storage_test::kLvs;
using storage_test::VgsOf;
using storage_test::WriteArrayWithUuid;
using storage_test::WriteBlock;
using storage_test::WriteDisk;
using storage_test::WritePoolStore;
using vexasim::Appliance;
using Args = std::vector<std::string>;

// The space map as a text file. The tests compare or search its contents, so they also depend on
// how its attributes are ordered and quoted.
constexpr const char *kMap = "/tmp/space/space_mapping.xml";

// Builds the script for a fake program that prints nothing and ends with the given exit status.
// The tests choose between success and failure by this number alone, for example Status(5) for an
// lvremove that fails.
vexasim::FakeSpec Status(int status)
{
    vexasim::FakeSpec spec;
    spec.responses = {vexasim::FakeResponse{.status = status, .out = "", .err = ""}};
    return spec;
}

// Each test starts from the same pool, written three times over: as blocks on the disks, as keys
// in the pool's meta store and as the dumped map. A deletion has to keep these in step, so the
// tests look at the store and the map as well as at the commands that were run.
class DeleteTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults("supportraid=\"yes\"\n");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/dev/mapper");
        Appliance::WriteFile(kVspaceLayerStatusPath, "");
        storage_test::InstallExamineMdadm();
        // A pool vg1 over md2 with /volume1, /volume2 and a LUN, as the map
        // and the disks both say.
        for (const char *disk : {"/dev/sda", "/dev/sdb"}) {
            WriteDisk(disk);
        }
        WriteArrayWithUuid(Array(2, {"sda3", "sdb3"}, 5), "aaaa0002:00000000:00000000:00000000");
        WriteBlock({"/dev/sda", "/dev/sdb"}, {.spaceType = SPACE_TYPE_POOL,
                                              .reference = "@storage_pool",
                                              .reuse = "reuse_1",
                                              .description = "pool one",
                                              .vgPath = "/dev/vg1",
                                              .vgUuid = "VG-UUID-1",
                                              .pvCount = 1});
        WritePoolStore("/dev/vg1", {{"iscsi_0", "LUN-A"},
                                    {"volume_1", "family photos"},
                                    {"volume_1_cache_mode", "1"},
                                    {"volume_1_cache_uuid", "cache-9"}});
        for (const char *lv : {"vg1-volume_1", "vg1-volume_2", "vg1-iscsi_0"}) {
            Appliance::WriteFile(std::string("/dev/mapper/") + lv, "");
        }
        // The fake has to stand before the dump below, since the map gets its LVs from what vgs
        // reports. The extra line adds volume_2, a neighbour that must survive the deletion of
        // volume_1.
        app.InstallFake("/sbin/vgs", VgsOf(kLvs + "  volume_2|LV-4|1073741824\n"));
        // A fatal check: if the map can't be written, googletest skips the test body, so no test
        // runs against a missing or half built map.
        ASSERT_EQ(1, VEXASpaceMapFileDump());
        // By default the removal tools succeed. A test that needs a failure installs another fake
        // under the same path after SetUp.
        app.InstallFake("/sbin/lvremove", Status(0));
        app.InstallFake("/sbin/dmsetup", Status(0));
        app.InstallFake("/bin/rm", Status(0));
        // The layer engine names the LV by its UUID.
        vexasim::FakeSpec lvs;
        lvs.responses = {vexasim::FakeResponse{.status = 0, .out = "  LV-1\n", .err = ""}};
        app.InstallFake("/sbin/lvs", lvs);
    }

    // Gives the arguments of the recorded calls of one program in the order they were made,
    // without the program's own name. An empty result means that the program was not run.
    std::vector<Args> ArgsOf(const std::string &path) const
    {
        std::vector<Args> args;
        for (const vexasim::FakeCall &call : app.Calls(path)) {
            args.push_back(call.args);
        }
        return args;
    }

    // Reads the pool's meta store afresh and lists which of the four keys written by SetUp are
    // still there. A key outside these four would not show up in the result.
    static std::string StoreKeys()
    {
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        EXPECT_EQ(0, VEXASpacePoolMetaEnum("/dev/vg1", hash.ptr()));
        std::string keys;
        // The keys are probed in a fixed order, so the result does not depend on the order inside
        // the hash. With just the LUN left the string is "iscsi_0 ", including the blank at its
        // end.
        for (const char *key : {"iscsi_0", "volume_1", "volume_1_cache_mode", "volume_1_cache_uuid"}) {
            if (VLIBCSzHashGetValue(hash.get(), key)) {
                keys += std::string(key) + " ";
            }
        }
        return keys;
    }
};

TEST_F(DeleteTest, VolumeLvOfAPoolIsRemovedWithItsKeysAndTheMapIsRebuilt)
{
    // Makes sure the volume is in the map to begin with; otherwise its absence after the deletion
    // would prove nothing.
    ASSERT_NE(std::string::npos, Appliance::ReadFile(kMap).find("dev_path=\"/dev/vg1/volume_1\""));
    // The lvm2 tools no longer report the LV once it is gone.
    app.InstallFake("/sbin/vgs", VgsOf("  iscsi_0|LV-2|2147483648\n  volume_2|LV-4|1073741824\n"));
    EXPECT_EQ(0, VEXASpaceDelete("/dev/vg1/volume_1"));
    // Exactly one call is expected. The -f keeps lvremove from asking for confirmation, which
    // nobody could answer here.
    EXPECT_EQ((std::vector<Args>{{"-f", "/dev/vg1/volume_1"}}), ArgsOf("/sbin/lvremove"));
    // dmsetup belongs to the forced clearing of nodes after a failed lvremove, so a removal that
    // works must not reach it.
    EXPECT_TRUE(ArgsOf("/sbin/dmsetup").empty());
    // Deleting volume_1 takes its two cache keys along, while the LUN's key in the same store
    // stays.
    EXPECT_EQ("iscsi_0 ", StoreKeys());
    const std::string map = Appliance::ReadFile(kMap);
    // The closing quote ties the search to a value that ends in /volume_1, so a name that merely
    // starts the same way would not match.
    EXPECT_EQ(std::string::npos, map.find("/volume_1\""));
    EXPECT_NE(std::string::npos, map.find("<volume path=\"/volume2\" dev_path=\"/dev/vg1/volume_2\">"));
    EXPECT_NE(std::string::npos, map.find("<space path=\"/dev/vg1\" reference=\"@storage_pool\" >"));
    // The pool and its array stay.
    for (const std::string &call : storage_test::MdadmCalls()) {
        // Stopping the array would take the pool away from volume_2 and the LUN, which still live
        // on it.
        EXPECT_EQ(std::string::npos, call.find("--stop")) << call;
    }
}

TEST_F(DeleteTest, FailedLvremoveFailsTheDeletionAndKeepsTheKeyAndTheMap)
{
    // Only lvremove fails here; rm and dmsetup still answer 0. The deletion must return -1 all the
    // same, so clearing the nodes does not make up for the failed removal.
    app.InstallFake("/sbin/lvremove", Status(5));
    const std::string before = Appliance::ReadFile(kMap);
    EXPECT_EQ(-1, VEXASpaceDelete("/dev/vg1/volume_1"));
    // Its nodes are removed by force, without a shell.
    EXPECT_EQ((std::vector<Args>{{"-rf", "/dev/vg1/volume_1"}}), ArgsOf("/bin/rm"));
    EXPECT_EQ((std::vector<Args>{{"remove", "/dev/mapper/vg1-volume_1"}}), ArgsOf("/sbin/dmsetup"));
    // The LV still exists after the failure, so its name and cache keys must still describe it.
    EXPECT_EQ("iscsi_0 volume_1 volume_1_cache_mode volume_1_cache_uuid ", StoreKeys());
    EXPECT_EQ(before, Appliance::ReadFile(kMap));
}

TEST_F(DeleteTest, PathOfNoSpaceChangesNothing)
{
    // volume_9 is a well formed name that the map does not hold: there is nothing to delete, which
    // counts as success. A null path is a caller's mistake and gives -1 with an error code.
    EXPECT_EQ(0, VEXASpaceDelete("/dev/vg1/volume_9"));
    EXPECT_TRUE(ArgsOf("/sbin/lvremove").empty());
    EXPECT_EQ(-1, VEXASpaceDelete(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(DeleteTest, NamesOutsideLvmsSetAreRefusedBeforeAnyRemoval)
{
    struct Case {
        const char *name;
        const char *pool;
        const char *lv;
    };
    // Five cases spoil the LV name and two the pool path. The last two carry a good LV name, so
    // they are refused on account of the pool alone.
    const Case cases[] = {
        {.name = "parent folder", .pool = "/dev/vg1", .lv = ".."},
        {.name = "blank", .pool = "/dev/vg1", .lv = "volume 1"},
        {.name = "shell text", .pool = "/dev/vg1", .lv = "v;reboot"},
        {.name = "leading dash", .pool = "/dev/vg1", .lv = "-rf"},
        {.name = "empty", .pool = "/dev/vg1", .lv = ""},
        {.name = "pool with a slash", .pool = "/dev/vg1/../../etc", .lv = "volume_1"},
        {.name = "pool outside /dev", .pool = "/tmp/vg1", .lv = "volume_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lvPath = std::string(c.pool) + "/" + c.lv;
        EXPECT_EQ(-1, VEXASpacePoolLvDelete(c.pool, lvPath.c_str()));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        // This call gets the LV name by itself instead of a full path and can be reached without
        // the call above, so it has to make the same check on its own.
        EXPECT_EQ(-1, VEXASpacePoolLvDevRemove(c.pool, c.lv));
    }
    // A record of the map with such a name loses none of its layers either.
    SPACE_INFO *pSpace = VEXASpaceInfoAlloc();
    // Frees the record when the test ends, also when a check fails on the way.
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(pSpace);
    pSpace->spaceType = SPACE_TYPE_VOLUME;
    std::snprintf(pSpace->path, sizeof(pSpace->path), "/dev/vg1/volume 1");
    std::snprintf(pSpace->devicePath, sizeof(pSpace->devicePath), "/dev/vg1");
    EXPECT_EQ(-1, VEXASpaceInfoDelete(pSpace));
    // These checks cover the calls of the loop and of the record together. Not even lvs was asked
    // for the UUID, so the name is refused before the layers are looked up.
    EXPECT_TRUE(ArgsOf("/sbin/lvs").empty());
    EXPECT_TRUE(ArgsOf("/sbin/lvremove").empty());
    EXPECT_TRUE(ArgsOf("/bin/rm").empty());
    EXPECT_TRUE(ArgsOf("/sbin/dmsetup").empty());
    EXPECT_EQ("iscsi_0 volume_1 volume_1_cache_mode volume_1_cache_uuid ", StoreKeys());
}

TEST_F(DeleteTest, NodesOfAnLvWithADashInItsName)
{
    // device-mapper doubles the dashes inside the names it joins.
    EXPECT_EQ(0, VEXASpacePoolLvDevRemove("/dev/vg1", "a-b"));
    // The node under /dev/vg1 keeps the name as it is. In /dev/mapper the single dash of vg1-a--b
    // parts pool and LV, and the doubled one belongs to the LV's name.
    EXPECT_EQ((std::vector<Args>{{"-rf", "/dev/vg1/a-b"}}), ArgsOf("/bin/rm"));
    EXPECT_EQ((std::vector<Args>{{"remove", "/dev/mapper/vg1-a--b"}}), ArgsOf("/sbin/dmsetup"));
    // rm still succeeds here, so the -1 comes from dmsetup alone: a mapping left behind counts as
    // a failure.
    app.InstallFake("/sbin/dmsetup", Status(1));
    EXPECT_EQ(-1, VEXASpacePoolLvDevRemove("/dev/vg1", "a-b"));
}

} // namespace
