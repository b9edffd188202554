// Snapshot-origin devices through a recording dmsetup, and the
// snapshot-origin layer's slots.
#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "loop_disk.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "vexa/snaporigin.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using vexasim::FakeCall;
using vexasim::FakeResponse;
using vexasim::FakeRule;
using vexasim::FakeSpec;
using vexasim::LoopDisk;
using Args = std::vector<std::string>;

// Volumes are described by hand-filled SPACE_INFO records, and the dmsetup at this path is
// replaced by a fake that records its arguments and can be told to fail. The first tests call the
// origin functions directly, the middle ones go through the layer slots and the layer status file,
// and the last fixture switches the feature for a whole space map. Recorded calls add up within a
// test, so expectations are either running totals or cut off at an earlier count. The recorded
// origin in SPACE_INFO is the state that create, remove and resize share.
constexpr const char *kDmsetup = "/sbin/dmsetup";

// Just the reference varies, since the origin's name is derived from it. The device path stays
// /dev/md2, and tests pass the device under the origin separately.
SPACE_INFO Volume(const char *reference = "/volume1")
{
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "/dev/md2");
    std::snprintf(space.reference, sizeof(space.reference), "%s", reference);
    space.spaceType = SPACE_TYPE_VOLUME;
    return space;
}

std::string Text(char *sz)
{
    const vlibc::Owned<char, VEXASpaceSnapOriginStrFree> owner(sz);
    return sz ? sz : "<none>";
}

class SnapOriginTest : public vexasim::ApplianceTest {
protected:
    void Dmsetup(const FakeSpec &spec = {}) { app.InstallFake(kDmsetup, WithStdin(spec)); }
    static FakeSpec WithStdin(FakeSpec spec)
    {
        // The device-mapper table is passed on standard input, so without this flag the tests
        // could not see it.
        spec.recordStdin = true;
        return spec;
    }
};

// A name is made only from "/volume" followed by a positive number and nothing else. Zero,
// letters, a trailing path and a missing number are refused, as is 99999999999, which does not fit
// in 32 bits.
TEST_F(SnapOriginTest, NamesFromTheVolumeReference)
{
    struct Case {
        const char *reference;
        const char *name;
        const char *path;
    };
    const Case cases[] = {
        {.reference = "/volume3", .name = "vol3-origin", .path = "/dev/mapper/vol3-origin"},
        {.reference = "/volume12", .name = "vol12-origin", .path = "/dev/mapper/vol12-origin"},
        {.reference = "/volume0", .name = "<none>", .path = "<none>"},
        {.reference = "/volumeUSB1", .name = "<none>", .path = "<none>"},
        {.reference = "/volume3/x", .name = "<none>", .path = "<none>"},
        {.reference = "/volume", .name = "<none>", .path = "<none>"},
        {.reference = "/volume99999999999", .name = "<none>", .path = "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(c.name, Text(VEXASpaceSnapOriginNameGet(c.reference)));
        EXPECT_EQ(c.path, Text(VEXASpaceSnapOriginPathGet(c.reference)));
    }
    EXPECT_EQ("<none>", Text(VEXASpaceSnapOriginNameGet(nullptr)));
}

TEST_F(SnapOriginTest, CreateOverTheDeviceAndRecordIt)
{
    // 1 MiB is 2048 sectors of 512 bytes, the length expected in the table below.
    const LoopDisk disk("/dev/md2", 1 << 20);
    Dmsetup();
    SPACE_INFO space = Volume("/volume3");
    ASSERT_EQ(0, VEXASpaceSnapOriginCreate(&space, "/dev/md2"));
    EXPECT_STREQ("/dev/mapper/vol3-origin", space.snapOriginDevice);
    const std::vector<FakeCall> calls = app.Calls(kDmsetup);
    ASSERT_EQ(1u, calls.size());
    // The table goes on standard input: no shell sees the device.
    EXPECT_EQ((Args{"create", "vol3-origin"}), calls[0].args);
    EXPECT_EQ("0 2048 snapshot-origin /dev/md2\n", calls[0].stdinText);

    // A space that records its origin already is left alone.
    EXPECT_EQ(0, VEXASpaceSnapOriginCreate(&space, "/dev/md2"));
    // The count is still one, so the second create returned success without running dmsetup.
    EXPECT_EQ(1u, app.Calls(kDmsetup).size());
}

TEST_F(SnapOriginTest, CreateFailuresRecordNothing)
{
    FakeSpec failing;
    failing.responses = {FakeResponse{.status = 1, .out = "", .err = ""}};
    Dmsetup(failing);
    SPACE_INFO space = Volume();
    EXPECT_EQ(-1, VEXASpaceSnapOriginCreate(&space, "/dev/md2"));
    // The origin is recorded only after dmsetup has succeeded. Otherwise a later create would take
    // the space for finished and skip it.
    EXPECT_STREQ("", space.snapOriginDevice);
    EXPECT_TRUE(app.Logged("Creating snapshot-origin of [/dev/md2] is failed"));

    // A reference without a volume number makes no target at all.
    SPACE_INFO usb = Volume("/volumeUSB1");
    EXPECT_EQ(-1, VEXASpaceSnapOriginCreate(&usb, "/dev/sdq1"));
    // The single call is the failed create from above. The USB volume was turned down before
    // dmsetup was run.
    EXPECT_EQ(1u, app.Calls(kDmsetup).size());
}

TEST_F(SnapOriginTest, RemoveOnlyTheVolumesOwnTarget)
{
    Dmsetup();
    SPACE_INFO space = Volume("/volume2");
    EXPECT_EQ(0, VEXASpaceSnapOriginRemove(&space)); // nothing recorded
    EXPECT_TRUE(app.Calls(kDmsetup).empty());

    // A device of another layer, which is not the origin that /volume2 would have. Removal must
    // refuse it and leave both the device and the record alone.
    std::snprintf(space.snapOriginDevice, sizeof(space.snapOriginDevice), "/dev/mapper/cachedev_0");
    EXPECT_EQ(-1, VEXASpaceSnapOriginRemove(&space));
    EXPECT_TRUE(app.Calls(kDmsetup).empty());
    EXPECT_STREQ("/dev/mapper/cachedev_0", space.snapOriginDevice);
    EXPECT_TRUE(app.Logged("Deleting snapshot-origin of /volume2 fail"));

    std::snprintf(space.snapOriginDevice, sizeof(space.snapOriginDevice), "/dev/mapper/vol2-origin");
    ASSERT_EQ(0, VEXASpaceSnapOriginRemove(&space));
    // Clearing the record allows a later create to build the origin again.
    EXPECT_STREQ("", space.snapOriginDevice);
    ASSERT_EQ(1u, app.Calls(kDmsetup).size());
    EXPECT_EQ((Args{"remove", "vol2-origin"}), app.Calls(kDmsetup)[0].args);
}

TEST_F(SnapOriginTest, ResizeStopsAtTheFirstFailingStepAndAlwaysResumes)
{
    // 2 MiB is 4096 sectors, the new length that the reload must hand over.
    const LoopDisk disk("/dev/md3", 2 << 20);
    struct Case {
        const char *name;
        // This word also becomes the rule of the fake, so only that action fails and the others
        // succeed.
        const char *failing; // the dmsetup action that fails, or none
        Args actions;        // the actions run
        int ret;
    };
    const Case cases[] = {
        {.name = "all", .failing = nullptr, .actions = {"reload", "suspend", "resume"}, .ret = 0},
        // A failed reload or suspend is followed by a resume, so that the
        // target is never left suspended.
        {.name = "reload", .failing = "reload", .actions = {"reload", "resume"}, .ret = -1},
        {.name = "suspend", .failing = "suspend", .actions = {"reload", "suspend", "resume"}, .ret = -1},
        {.name = "resume", .failing = "resume", .actions = {"reload", "suspend", "resume"}, .ret = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSpec spec;
        if (c.failing) {
            spec.rules = {FakeRule{.words = {c.failing}, .response = {.status = 1, .out = "", .err = ""}}};
        }
        // The record keeps growing over the rounds. The count taken here is used below to drop the
        // calls of earlier ones.
        const std::size_t before = app.Calls(kDmsetup).size();
        Dmsetup(spec);
        SPACE_INFO space = Volume("/volume1");
        std::snprintf(space.snapOriginDevice, sizeof(space.snapOriginDevice), "/dev/mapper/vol1-origin");
        EXPECT_EQ(c.ret, VEXASpaceSnapOriginResize("/dev/md3", &space));
        std::vector<FakeCall> calls = app.Calls(kDmsetup);
        // What remains are the calls of this round alone.
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        Args actions;
        for (const FakeCall &call : calls) {
            actions.push_back(call.args.at(0));
            // Each step must name the volume's own target, including the resume that follows a
            // failure.
            EXPECT_EQ("vol1-origin", call.args.at(1));
        }
        EXPECT_EQ(c.actions, actions);
        ASSERT_FALSE(calls.empty());
        // The table belongs to the reload, which comes first in each of the cases.
        EXPECT_EQ("0 4096 snapshot-origin /dev/md3\n", calls[0].stdinText);
        if (c.failing) {
            EXPECT_TRUE(app.Logged("Update size of snapshot-origin of /volume1 fail"));
            EXPECT_TRUE(app.Logged(std::string(" in executing: /sbin/dmsetup ") + c.failing + " vol1-origin"));
        }
    }
    // Without a recorded origin there is nothing to resize.
    SPACE_INFO bare = Volume("/volume1");
    // Unlike removal, which treats a missing origin as already done, a resize without one is an
    // error.
    EXPECT_EQ(-1, VEXASpaceSnapOriginResize("/dev/md3", &bare));
}

TEST_F(SnapOriginTest, StaleNodesRemovedOncePerBoot)
{
    Appliance::MakeDirs("/dev/mapper");
    // Two names follow the origin pattern and two belong to other mappings, which the clean-up has
    // to leave in place.
    for (const char *name : {"vol1-origin", "vol12-origin", "cachedev_0", "vg1-lv1"}) {
        Appliance::WriteFile(std::string("/dev/mapper/") + name, "");
    }
    ASSERT_EQ(0, VEXASpaceSnapOriginModuleInit());
    EXPECT_FALSE(Appliance::Exists("/dev/mapper/vol1-origin"));
    EXPECT_FALSE(Appliance::Exists("/dev/mapper/vol12-origin"));
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/cachedev_0"));
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/vg1-lv1"));
    // The marker is written by the run that cleaned up, and its presence makes later runs do
    // nothing.
    EXPECT_TRUE(Appliance::Exists(kSnapOriginModuleInitMarker));

    // The marker keeps a node made after the first run.
    Appliance::WriteFile("/dev/mapper/vol1-origin", "");
    ASSERT_EQ(0, VEXASpaceSnapOriginModuleInit());
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/vol1-origin"));
    // Through the layer's set-up: stage 1 and 2 only.
    Appliance::WriteFile(kSnapOriginModuleInitMarker, "");
    EXPECT_EQ(0, SnapshotOrigin_Init(3));
    EXPECT_TRUE(Appliance::Exists("/dev/mapper/vol1-origin"));
}

// Takes one origin through the slots in the order of a real life cycle. The same SPACE_INFO is
// passed along, because each slot relies on what the previous one recorded in it.
TEST_F(SnapOriginTest, LayerSlots)
{
    const LoopDisk disk("/dev/drbd1", 1 << 20);
    Dmsetup();
    SPACE_INFO space = Volume("/volume4");
    char out[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/drbd1", .pSpace = &space, .pConfig = nullptr};
    // Create reports the new device in the caller's buffer. That buffer then serves as the layer
    // device for the unload and the delete.
    ASSERT_EQ(0, SnapshotOrigin_Create(&input, out));
    EXPECT_STREQ("/dev/mapper/vol4-origin", out);
    // Unloading removes the device; loading makes it again.
    const VSPACE_UNLOAD_INPUT unload{.szLayerDev = out, .pSpace = &space};
    ASSERT_EQ(0, SnapshotOrigin_UnLoad(&unload));
    EXPECT_STREQ("", space.snapOriginDevice);
    // This can create the target again only because the unload cleared the recorded origin. With
    // the record still set, the create would have been skipped.
    ASSERT_EQ(0, SnapshotOrigin_Load(&input, out));
    EXPECT_STREQ("/dev/mapper/vol4-origin", space.snapOriginDevice);
    // The resize hands the device under the layer first.
    const VSPACE_RESIZE_INPUT resize{.pSpace = &space, .szDevUnder = "/dev/drbd1"};
    ASSERT_EQ(0, SnapshotOrigin_Resize(&resize));
    const VSPACE_DELETE_INPUT del{.szLayerDev = out, .pSpace = &space, .szDevUnder = "/dev/drbd1"};
    ASSERT_EQ(0, SnapshotOrigin_Delete(&del));
    Args actions;
    for (const FakeCall &call : app.Calls(kDmsetup)) {
        actions.push_back(call.args.at(0));
    }
    // In order: create, unload, load, the three steps of the resize, and delete.
    EXPECT_EQ((Args{"create", "remove", "create", "reload", "suspend", "resume", "remove"}), actions);
    // Index 3 is the reload, after create, remove and create.
    EXPECT_EQ("0 2048 snapshot-origin /dev/drbd1\n", app.Calls(kDmsetup).at(3).stdinText);

    const VSPACE_CREATE_INPUT noUnder{.szDevUnder = nullptr, .pSpace = &space, .pConfig = nullptr};
    // Cleared so that the code checked below must come from this call and not from an earlier
    // failure.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, SnapshotOrigin_Create(&noUnder, out));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    const VSPACE_RESIZE_INPUT noDevice{.pSpace = &space, .szDevUnder = nullptr};
    EXPECT_EQ(-1, SnapshotOrigin_Resize(&noDevice));

    int alive = 0;
    // The status slot reports the layer as alive even without an input.
    EXPECT_EQ(0, SnapshotOrigin_Status(nullptr, &alive));
    EXPECT_EQ(1, alive);
    // The layer is offered for volumes only. LUNs and pools are refused with otherwise identical
    // input.
    for (const auto &[type, allowed] :
         {std::pair{SPACE_TYPE_VOLUME, 1}, std::pair{SPACE_TYPE_LUN, 0}, std::pair{SPACE_TYPE_POOL, 0}}) {
        const VSPACE_CANDO_INPUT cando{.spaceType = type, .pConfig = nullptr, .action = 0, .flags = 1};
        EXPECT_EQ(allowed, SnapshotOrigin_CanDo(&cando)) << type;
    }
}

// Both files have to agree: the platform's defaults must support snapshots and the setting must
// switch the origin on. A missing key counts as no, and "YES" in capitals is accepted.
TEST_F(SnapOriginTest, SupportNeedsThePlatformAndTheSetting)
{
    struct Case {
        const char *defaults;
        const char *settings;
        int supported;
    };
    const Case cases[] = {
        {.defaults = "supportsnapshot=\"yes\"\n", .settings = "enable_snapshot_origin=\"YES\"\n", .supported = 1},
        {.defaults = "supportsnapshot=\"yes\"\n", .settings = "", .supported = 0},
        {.defaults = "supportsnapshot=\"no\"\n", .settings = "enable_snapshot_origin=\"yes\"\n", .supported = 0},
        {.defaults = "", .settings = "enable_snapshot_origin=\"yes\"\n", .supported = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.defaults) + c.settings);
        // Both files are rewritten in each round, so nothing carries over from the previous case.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        EXPECT_EQ(c.supported, SnapshotOrigin_IsSupport());
    }
}

TEST_F(SnapOriginTest, LayerOverAVolumeThroughTheSystemTable)
{
    const LoopDisk disk("/dev/md2", 1 << 20);
    Appliance::MakeDirs("/etc/space");
    Dmsetup();
    RAID_INFO raid{};
    std::snprintf(raid.path, sizeof(raid.path), "/dev/md2");
    // The layer status file uses this uuid as its key, as the expected line below shows.
    std::snprintf(raid.uuid, sizeof(raid.uuid), "u-md2");
    // The list and the array live on the stack and are only pointed to by the space, so they must
    // outlive the layer calls.
    RAID_LIST list{.pInfo = &raid, .pNext = nullptr, .useCount = 1};
    SPACE_INFO space = Volume("/volume1");
    std::snprintf(space.devicePath, sizeof(space.devicePath), "/dev/md2");
    space.deviceType = SPACE_DEVICE_ARRAY;
    space.pRaidList = &list;

    // Not switched on: refused as unsupported, nothing made.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supportsnapshot=\"yes\"\n");
    Appliance::WriteFile("/etc/vexainfo.conf", "");
    // Reset first, so that the unsupported code checked next can only stem from this attempt.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXASpaceSnapshotOriginLayerCreate(&space));
    EXPECT_EQ(VEXA_ERR_VSPACE_UNSUPPORTED, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Calls(kDmsetup).empty());

    Appliance::WriteFile("/etc/vexainfo.conf", "enable_snapshot_origin=\"yes\"\n");
    ASSERT_EQ(0, VEXASpaceSnapshotOriginLayerCreate(&space));
    // The line names the device at the bottom, then the layer above it, and then the volume's
    // reference.
    EXPECT_EQ("u-md2=\"SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1\"\n",
              Appliance::ReadFile("/tmp/vspace_layer.status"));
    // With the origin in place it is the device on top.
    EXPECT_STREQ("/dev/mapper/vol1-origin", space.topLayerDevice);
    ASSERT_EQ(0, VEXASpaceSnapshotOriginLayerDelete(&space));
    EXPECT_STREQ("", space.snapOriginDevice);
    Args actions;
    for (const FakeCall &call : app.Calls(kDmsetup)) {
        actions.push_back(call.args.at(0));
    }
    EXPECT_EQ((Args{"create", "remove"}), actions);
    // Deleting the layer takes out just its own entry. The line for the array remains, with its
    // device and reference.
    EXPECT_EQ("u-md2=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n", Appliance::ReadFile("/tmp/vspace_layer.status"));
}

class SnapOriginSwitchTest : public storage_test::PortTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because the files below are written on top of
        // it.
        PortTest::SetUp();
        WriteDefaults("supportsnapshot=\"yes\"\n");
        Appliance::WriteFile("/etc/vexainfo.conf", "");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/etc/space");
        // Two volumes are needed so that one can fail while the other succeeds.
        Appliance::WriteFile("/tmp/space/space_mapping.xml",
                             storage_test::SpaceMapOf(storage_test::ArrayVolumeXml("/dev/md2", "/volume1") +
                                                      storage_test::ArrayVolumeXml("/dev/md3", "/volume2")));
        // Gives both arrays of the map a running RAID 1 with a single member: sda5 for md2 and
        // sdb5 for md3.
        for (int n : {2, 3}) {
            storage_test::MdArray a;
            a.number = n;
            a.kernelLevel = 1;
            a.raidDisks = a.activeDisks = 1;
            a.members = {{.name = n == 2 ? "sda5" : "sdb5", .state = "in_sync", .slot = "0"}};
            storage_test::WriteArray(a);
        }
    }
    std::string Setting() const { return Appliance::ReadFile("/etc/vexainfo.conf"); }
};

// Enabling counts as a success as soon as one volume has its layer, and the setting then stays on.
// Only when no volume gets one does it return -1 and write the setting back to "no".
TEST_F(SnapOriginSwitchTest, EnableKeepsTheSwitchWhenSomeVolumeGotTheLayer)
{
    struct Case {
        const char *name;
        std::vector<FakeRule> rules;
        int ret;
        const char *setting;
    };
    const FakeResponse failed{.status = 1, .out = "", .err = ""};
    // The first rule names both the action and the target, so just vol2 fails. The second names
    // only the action and hits both volumes.
    const Case cases[] = {
        {.name = "one of two fails",
         .rules = {FakeRule{.words = {"create", "vol2-origin"}, .response = failed}},
         .ret = 0,
         .setting = "enable_snapshot_origin=\"yes\"\n"},
        {.name = "all fail",
         .rules = {FakeRule{.words = {"create"}, .response = failed}},
         .ret = -1,
         .setting = "enable_snapshot_origin=\"no\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that a layer recorded in the previous round is not taken for one of this
        // round.
        Appliance::WriteFile("/tmp/vspace_layer.status", "");
        FakeSpec spec;
        spec.rules = c.rules;
        app.InstallFake(kDmsetup, spec);
        EXPECT_EQ(c.ret, VEXASpaceSnapshotOriginEnable());
        EXPECT_EQ(c.setting, Setting());
    }
    // Shows the state after the last case, in which no origin could be created.
    const std::string status = Appliance::ReadFile("/tmp/vspace_layer.status");
    EXPECT_EQ(std::string::npos, status.find("SNAPSHOT_ORG"));

    // Switched on, then off: every volume loses its origin.
    app.InstallFake(kDmsetup);
    ASSERT_EQ(0, VEXASpaceSnapshotOriginEnable());
    EXPECT_NE(std::string::npos,
              Appliance::ReadFile("/tmp/vspace_layer.status").find("SNAPSHOT_ORG:/dev/mapper/vol2-origin"));
    ASSERT_EQ(0, VEXASpaceSnapshotOriginDisable());
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/tmp/vspace_layer.status").find("SNAPSHOT_ORG"));
}

} // namespace
