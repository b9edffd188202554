// The virtual-space operations over an injected layer table whose slots
// record what they are asked, so that the order of the unloads, the
// middle step and the reloads shows, and the status file they keep.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "storage/vspace/vspace_int.h"
#include "vexa/vspace.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
using Calls = std::vector<std::string>;

// The same path that the operations read and rewrite, so a test sets up a space's layers by
// writing it and checks the outcome by reading it.
constexpr const char *kStatus = "/tmp/vspace_layer.status";

// The slots are static functions without an object to write to, so their record is global. It
// outlives a test, and the fixture's constructor clears it.
Calls gCalls;
std::map<std::string, int> gAnswers; // "create:FCACHE" -> the slot's result
int gSupported = VSPACE_KIND_ALL;    // kinds whose IsSupport says yes

// The device each kind makes, whatever lies under it.
const char *DeviceOf(int kind)
{
    // Fixed devices let the expected calls be written out as literals: whichever kind is loaded on
    // the origin must be told "/dev/mapper/vol1-origin".
    switch (kind) {
    case VSPACE_KIND_HA:
        return "/dev/drbd0";
    case VSPACE_KIND_SNAPSHOT_ORG:
        return "/dev/mapper/vol1-origin";
    default:
        return "/dev/mapper/cachedev_0";
    }
}

// One spelling serves the table's szName, the recorded calls, the keys of gAnswers and the item
// names in the status file.
const char *NameOf(int kind)
{
    return kind == VSPACE_KIND_HA ? "HA" : kind == VSPACE_KIND_SNAPSHOT_ORG ? "SNAPSHOT_ORG" : "FCACHE";
}

// Records the full call, then looks up its result by the text before the first space.
// "create:SNAPSHOT_ORG on /dev/drbd0" is looked up as "create:SNAPSHOT_ORG", so a test can make a
// slot fail whatever device it is given. A call with no entry succeeds with 0.
int Answer(const std::string &call)
{
    gCalls.push_back(call);
    const auto it = gAnswers.find(call.substr(0, call.find(' ')));
    return it == gAnswers.end() ? 0 : it->second;
}

// A table slot is a plain function pointer and cannot carry its kind along, so the template makes
// a separate set of functions for each kind.
template <int Kind> struct Slots {
    static std::string Name(const char *action) { return std::string(action) + ":" + NameOf(Kind); }
    // The device is written even when the answer is a failure. That lets the tests see that the
    // operation goes by the result and not by what the slot left in the buffer.
    static int Create(const VSPACE_CREATE_INPUT *p, char *out)
    {
        const int ret = Answer(Name("create") + " on " + p->szDevUnder);
        std::snprintf(out, 128, "%s", DeviceOf(Kind));
        return ret;
    }
    // Writes its device on failure as well, like Create. A failed reload must therefore not let
    // that name become the reported top.
    static int Load(const VSPACE_CREATE_INPUT *p, char *out)
    {
        const int ret = Answer(Name("load") + " on " + p->szDevUnder);
        std::snprintf(out, 128, "%s", DeviceOf(Kind));
        return ret;
    }
    // Records both devices, because a delete has to name the layer itself and also what lies
    // directly under it.
    static int Delete(const VSPACE_DELETE_INPUT *p)
    {
        return Answer(Name("delete") + " " + p->szLayerDev + " over " + p->szDevUnder);
    }
    static int UnLoad(const VSPACE_UNLOAD_INPUT *p) { return Answer(Name("unload") + " " + p->szLayerDev); }
    // A null string is recorded as "-", since it can't be appended to the text and should stay
    // visible in the expected call.
    static int Change(const VSPACE_LAYER_CHANGE_INPUT *p)
    {
        return Answer(Name("change") + " " + std::to_string(p->mask) + " " + (p->szOldUuid ? p->szOldUuid : "-") + " " +
                      (p->szNewUuid ? p->szNewUuid : "-") + " " + (p->szNewReference ? p->szNewReference : "-"));
    }
    static int Resize(const VSPACE_RESIZE_INPUT *p) { return Answer(Name("resize") + " over " + p->szDevUnder); }
    // Answers by the type of the space and does not record itself, so gCalls holds just the steps
    // that act on layers.
    static int CanDo(const VSPACE_CANDO_INPUT *p) { return p->spaceType == SPACE_TYPE_VOLUME ? 1 : 0; }
    // Reads gSupported at call time, so a test can withdraw a kind after the table is in place.
    static int IsSupport() { return (gSupported & Kind) ? 1 : 0; }
};

// The two flags leave Change or Resize null. A null slot is how a row says that its kind lacks the
// operation, which the change and resize tests depend on.
template <int Kind> constexpr VSPACE_IMPL Row(bool change, bool resize)
{
    using S = Slots<Kind>;
    return VSPACE_IMPL{.kind = Kind,
                       .szName = NameOf(Kind),
                       .pfnCreate = S::Create,
                       .pfnDelete = S::Delete,
                       .pfnLoad = S::Load,
                       .pfnUnLoad = S::UnLoad,
                       .pfnChange = change ? S::Change : nullptr,
                       .pfnResize = resize ? S::Resize : nullptr,
                       .pfnStatus = nullptr,
                       .pfnInit = nullptr,
                       .pfnCanDo = S::CanDo,
                       .pfnIsSupport = S::IsSupport,
                       .pfnConfSearch = nullptr,
                       .pfnConfigGet = nullptr,
                       .pfnConfigFree = nullptr,
                       .pfnReserved = nullptr};
}

// The order of the rows is the stacking order, bottom first: HA, then the origin, then the cache.
// Layers are loaded in this order and taken down in reverse. The last row, whose kind is zero,
// ends the table.
const VSPACE_IMPL kTable[] = {
    Row<VSPACE_KIND_HA>(false, true),
    Row<VSPACE_KIND_SNAPSHOT_ORG>(false, true),
    Row<VSPACE_KIND_FCACHE>(true, false),
    VSPACE_IMPL{},
};

// Holds one volume space on "/dev/md2" whose array has the UUID "u-md2", the key of its line in
// the status file. The slots are put in place before a test runs and taken away after it.
class VspaceOpsTest : public vexasim::ApplianceTest {
protected:
    VspaceOpsTest()
    {
        // The status file is archived into this directory, and a write fails when the copy cannot
        // be made.
        Appliance::MakeDirs("/etc/space");
        storage::internal::VspaceImplTableSet(kTable);
        // These globals still hold what the previous test left in them.
        gCalls.clear();
        gAnswers.clear();
        gSupported = VSPACE_KIND_ALL;
        raid_.minor = 2;
        std::snprintf(raid_.path, sizeof(raid_.path), "/dev/md2");
        std::snprintf(raid_.uuid, sizeof(raid_.uuid), "u-md2");
        // The space points at members of the fixture, so nothing here is to be freed, and a change
        // made through the space can be read back from raid_.
        list_.pInfo = &raid_;
        std::snprintf(space_.path, sizeof(space_.path), "/dev/md2");
        std::snprintf(space_.devicePath, sizeof(space_.devicePath), "/dev/md2");
        std::snprintf(space_.reference, sizeof(space_.reference), "/volume1");
        // The CanDo slots say yes to this type alone, so the creates depend on it.
        space_.spaceType = SPACE_TYPE_VOLUME;
        space_.deviceType = SPACE_DEVICE_ARRAY;
        space_.pRaidList = &list_;
    }
    // Null drops the injected table, so that later tests do not run into these slots.
    ~VspaceOpsTest() override { storage::internal::VspaceImplTableSet(nullptr); }

    // The space's line with these items between SPACE and REFERENCE.
    static void Entry(const std::string &items)
    {
        // Replaces the whole file. The line of another space comes first, so a check of the full
        // text also shows that an operation on this space left its neighbour alone.
        Appliance::WriteFile(kStatus,
                             "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n" + Line("u-md2", items));
    }
    // The comma goes in only with items, so an empty list gives
    // "SPACE:/dev/md2,REFERENCE:/volume1" and no empty item between the two.
    static std::string Line(const std::string &key, const std::string &items)
    {
        return key + "=\"SPACE:/dev/md2," + (items.empty() ? "" : items + ",") + "REFERENCE:/volume1\"\n";
    }
    // Must stay the same text as the first line written by Entry, because the expected files are
    // put together from it.
    static std::string Other() { return "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n"; }

    // Zeroed, so the strings that the constructor does not fill are empty and the list has no
    // second member.
    RAID_INFO raid_{};
    RAID_LIST list_{};
    SPACE_INFO space_{};
};

// Putting a layer in the middle needs the ones above it out of the way: the cache is unloaded, the
// origin is created on the HA device, and the cache is loaded again on the origin instead of on
// "/dev/drbd0".
TEST_F(VspaceOpsTest, OriginUnderACacheGoesOnTheHaDevice)
{
    Entry("HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0");
    char out[128] = "";
    ASSERT_EQ(0, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_SNAPSHOT_ORG, nullptr, out, sizeof(out)));
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0", "create:SNAPSHOT_ORG on /dev/drbd0",
                     "load:FCACHE on /dev/mapper/vol1-origin"}),
              gCalls);
    // The caller is given the top of the finished stack, which is the cache, and not the device
    // just created.
    EXPECT_STREQ("/dev/mapper/cachedev_0", out);
    // The new item is recorded between HA and FCACHE, in stacking order, not at the end of the
    // line.
    EXPECT_EQ(Other() +
                  Line("u-md2", "HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/cachedev_0"),
              Appliance::ReadFile(kStatus));
    // The space in memory is brought up to date along with the file.
    EXPECT_STREQ("/dev/mapper/cachedev_0", space_.topLayerDevice);
    EXPECT_STREQ("/dev/mapper/vol1-origin", space_.snapOriginDevice);
}

// The device to build on is the highest layer below the new kind, or the array itself when there
// is none. With HA as the new kind the two layers above are unloaded from the top down and loaded
// again from the bottom up, each on the device that now lies beneath it.
TEST_F(VspaceOpsTest, CreatesBuildOnTheRightDevice)
{
    struct Case {
        const char *name;
        const char *items; // the layers the space has
        int kind;
        Calls calls;
        const char *out;
    };
    const Case cases[] = {
        {.name = "cache on top of everything",
         .items = "HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin",
         .kind = VSPACE_KIND_FCACHE,
         .calls = {"create:FCACHE on /dev/mapper/vol1-origin"},
         .out = "/dev/mapper/cachedev_0"},
        {.name = "first layer",
         .items = "",
         .kind = VSPACE_KIND_FCACHE,
         .calls = {"create:FCACHE on /dev/md2"},
         .out = "/dev/mapper/cachedev_0"},
        {.name = "HA under origin and cache",
         .items = "SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/cachedev_0",
         .kind = VSPACE_KIND_HA,
         .calls = {"unload:FCACHE /dev/mapper/cachedev_0", "unload:SNAPSHOT_ORG /dev/mapper/vol1-origin",
                   "create:HA on /dev/md2", "load:SNAPSHOT_ORG on /dev/drbd0",
                   "load:FCACHE on /dev/mapper/vol1-origin"},
         .out = "/dev/mapper/cachedev_0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one space, so its line is written afresh and the record emptied for each
        // of them.
        Entry(c.items);
        gCalls.clear();
        char out[128] = "";
        EXPECT_EQ(0, VEXAVirtualSpaceCreate(&space_, c.kind, nullptr, out, sizeof(out)));
        EXPECT_EQ(c.calls, gCalls);
        EXPECT_STREQ(c.out, out);
    }
}

// The refusals must come before the first unload: a refused create leaves the calls, the output
// buffer and the status file as they were. Each step sets up one reason, and its error code tells
// it from the others.
TEST_F(VspaceOpsTest, CreateRefusals)
{
    Entry("HA:/dev/drbd0");
    const std::string before = Appliance::ReadFile(kStatus);
    char out[128] = "untouched";
    VLIBCErrorCodeSet(0);
    // The entry already records HA, and a kind can be there once.
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_HA, nullptr, out, sizeof(out)));
    EXPECT_EQ(VEXA_ERR_VSPACE_PRESENT, VLIBCErrorCodeGet());

    // HA alone is left supported, so the origin has a row in the table but its IsSupport slot says
    // no.
    gSupported = VSPACE_KIND_HA;
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_SNAPSHOT_ORG, nullptr, out, sizeof(out)));
    EXPECT_EQ(VEXA_ERR_VSPACE_UNSUPPORTED, VLIBCErrorCodeGet());

    // No row of the table has kind 8. That is a different error from a row whose kind is
    // unsupported.
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, 8, nullptr, out, sizeof(out)));
    EXPECT_EQ(VEXA_ERR_VSPACE_NO_IMPL, VLIBCErrorCodeGet());

    // Support is given back first, so the refusal that follows comes from the type of the space
    // through the CanDo slot.
    gSupported = VSPACE_KIND_ALL;
    space_.spaceType = SPACE_TYPE_SSD_CACHE;
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_FCACHE, nullptr, out, sizeof(out)));
    EXPECT_EQ(VLIBC_ERR_PERMISSION, VLIBCErrorCodeGet());

    // CanDo and IsSupport may have been asked, but they do not record themselves.
    EXPECT_TRUE(gCalls.empty());
    EXPECT_STREQ("untouched", out);
    EXPECT_EQ(before, Appliance::ReadFile(kStatus));
}

// Once the cache is unloaded it has to come back even though the create failed, or the space would
// be left without its top layer. The operation still returns -1.
TEST_F(VspaceOpsTest, FailedMiddleStepStillReloadsAbove)
{
    Entry("HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0");
    const std::string before = Appliance::ReadFile(kStatus);
    gAnswers["create:SNAPSHOT_ORG"] = -1;
    char out[128] = "";
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_SNAPSHOT_ORG, nullptr, out, sizeof(out)));
    EXPECT_EQ(VEXA_ERR_VSPACE_STEP, VLIBCErrorCodeGet());
    // The cache goes back on "/dev/drbd0", where it was. The failed create did write
    // "/dev/mapper/vol1-origin" into its buffer, and that name must not be used.
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0", "create:SNAPSHOT_ORG on /dev/drbd0",
                     "load:FCACHE on /dev/drbd0"}),
              gCalls);
    // Even a failed call reports the top device, which is the reloaded cache.
    EXPECT_STREQ("/dev/mapper/cachedev_0", out);
    EXPECT_EQ(before, Appliance::ReadFile(kStatus));
}

TEST_F(VspaceOpsTest, ReloadFailureAboveFailsTheOperation)
{
    // The origin is made and recorded, but the cache over it does not come
    // back: the caller must hear of it.
    Entry("HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0");
    // Loading the cache fails from here to the end of the test, so the delete further down meets
    // the same failure.
    gAnswers["load:FCACHE"] = -1;
    char out[128] = "";
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXAVirtualSpaceCreate(&space_, VSPACE_KIND_SNAPSHOT_ORG, nullptr, out, sizeof(out)));
    EXPECT_EQ(VEXA_ERR_VSPACE_STEP, VLIBCErrorCodeGet());
    // The number in the message is the kind being created, 2 for the origin. The cache, whose
    // reload failed, is kind 1.
    EXPECT_TRUE(app.Logged("failed to reload layer for [2] on device [/dev/mapper/vol1-origin] of space [/dev/md2]"));
    // What is on top now.
    EXPECT_STREQ("/dev/mapper/vol1-origin", out);
    // The file still lists the cache although it is not loaded: the entry records the layers that
    // belong to the space, not the ones that are up.
    EXPECT_EQ(Other() +
                  Line("u-md2", "HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/cachedev_0"),
              Appliance::ReadFile(kStatus));

    // The same after a delete below the cache.
    gCalls.clear();
    // Starts from the entry that the create above left behind, with the origin recorded in the
    // middle.
    EXPECT_EQ(-1, VEXAVirtualSpaceDelete(&space_, VSPACE_KIND_SNAPSHOT_ORG, out, sizeof(out)));
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0",
                     "delete:SNAPSHOT_ORG /dev/mapper/vol1-origin over /dev/drbd0", "load:FCACHE on /dev/drbd0"}),
              gCalls);
    // With the origin deleted and the cache not back, the HA device is what remains on top.
    EXPECT_STREQ("/dev/drbd0", out);
}

// Taking out a middle layer mirrors the create: unload what is above, delete, and load again on
// the device that was under the deleted layer. The three parts run on one after another, each
// starting from the entry left by the one before.
TEST_F(VspaceOpsTest, DeleteTakesOneLayerOut)
{
    Entry("HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/cachedev_0");
    char out[128] = "";
    ASSERT_EQ(0, VEXAVirtualSpaceDelete(&space_, VSPACE_KIND_SNAPSHOT_ORG, out, sizeof(out)));
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0",
                     "delete:SNAPSHOT_ORG /dev/mapper/vol1-origin over /dev/drbd0", "load:FCACHE on /dev/drbd0"}),
              gCalls);
    // The cache keeps its own device name although it now sits on "/dev/drbd0".
    EXPECT_STREQ("/dev/mapper/cachedev_0", out);
    EXPECT_EQ(Other() + Line("u-md2", "HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0"), Appliance::ReadFile(kStatus));

    // A kind the entry does not record: its Delete slot gets the base device.
    gCalls.clear();
    // The origin has already gone from the entry, yet the call succeeds and goes through the same
    // unload and reload around the Delete slot.
    ASSERT_EQ(0, VEXAVirtualSpaceDelete(&space_, VSPACE_KIND_SNAPSHOT_ORG, out, sizeof(out)));
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0", "delete:SNAPSHOT_ORG /dev/md2 over /dev/drbd0",
                     "load:FCACHE on /dev/drbd0"}),
              gCalls);

    // A failed delete keeps the entry and puts the layers above back.
    gCalls.clear();
    // Deleting the lowest layer fails, so the cache is loaded again on "/dev/drbd0", which is
    // still there.
    gAnswers["delete:HA"] = -1;
    const std::string before = Appliance::ReadFile(kStatus);
    EXPECT_EQ(-1, VEXAVirtualSpaceDelete(&space_, VSPACE_KIND_HA, out, sizeof(out)));
    EXPECT_EQ((Calls{"unload:FCACHE /dev/mapper/cachedev_0", "delete:HA /dev/drbd0 over /dev/md2",
                     "load:FCACHE on /dev/drbd0"}),
              gCalls);
    EXPECT_EQ(before, Appliance::ReadFile(kStatus));
}

// Deleting the last single layer and deleting everything differ in what they leave: the first
// keeps a line with SPACE and REFERENCE, the second takes the line out of the file.
TEST_F(VspaceOpsTest, LastLayerLeavesTheLineOrDeleteAllRemovesIt)
{
    Entry("FCACHE:/dev/mapper/cachedev_0");
    char out[128] = "";
    ASSERT_EQ(0, VEXAVirtualSpaceDelete(&space_, VSPACE_KIND_FCACHE, out, sizeof(out)));
    // SPACE, REFERENCE and UUID are left: the line stays, without layers.
    EXPECT_EQ(Other() + Line("u-md2", ""), Appliance::ReadFile(kStatus));
    // With no layer left, the top of the space is the array device itself.
    EXPECT_STREQ("/dev/md2", out);

    Entry("HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,FCACHE:/dev/mapper/cachedev_0");
    gCalls.clear();
    // Works from the top down with Delete alone. Nothing is unloaded or reloaded, since no layer
    // is to come back, and each call names the next lower layer as the device under it.
    ASSERT_EQ(0, VEXAVirtualSpaceDeleteAll(&space_, out, sizeof(out)));
    EXPECT_EQ(
        (Calls{"delete:FCACHE /dev/mapper/cachedev_0 over /dev/mapper/vol1-origin",
               "delete:SNAPSHOT_ORG /dev/mapper/vol1-origin over /dev/drbd0", "delete:HA /dev/drbd0 over /dev/md2"}),
        gCalls);
    EXPECT_STREQ("/dev/md2", out);
    EXPECT_EQ(Other(), Appliance::ReadFile(kStatus));

    // A failing delete ends it with the entry kept.
    Entry("HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0");
    const std::string before = Appliance::ReadFile(kStatus);
    gCalls.clear();
    gAnswers["delete:HA"] = -1;
    // The cache was deleted before HA failed, but the entry is written back for neither: it still
    // lists both layers, as it did before the call.
    EXPECT_EQ(-1, VEXAVirtualSpaceDeleteAll(&space_, out, sizeof(out)));
    EXPECT_EQ((Calls{"delete:FCACHE /dev/mapper/cachedev_0 over /dev/drbd0", "delete:HA /dev/drbd0 over /dev/md2"}),
              gCalls);
    EXPECT_EQ(before, Appliance::ReadFile(kStatus));
}

// A space whose UUID cannot be read has its line found by its device; when
// it has none there is nothing to delete and nothing to remove.
TEST_F(VspaceOpsTest, DeleteAllOfASpaceWithoutUuid)
{
    // Each row gives the whole file before and after, so the neighbour's line is checked along
    // with this space's own.
    struct Case {
        const char *name;
        std::string before;
        std::string after;
        Calls calls;
    } cases[] = {
        {.name = "line found by device",
         .before = Other() + Line("k-md2", "FCACHE:/dev/mapper/cachedev_0"),
         .after = Other(),
         .calls = {"delete:FCACHE /dev/mapper/cachedev_0 over /dev/md2"}},
        {.name = "no line", .before = Other(), .after = Other(), .calls = {}},
    };
    // The array stays in the list but has an empty UUID, which leaves the device as the way to
    // find the line.
    raid_.uuid[0] = '\0';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written directly, because the key has to be one that the space does not know: "k-md2" is
        // found through its item "SPACE:/dev/md2".
        Appliance::WriteFile(kStatus, c.before);
        gCalls.clear();
        char out[128] = "";
        // A space without a line also succeeds, and the top reported for it is the array device.
        EXPECT_EQ(0, VEXAVirtualSpaceDeleteAll(&space_, out, sizeof(out)));
        EXPECT_EQ(c.calls, gCalls);
        EXPECT_STREQ("/dev/md2", out);
        EXPECT_EQ(c.after, Appliance::ReadFile(kStatus));
    }
    // The line delete itself keeps refusing an empty key, which would
    // otherwise name every line of the file.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerDelete("", 1));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(Other(), Appliance::ReadFile(kStatus));
}

// A change has three effects that must agree: the line moves to the new key with its layers kept,
// the layers that can follow a change are told, and the space in memory takes the new values.
TEST_F(VspaceOpsTest, ChangeAllMovesTheLineAndTellsTheLayers)
{
    Entry("HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0");
    const VSPACE_CHANGE_INPUT input{.mask = VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_UUID,
                                    .pSpace = &space_,
                                    .szNewReference = "/volume3",
                                    .szNewUuid = "u-new",
                                    .pfnNotify = nullptr};
    // HA and the origin have a null Change slot. HA is part of this space, and having no slot is
    // passed over without failing the call.
    ASSERT_EQ(0, VEXAVirtualSpaceChangeAll(&input));
    // Only the cache has a Change slot.
    EXPECT_EQ((Calls{"change:FCACHE 3 u-md2 u-new /volume3"}), gCalls);
    EXPECT_EQ(Other() + "u-new=\"SPACE:/dev/md2,HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume3\"\n",
              Appliance::ReadFile(kStatus));
    // The new UUID is written into the array behind the space, so a later operation on the same
    // space finds its line under the new key.
    EXPECT_STREQ("u-new", raid_.uuid);
    EXPECT_STREQ("/volume3", space_.reference);

    // The same UUID again keeps the line.
    const VSPACE_CHANGE_INPUT same{.mask = VSPACE_CHANGE_UUID,
                                   .pSpace = &space_,
                                   .szNewReference = nullptr,
                                   .szNewUuid = "u-new",
                                   .pfnNotify = nullptr};
    // Old and new key are equal here, so clearing away the old line must not take the rewritten
    // one with it.
    ASSERT_EQ(0, VEXAVirtualSpaceChangeAll(&same));
    EXPECT_EQ(Other() + "u-new=\"SPACE:/dev/md2,HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume3\"\n",
              Appliance::ReadFile(kStatus));

    const VSPACE_CHANGE_INPUT none{
        .mask = 0, .pSpace = &space_, .szNewReference = nullptr, .szNewUuid = nullptr, .pfnNotify = nullptr};
    // An empty mask asks for no change at all and is refused.
    EXPECT_EQ(-1, VEXAVirtualSpaceChangeAll(&none));
    const VSPACE_CHANGE_INPUT noUuid{.mask = VSPACE_CHANGE_UUID,
                                     .pSpace = &space_,
                                     .szNewReference = nullptr,
                                     .szNewUuid = nullptr,
                                     .pfnNotify = nullptr};
    // The mask asks for a new UUID but none is given, so the call fails.
    EXPECT_EQ(-1, VEXAVirtualSpaceChangeAll(&noUuid));
}

// The return value and the answer are separate results and are checked separately: action 4 on a
// space with HA returns 0 for the cache kind while the answer is 1. The rows depend both on the
// action and on the layers recorded for the space.
TEST_F(VspaceOpsTest, CanDoAnswersByAction)
{
    struct Case {
        const char *items;
        int action;
        int kind;
        int ret;
        int answer;
    };
    const Case cases[] = {
        {.items = "", .action = 5, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 1},
        {.items = "FCACHE:/dev/mapper/cachedev_0", .action = 7, .kind = VSPACE_KIND_ALL, .ret = 0, .answer = 0},
        {.items = "", .action = 3, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 0},
        {.items = "HA:/dev/drbd0", .action = 9, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 1},
        {.items = "HA:/dev/drbd0", .action = 4, .kind = VSPACE_KIND_FCACHE, .ret = 0, .answer = 1},
        {.items = "FCACHE:/dev/mapper/cachedev_0", .action = 4, .kind = VSPACE_KIND_FCACHE, .ret = 1, .answer = 1},
        {.items = "", .action = 11, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 0},
        {.items = "HA:/dev/drbd0", .action = 11, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 0},
        {.items = "HA:/dev/drbd0,FCACHE:/dev/mapper/cachedev_0",
         .action = 11,
         .kind = VSPACE_KIND_ALL,
         .ret = 1,
         .answer = 1},
        {.items = "HA:/dev/drbd0", .action = 12, .kind = VSPACE_KIND_ALL, .ret = 1, .answer = 0},
        {.items = "", .action = 13, .kind = VSPACE_KIND_ALL, .ret = 0, .answer = -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.items) + " action " + std::to_string(c.action));
        Entry(c.items);
        // The -5 shows an answer that was not written: action 13 returns 0 and leaves it as it
        // was.
        int answer = -5;
        EXPECT_EQ(c.ret, VEXAVirtualSpaceCanDo(&space_, c.action, c.kind, &answer));
        EXPECT_EQ(c.answer, answer);
    }
    EXPECT_EQ(-1, VEXAVirtualSpaceCanDo(nullptr, 0, 0, nullptr));
}

// A layer can grow only after the device under it has, so HA is resized before the origin. The
// kinds are checked as a whole before the first resize.
TEST_F(VspaceOpsTest, ResizeBottomFirstOnlyWhereEveryKindCan)
{
    Entry("HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin");
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    const VSPACE_LAYER_KEY key{.szUuid = "u-md2", .szDevice = nullptr};
    // The resize takes the devices from this hash, so the entry is read into it first.
    ASSERT_EQ(0, VEXAVirtualSpaceLayerGet(kStatus, &key, hash.ptr(), nullptr));
    char out[128] = "";
    ASSERT_EQ(0, VEXAVirtualSpaceLayerResize(&space_, VSPACE_KIND_HA | VSPACE_KIND_SNAPSHOT_ORG, hash.get(), out,
                                             sizeof(out)));
    // Each slot is given the device directly beneath its layer: the array for HA, the HA device
    // for the origin.
    EXPECT_EQ((Calls{"resize:HA over /dev/md2", "resize:SNAPSHOT_ORG over /dev/drbd0"}), gCalls);
    EXPECT_STREQ("/dev/mapper/vol1-origin", out);
    gCalls.clear();
    // The full mask includes the cache, whose Resize slot is null. The call is refused before HA
    // or the origin is touched, so the stack is not left partly resized.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerResize(&space_, VSPACE_KIND_ALL, hash.get(), out, sizeof(out)));
    EXPECT_TRUE(gCalls.empty());
}

// The flag carries the state from one stage to the next. Stage 1 with 2 and 2 raises both the flag
// and the output; stage 2 with the same pair raises the flag alone. In stage 3 with 1 and 2 the
// output follows the flag that came in, 1 for 1 and 0 for 0. Stage 4 returns 0 and changes
// nothing.
TEST_F(VspaceOpsTest, StageBookkeeping)
{
    struct Case {
        int stage, a, b, flag;
        int ret, flagAfter, outAfter;
    };
    const Case cases[] = {
        {.stage = 1, .a = 1, .b = 2, .flag = 0, .ret = 1, .flagAfter = 0, .outAfter = 0},
        {.stage = 1, .a = 2, .b = 2, .flag = 0, .ret = 0, .flagAfter = 1, .outAfter = 1},
        {.stage = 2, .a = 1, .b = 2, .flag = 1, .ret = 1, .flagAfter = 1, .outAfter = 0},
        {.stage = 2, .a = 2, .b = 2, .flag = 0, .ret = 0, .flagAfter = 1, .outAfter = 0},
        {.stage = 3, .a = 2, .b = 2, .flag = 0, .ret = 1, .flagAfter = 1, .outAfter = 0},
        {.stage = 3, .a = 1, .b = 2, .flag = 1, .ret = 0, .flagAfter = 1, .outAfter = 1},
        {.stage = 3, .a = 1, .b = 2, .flag = 0, .ret = 0, .flagAfter = 0, .outAfter = 0},
        {.stage = 4, .a = 1, .b = 1, .flag = 0, .ret = 0, .flagAfter = 0, .outAfter = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stage);
        // The call reads the flag and may write it, so it works on a copy of the row's value.
        int flag = c.flag;
        int out = 0;
        EXPECT_EQ(c.ret, VEXAVirtualSpaceStageCheck(c.stage, c.a, c.b, &flag, &out));
        EXPECT_EQ(c.flagAfter, flag);
        EXPECT_EQ(c.outAfter, out);
    }
}

} // namespace
