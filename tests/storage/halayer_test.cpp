// The HA layer's slots against the double of the high-availability library
// (closedlib_fixture.h).
#include <cstdio>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "vexa/ha.h"
#include "vexa/halayer.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using Names = std::vector<std::string>;

// Checks that the HA layer's slots turn a request for a space into calls of the HA proxies and
// bring every library failure down to -1. Create makes the resource and then asks for the name of
// its device, load asks only for the name, and delete and resize make one call each. The slots
// refuse missing inputs before they reach the library. The fixture switches HA on and installs the
// double, and the tests then read the recorded calls to see the order and the arguments.
SPACE_INFO Volume(int type = SPACE_TYPE_VOLUME)
{
    // Empty braces zero the whole record, so fields that are not set below hold no random values.
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "/dev/md2");
    std::snprintf(space.reference, sizeof(space.reference), "/volume1");
    space.spaceType = type;
    return space;
}

std::string Address(const void *p)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

class HaLayerTest : public vexasim::ApplianceTest {
protected:
    // Installs the double and switches HA on before each test, since without both of them the
    // proxies would fail before any call was recorded.
    HaLayerTest()
    {
        closedlib::InstallHaLibrary();
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "support_ha=\"yes\"\n");
        Appliance::WriteFile("/etc/vexainfo.conf", "runha=\"yes\"\n");
    }
    // Each proxy used by a slot must have closed what it loaded, also on the failure paths, so no
    // user may be left at the end of a test.
    ~HaLayerTest() override { EXPECT_EQ(0, gHADLHandleRef); }
};

TEST_F(HaLayerTest, CreateMakesTheResourceThenNamesItsDevice)
{
    closedlib::SetHaAnswer("VEXADrbdNameGet.out", "/dev/drbd3");
    SPACE_INFO space = Volume();
    // The slot takes no size and passes 128 on to the name lookup, so the caller's buffer must
    // hold that many bytes.
    char out[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = nullptr};
    ASSERT_EQ(0, HA_Create(&input, out));
    EXPECT_STREQ("/dev/drbd3", out);
    const auto calls = closedlib::HaCalls();
    // The library's own create asks its name lookup inside; the layer then
    // asks again through its proxy.
    EXPECT_EQ((Names{"HAEnvPathInit", "VEXAHASpaceCreate", "VEXADrbdNameGet", "HAEnvPathInit", "VEXADrbdNameGet"}),
              closedlib::HaCallNames());
    // Guards the indexes below, which reach up to call 4.
    ASSERT_EQ(5u, calls.size());
    // The space record reaches the library by address and is not copied on the way.
    EXPECT_EQ(Address(&space), calls[1].args.at(0));
    EXPECT_EQ("/dev/md2", calls[1].args.at(1));
    EXPECT_EQ("128", calls[4].args.at(1));

    // Load only asks the name.
    closedlib::ClearCalls();
    ASSERT_EQ(0, HA_Load(&input, out));
    EXPECT_EQ((Names{"HAEnvPathInit", "VEXADrbdNameGet"}), closedlib::HaCallNames());
    // UnLoad leaves the device in place.
    closedlib::ClearCalls();
    // Unload succeeds without a single library call, so the resource is still there for a later
    // load to name.
    const VSPACE_UNLOAD_INPUT unload{.szLayerDev = "/dev/drbd3", .pSpace = &space};
    EXPECT_EQ(0, HA_UnLoad(&unload));
    EXPECT_TRUE(closedlib::HaCalls().empty());
}

TEST_F(HaLayerTest, LibraryFailuresFailTheSlots)
{
    SPACE_INFO space = Volume();
    char out[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = nullptr};
    const VSPACE_DELETE_INPUT del{.szLayerDev = "/dev/drbd3", .pSpace = &space, .szDevUnder = "/dev/md2"};
    const VSPACE_RESIZE_INPUT resize{.pSpace = &space, .szDevUnder = "/dev/md2"};
    struct Case {
        const char *name;
        const char *key;
        const char *value;
        // One signature for all slots lets them share a table. The lambdas capture nothing and so
        // convert to this pointer type, and each one picks the input that its slot takes.
        int (*call)(const VSPACE_CREATE_INPUT *, const VSPACE_DELETE_INPUT *, const VSPACE_RESIZE_INPUT *, char *);
        const char *logged;
    };
    const Case cases[] = {
        {.name = "create refused",
         .key = "VEXAHASpaceCreate.ret",
         .value = "-1",
         .call = [](auto *c, auto *, auto *, char *o) { return HA_Create(c, o); },
         .logged = "failed to create drbd /dev/md2"},
        {.name = "no device name",
         .key = "VEXADrbdNameGet.ret",
         .value = "-2",
         .call = [](auto *c, auto *, auto *, char *o) { return HA_Load(c, o); },
         .logged = "failed to get drbd dev name for /dev/md2"},
        {.name = "delete answers positive",
         .key = "VEXAHASpaceDelete.ret",
         .value = "1",
         .call = [](auto *, auto *d, auto *, char *) { return HA_Delete(d); },
         .logged = "failed to remove drbd /dev/md2"},
        {.name = "resize refused",
         .key = "VEXAHASpaceExpandResize.ret",
         .value = "-1",
         .call = [](auto *, auto *, auto *r, char *) { return HA_Resize(r); },
         .logged = "failed to update size on /dev/md2"},
    };
    // Whatever the library answers, the slot gives -1: a -2 from the name lookup is not passed on,
    // and even a positive 1 from delete counts as a failure, so only 0 is success.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::SetHaAnswer(c.key, c.value);
        EXPECT_EQ(-1, c.call(&input, &del, &resize, out));
        EXPECT_TRUE(app.Logged(c.logged));
        // The same call with only this answer changed must succeed, which ties the failure to that
        // one library function. It also clears the way for later rows.
        closedlib::SetHaAnswer(c.key, "0");
        EXPECT_EQ(0, c.call(&input, &del, &resize, out));
    }
    // Without HA the library is never reached.
    Appliance::WriteFile("/tmp/.ha.not.running", "");
    closedlib::ClearCalls();
    EXPECT_EQ(-1, HA_Create(&input, out));
    EXPECT_EQ(0, HA_IsSupport());
    EXPECT_TRUE(closedlib::HaCalls().empty());
}

TEST_F(HaLayerTest, MissingInputsAndTheFixedAnswers)
{
    SPACE_INFO space = Volume();
    char out[128] = "";
    // The space is present, so only the missing device can be the reason for the refusal.
    const VSPACE_CREATE_INPUT noUnder{.szDevUnder = nullptr, .pSpace = &space, .pConfig = nullptr};
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, HA_Create(&noUnder, out));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, HA_Load(&noUnder, out));
    const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = nullptr};
    EXPECT_EQ(-1, HA_Create(&input, nullptr));
    // Both the space and the device are missing here, so this row does not tell which of the two
    // delete looks at.
    const VSPACE_DELETE_INPUT noSpace{.szLayerDev = "/dev/drbd3", .pSpace = nullptr, .szDevUnder = nullptr};
    EXPECT_EQ(-1, HA_Delete(&noSpace));
    const VSPACE_RESIZE_INPUT noDevice{.pSpace = &space, .szDevUnder = nullptr};
    EXPECT_EQ(-1, HA_Resize(&noDevice));
    // Covers all the refused calls above: none of them got as far as loading the library.
    EXPECT_TRUE(closedlib::HaCalls().empty());

    int alive = 0;
    // The status slot gives -1 even in this test, where HA is on and the double is installed.
    EXPECT_EQ(-1, HA_Status(nullptr, &alive));
    EXPECT_EQ(0, HA_Init(1));
    EXPECT_EQ(nullptr, HA_ConfigGet());
    void *found = nullptr;
    EXPECT_EQ(0, HA_ConfSearch(nullptr, &found));
    // Unlike the fixed answers around it, this one depends on HA running, and holds because the
    // fixture switched it on.
    EXPECT_EQ(1, HA_IsSupport());
    // Only volumes and LUNs can have an HA layer; a pool and an SSD cache are refused. The
    // streamed type names the row when a check fails.
    for (const auto &[type, allowed] : {std::pair{SPACE_TYPE_VOLUME, 1}, std::pair{SPACE_TYPE_LUN, 1},
                                        std::pair{SPACE_TYPE_POOL, 0}, std::pair{SPACE_TYPE_SSD_CACHE, 0}}) {
        const VSPACE_CANDO_INPUT cando{.spaceType = type, .pConfig = nullptr, .action = 0, .flags = 1};
        EXPECT_EQ(allowed, HA_CanDo(&cando)) << type;
    }
    EXPECT_EQ(0, HA_CanDo(nullptr));
}

} // namespace
