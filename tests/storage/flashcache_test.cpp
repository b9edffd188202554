// The SSD-cache layer's slots against the double of the SSD-cache library
// (closedlib_fixture.h): what each slot hands the library, what it makes of
// the library's answers, and that every slot lets the library go again.
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "vexa/flashcache.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using Names = std::vector<std::string>;

// The library double goes in from the constructor, which runs after the base class is built and
// before the test body, so a test can set answers straight away. GoogleTest builds a new fixture
// for each test.
class FlashCacheTest : public vexasim::ApplianceTest {
protected:
    FlashCacheTest() { closedlib::InstallFlashCacheLibrary(); }
};

// One text serves as both path and devicePath. snprintf cuts a text that is too long for its field
// but still terminates it, and the fields not set here stay zero.
SPACE_INFO Volume(const char *path, const char *reference, int type = SPACE_TYPE_VOLUME)
{
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "%s", path);
    std::snprintf(space.devicePath, sizeof(space.devicePath), "%s", path);
    std::snprintf(space.reference, sizeof(space.reference), "%s", reference);
    space.spaceType = type;
    return space;
}

// A configuration as the library would hand one out; the texts are the
// test's own.
struct Config {
    char ssd[32] = "ssd-uuid";
    char cache[32] = "/dev/mapper/cachedev_0";
    char uuid[32] = "md2-uuid";
    char sizeDev[32] = "/dev/md2";
    char reference[32] = "/volume1";
    char disks[32] = "0-1,0-2";
    // The pointers in here aim at the arrays of this same object. A copied Config would still
    // point into the one it came from, so build it in place and keep it alive across the call
    // under test.
    FLASHCACHE_CONFIG config{};
    Config()
    {
        // Designated initialisers have to follow the member order of FLASHCACHE_CONFIG. The size
        // is in bytes: 100ULL << 30 is 107374182400, and divided by 1024 that gives the 104857600
        // the create test expects.
        config = {.szSsdUuid = ssd,
                  .szCacheDevice = cache,
                  .szSpaceUuid = uuid,
                  .szSizeDevice = sizeDev,
                  .szReferencePath = reference,
                  .mode = {.mode = 3, .option = {7, 8, 9}},
                  .szSsdDisks = disks,
                  .usable = 1,
                  .ullCacheSize = 100ULL << 30,
                  .ppszCacheIds = nullptr};
    }
};

TEST_F(FlashCacheTest, CreateWithoutConfigurationMakesNothing)
{
    SPACE_INFO space = Volume("/dev/md2", "/volume1");
    char out[128] = "untouched";
    const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = nullptr};
    // A missing configuration counts as success with nothing to do: the result is 0 and the output
    // buffer keeps its text.
    EXPECT_EQ(0, FlashCache_Create(&input, out));
    EXPECT_STREQ("untouched", out);
    EXPECT_TRUE(closedlib::FlashCacheCalls().empty());
}

TEST_F(FlashCacheTest, CreateBuildsTheCacheAndStoresItsConfiguration)
{
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheCreate.out", "/dev/mapper/cachedev_7");
    SPACE_INFO space = Volume("/dev/md2", "/volume1");
    Config config;
    char out[128] = "";
    // szDevUnder differs from the space's own /dev/md2, so the "device=" argument checked below
    // shows which of the two is handed over.
    const VSPACE_CREATE_INPUT input{
        .szDevUnder = "/dev/mapper/vol1-origin", .pSpace = &space, .pConfig = &config.config};
    ASSERT_EQ(0, FlashCache_Create(&input, out));
    // The caller gets the name the library answered, cachedev_7. The configuration's cachedev_0
    // goes in as "cache=" and does not come back.
    EXPECT_STREQ("/dev/mapper/cachedev_7", out);
    const auto calls = closedlib::FlashCacheCalls();
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(2u, calls.size());
    // The size goes over in KiB, the mode block whole.
    EXPECT_EQ((std::vector<std::string>{"cache=/dev/mapper/cachedev_0", "device=/dev/mapper/vol1-origin",
                                        "size=104857600", "mode=3", "128"}),
              calls[0].args);
    EXPECT_EQ("VEXAFlashCacheConfigSet", calls[1].name);
}

TEST_F(FlashCacheTest, CreateFailures)
{
    struct Case {
        const char *name;
        const char *key; // the answer that makes it fail
        Names calls;
    };
    const Case cases[] = {
        {.name = "create refused", .key = "VEXAFlashCacheCreate.ret", .calls = {"VEXAFlashCacheCreate"}},
        // The new cache is taken away again, since nothing records it.
        {.name = "configuration not stored",
         .key = "VEXAFlashCacheConfigSet.ret",
         .calls = {"VEXAFlashCacheCreate", "VEXAFlashCacheConfigSet", "VEXAFlashCacheUnload"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::ClearCalls();
        // Answers stay set from one case to the next, so both results go back to success before
        // the one under test is made to fail. Setting c.key has to come last.
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCreate.ret", "0");
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigSet.ret", "0");
        closedlib::SetFlashCacheAnswer(c.key, "-1");
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCreate.out", "/dev/mapper/cachedev_7");
        SPACE_INFO space = Volume("/dev/md2", "/volume1");
        Config config;
        char out[128] = "untouched";
        const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = &config.config};
        EXPECT_EQ(-1, FlashCache_Create(&input, out));
        // The double does supply a device name here, yet a failed create must not let it reach the
        // caller.
        EXPECT_STREQ("untouched", out);
        EXPECT_EQ(c.calls, closedlib::FlashCacheCallNames());
    }
    // This reads the calls left by the last case, so that case has to stay last. The unload names
    // cachedev_7, the device the library made, and not the cachedev_0 asked for in the
    // configuration.
    EXPECT_EQ((std::vector<std::string>{"/dev/mapper/cachedev_7"}), closedlib::FlashCacheCalls().back().args);
    // Missing arguments reach no library.
    SPACE_INFO space = Volume("/dev/md2", "/volume1");
    char out[128] = "";
    // pConfig is null here too, and that alone would give 0 as in the first test. The -1 shows
    // that the device below is checked before the missing configuration is accepted.
    const VSPACE_CREATE_INPUT noUnder{.szDevUnder = nullptr, .pSpace = &space, .pConfig = nullptr};
    closedlib::ClearCalls();
    // The code is cleared first so that the value read afterwards can only come from this call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, FlashCache_Create(&noUnder, out));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, FlashCache_Create(nullptr, out));
    EXPECT_TRUE(closedlib::FlashCacheCalls().empty());
}

TEST_F(FlashCacheTest, UnloadHandsTheLayerDevice)
{
    SPACE_INFO space = Volume("/dev/md2", "/volume1");
    // The layer device differs from the space's /dev/md2, so the argument check shows that the
    // unload goes by szLayerDev.
    const VSPACE_UNLOAD_INPUT input{.szLayerDev = "/dev/mapper/cachedev_0", .pSpace = &space};
    ASSERT_EQ(0, FlashCache_UnLoad(&input));
    ASSERT_EQ(1u, closedlib::FlashCacheCalls().size());
    EXPECT_EQ((std::vector<std::string>{"/dev/mapper/cachedev_0"}), closedlib::FlashCacheCalls()[0].args);

    // The library's -5 comes out as -1, so callers see one failure value. The expected log text
    // stops at "[0x", leaving what follows unchecked.
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheUnload.ret", "-5");
    EXPECT_EQ(-1, FlashCache_UnLoad(&input));
    EXPECT_TRUE(app.Logged("failed to unload flashcache /dev/mapper/cachedev_0 [0x"));
    const VSPACE_UNLOAD_INPUT noLayer{.szLayerDev = nullptr, .pSpace = &space};
    EXPECT_EQ(-1, FlashCache_UnLoad(&noLayer));
}

TEST_F(FlashCacheTest, StatusFromTheStatistics)
{
    struct Case {
        const char *name;
        const char *found; // what the statistics lookup answers
        int ret;
        int alive;
        Names calls;
        const char *logged;
    };
    // The lookup answers with a count. Only the case with a cache found has statistics to release,
    // so StatFree appears there and not after 0 or a negative answer. Finding none is still a
    // failure for the caller, but with its own log text.
    const Case cases[] = {
        {.name = "one cache",
         .found = "1",
         .ret = 0,
         .alive = 1,
         .calls = {"VEXAFlashCacheStatGet", "VEXAFlashCacheStatFree"},
         .logged = nullptr},
        {.name = "none",
         .found = "0",
         .ret = -1,
         .alive = 0,
         .calls = {"VEXAFlashCacheStatGet"},
         .logged = "no flashcache found for space [/dev/mapper/cachedev_0]"},
        {.name = "failure",
         .found = "-3",
         .ret = -1,
         .alive = 0,
         .calls = {"VEXAFlashCacheStatGet"},
         .logged = "failed to get statistic of flashcache /dev/mapper/cachedev_0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::ClearCalls();
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", c.found);
        // This name matches neither the space nor the device asked about, and the first case still
        // reports the cache alive: the count decides, not the name.
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.name", "/dev/md5");
        SPACE_INFO space = Volume("/dev/md2", "/volume1");
        const VSPACE_STATUS_INPUT input{.pSpace = &space, .szDevice = "/dev/mapper/cachedev_0"};
        int alive = 0;
        EXPECT_EQ(c.ret, FlashCache_Status(&input, &alive));
        EXPECT_EQ(c.alive, alive);
        EXPECT_EQ(c.calls, closedlib::FlashCacheCallNames());
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
    // These are the calls of the last case, whose first one is the lookup. It goes by device with
    // kind=6 and no reference, while the configuration search further down uses kind=5 and a
    // reference with no key.
    const auto calls = closedlib::FlashCacheCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ((std::vector<std::string>{"kind=6", "key=/dev/mapper/cachedev_0", "reference=(null)"}), calls[0].args);
}

TEST_F(FlashCacheTest, CanDoByTypeActionAndConfiguration)
{
    // An int stands in for the configuration, so FlashCache_CanDo may test the pointer but must
    // not read a FLASHCACHE_CONFIG through it.
    int config = 0; // any object counts as a configuration found
    struct Case {
        const char *name;
        VSPACE_CANDO_INPUT input;
        int ret;
    };
    // The space type is decisive: the pool gets 0 although it has both a configuration and flags
    // 1. For volumes and LUNs, flags 1 is enough without a configuration, actions 2 and 4 need
    // one, and action 3 goes ahead without it.
    const Case cases[] = {
        {.name = "pool",
         .input = {.spaceType = SPACE_TYPE_POOL, .pConfig = &config, .action = 1, .flags = 1},
         .ret = 0},
        {.name = "ssd cache",
         .input = {.spaceType = SPACE_TYPE_SSD_CACHE, .pConfig = &config, .action = 3, .flags = 0},
         .ret = 0},
        {.name = "create flag",
         .input = {.spaceType = SPACE_TYPE_VOLUME, .pConfig = nullptr, .action = 0, .flags = 1},
         .ret = 1},
        {.name = "load without config",
         .input = {.spaceType = SPACE_TYPE_LUN, .pConfig = nullptr, .action = 2, .flags = 0},
         .ret = 0},
        {.name = "load with config",
         .input = {.spaceType = SPACE_TYPE_LUN, .pConfig = &config, .action = 2, .flags = 0},
         .ret = 1},
        {.name = "action 4 without config",
         .input = {.spaceType = SPACE_TYPE_VOLUME, .pConfig = nullptr, .action = 4, .flags = 0},
         .ret = 0},
        {.name = "unload without config",
         .input = {.spaceType = SPACE_TYPE_VOLUME, .pConfig = nullptr, .action = 3, .flags = 0},
         .ret = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ret, FlashCache_CanDo(&c.input));
    }
    // Null input is answered with a plain no, not with -1.
    EXPECT_EQ(0, FlashCache_CanDo(nullptr));
}

TEST_F(FlashCacheTest, SupportedWhereThePlatformSaysSo)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "support_ssd_cache=\"yes\"\n");
    EXPECT_EQ(1, FlashCache_IsSupport());
    // The setting changes within one process and the answer has to follow, so a first result must
    // not be kept.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "support_ssd_cache=\"no\"\n");
    EXPECT_EQ(0, FlashCache_IsSupport());
    EXPECT_EQ(0, FlashCache_Init(1));
    EXPECT_EQ(1, FlashCache_Reserved());
}

TEST_F(FlashCacheTest, ConfigurationFoundByReference)
{
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigGet.ssd", "");
    // The caller owns this block and gives it back through FlashCache_ConfigFree below.
    void *pConfig = FlashCache_ConfigGet();
    ASSERT_NE(nullptr, pConfig);
    SPACE_INFO space = Volume("/dev/md2", "/volume1");
    const VSPACE_CONFSEARCH_INPUT input{.pSpace = &space, .pConfig = pConfig};
    void *found = nullptr;

    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ret", "0");
    EXPECT_EQ(0, FlashCache_ConfSearch(&input, &found));
    EXPECT_EQ(nullptr, found);

    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ret", "1");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ssd", "ssd-uuid");
    // The search fills in the block it was given and returns that same pointer, so found must not
    // be freed in addition to pConfig.
    EXPECT_EQ(1, FlashCache_ConfSearch(&input, &found));
    EXPECT_EQ(pConfig, found);
    EXPECT_STREQ("ssd-uuid", static_cast<FLASHCACHE_CONFIG *>(found)->szSsdUuid);
    const auto calls = closedlib::FlashCacheCalls();
    ASSERT_GE(calls.size(), 2u);
    // Index 0 is the call that fetched the configuration, so index 1 is the first search.
    EXPECT_EQ((std::vector<std::string>{"kind=5", "key=(null)", "reference=/volume1"}), calls[1].args);

    closedlib::ClearCalls();
    FlashCache_ConfigFree(pConfig);
    // A null pointer is accepted and does not reach the library, which is why one free is expected
    // for two calls.
    FlashCache_ConfigFree(nullptr);
    EXPECT_EQ((Names{"VEXAFlashCacheConfigFree"}), closedlib::FlashCacheCallNames());

    const VSPACE_CONFSEARCH_INPUT noConfig{.pSpace = &space, .pConfig = nullptr};
    // With no block to search into, the answer is "not found" and not an error.
    EXPECT_EQ(0, FlashCache_ConfSearch(&noConfig, &found));

    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfigGet.ret", "-1");
    EXPECT_EQ(nullptr, FlashCache_ConfigGet());
    EXPECT_TRUE(app.Logged("Failed to get cache config"));
}

} // namespace
