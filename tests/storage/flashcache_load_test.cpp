// Loading an SSD cache over a space: the SSD-cache space found in the
// space list by its UUID, its members written into the configuration, and
// the cache loaded or built by the double of the SSD-cache library.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "vexa/flashcache.h"
#include "vexa/ssdcache.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using namespace storage_test;
using Names = std::vector<std::string>;

constexpr const char *kMap = "/tmp/space/space_mapping.xml";

// The items of a disk list in order, whatever order the array lists its
// members in.
std::string Sorted(const char *szList)
{
    std::vector<std::string> items;
    std::string text = szList ? szList : "";
    // The bound includes the end of the text, so the last item, which no comma follows, is taken
    // too. For "0-4,0-3" the first item ends at 3 and the search goes on at 4; the second ends at
    // 7, and 8 is past the end. An empty text gives one empty item.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    std::sort(items.begin(), items.end());
    std::string joined;
    for (const std::string &item : items) {
        joined += (joined.empty() ? "" : ",") + item;
    }
    return joined;
}

// A configuration of the test's own texts, freed by the test.
struct Config {
    // Zeroed, so usable starts at 0 and a later 1 must have been set by the load.
    FLASHCACHE_CONFIG config{};
    explicit Config(int mode)
    {
        // The texts are on the heap because the load replaces the disk list in place and the
        // destructor frees whatever is there at the end. A literal would break both.
        config.szSsdUuid = strdup("uuid-of-md5");
        config.szCacheDevice = strdup("/dev/mapper/cachedev_0");
        config.szSpaceUuid = strdup("uuid-of-md2");
        config.szSizeDevice = strdup("/dev/mapper/cached");
        config.szReferencePath = strdup("/volume1");
        config.mode.mode = mode;
        // A marker: it is still there after a load that stopped before the SSD members were looked
        // up, and gone once they were written.
        config.szSsdDisks = strdup("stale");
    }
    // Frees the pointers as they are now, including a disk list put in by the load. A copied
    // Config would free them twice, so the tests hand it on by reference.
    ~Config()
    {
        for (char *sz : {config.szSsdUuid, config.szCacheDevice, config.szSpaceUuid, config.szSizeDevice,
                         config.szReferencePath, config.szSsdDisks}) {
            free(sz);
        }
    }
};

class FlashCacheLoadTest : public PortTest {
protected:
    void SetUp() override
    {
        PortTest::SetUp();
        closedlib::InstallFlashCacheLibrary();
        // The 2 here is the platform's limit on the cache size in GiB, the smallest of the fixed
        // limits in the sizing test.
        WriteDefaults("mem_default_mb=\"4096\"\nmax_cache_gb=\"2\"\n");
        Appliance::WriteFile("/etc/vexainfo.conf", "ssd_cache_min_cache_size_mb=\"1\"\n");
        // 8388608 kB is 8 GiB, both in total and free, with nothing in buffers or page cache.
        app.SetProcFile("/proc/meminfo", "MemTotal:        8388608 kB\nMemFree:         8388608 kB\n"
                                         "Buffers:         0 kB\nCached:          0 kB\n");
        Appliance::MakeDirs("/tmp/space");
        Appliance::MakeDirs("/dev/mapper");
        // The map holds the SSD space alone. The cached space on md2 is not listed; the tests pass
        // it in directly.
        Appliance::WriteFile(kMap, SpaceMapOf(SsdCacheXml("/dev/md5", "uuid-of-md2")));
        MdArray ssd;
        ssd.number = 5;
        ssd.kernelLevel = 1;
        ssd.raidDisks = ssd.activeDisks = 2;
        // 4 GiB of SSD space: more than the platform's 2 GiB, so the SSDs are not what bounds a
        // new cache.
        ssd.arrayBytes = 4ULL << 30;
        // The partitions sdc1 and sdd1 are the members that turn up as disks 0-3 and 0-4 in the
        // configuration.
        ssd.members = {{.name = "sdc1", .state = "in_sync", .slot = "0"},
                       {.name = "sdd1", .state = "in_sync", .slot = "1"}};
        WriteArray(ssd);
        Appliance::WriteFile("/dev/mapper/cached", "");
        // A sparse file of 8 GiB takes the place of the cached device, so its size can be read
        // without using that much disk.
        ASSERT_EQ(0, truncate("/dev/mapper/cached", 8LL << 30));
        // The two answers differ, so the device a test gets back also shows whether the cache was
        // loaded or created.
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheLoad.out", "/dev/mapper/cachedev_0");
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCreate.out", "/dev/mapper/cachedev_1");
    }

    // Runs the layer's load over md2 for /volume1. The input points to the caller's configuration,
    // so the test can read afterwards what the load changed in it.
    int Load(Config &config, char *out)
    {
        SPACE_INFO space{};
        std::snprintf(space.path, sizeof(space.path), "/dev/md2");
        std::snprintf(space.reference, sizeof(space.reference), "/volume1");
        const VSPACE_CREATE_INPUT input{.szDevUnder = "/dev/md2", .pSpace = &space, .pConfig = &config.config};
        return FlashCache_Load(&input, out);
    }

    // The calls that change something, without the lookups of the sizing.
    static Names Actions()
    {
        Names names;
        for (const closedlib::LibraryCall &call : closedlib::FlashCacheCalls()) {
            // These two calls only ask for sizes. Leaving them out keeps the expected lists to the
            // steps whose order matters.
            if (call.name != "VEXAFlashCacheCacheSizeGet" && call.name != "VEXAFlashCacheCountByMemSize") {
                names.push_back(call.name);
            }
        }
        return names;
    }
};

// In load mode the configuration is stored first and the existing cache is loaded after it; no
// statistics are asked and nothing is created.
TEST_F(FlashCacheLoadTest, ExistingCacheIsLoadedWithTheSsdMembersStored)
{
    Config config(FLASHCACHE_MODE_LOAD);
    char out[128] = "";
    ASSERT_EQ(0, Load(config, out));
    EXPECT_STREQ("/dev/mapper/cachedev_0", out);
    EXPECT_EQ((Names{"VEXAFlashCacheConfigSet", "VEXAFlashCacheLoad"}), Actions());
    const auto calls = closedlib::FlashCacheCalls();
    // The second entry of the whole log, not of the filtered one, so this also holds that no
    // sizing lookup comes between storing and loading.
    EXPECT_EQ((std::vector<std::string>{"/dev/mapper/cachedev_0", "/dev/md2", "128"}), calls.at(1).args);
    // The marker has been replaced by the members the array has now.
    EXPECT_EQ("0-3,0-4", Sorted(config.config.szSsdDisks));
    EXPECT_EQ(1, config.config.usable);
}

// The size of a new cache is the smallest of four bounds: the SSD space, the cached device, the
// platform's limit and what the memory can serve.
TEST_F(FlashCacheLoadTest, NewCacheSizedBySsdsDeviceLimitAndMemory)
{
    struct Case {
        const char *name;
        const char *memorySize; // what the library says the memory serves, bytes
        unsigned long long kib;
    };
    // In the first case the memory would serve 1 TiB, so of 4 GiB, 8 GiB and 2 GiB the platform's
    // 2 GiB wins: 2 << 20 is 2097152 KiB. In the second the memory serves 1 GiB, below all the
    // others, which gives 1048576 KiB.
    const Case cases[] = {
        // 4 GiB of SSDs, 8 GiB cached, at most 2 GiB by the platform.
        {.name = "platform limit", .memorySize = "1099511627776", .kib = 2ULL << 20},
        {.name = "memory bound", .memorySize = "1073741824", .kib = 1ULL << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::ClearCalls();
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCountByMemSize.size", c.memorySize);
        // A mode that asks for a new cache; the same number has to reach the library's create as
        // mode=3.
        Config config(3);
        char out[128] = "";
        ASSERT_EQ(0, Load(config, out));
        EXPECT_STREQ("/dev/mapper/cachedev_1", out);
        // The statistics are asked twice before the create, and neither time is there a cache to
        // free. The create comes only after the library has reported none.
        EXPECT_EQ((Names{"VEXAFlashCacheConfigSet", "VEXAFlashCacheStatGet", "VEXAFlashCacheStatGet",
                         "VEXAFlashCacheCreate"}),
                  Actions());
        std::vector<std::string> create;
        // The create is searched by name, because the sizing calls are in the full log as well and
        // shift its position.
        for (const auto &call : closedlib::FlashCacheCalls()) {
            if (call.name == "VEXAFlashCacheCreate") {
                create = call.args;
            }
        }
        // The library takes the size in KiB, although the memory figure above is in bytes. The
        // cache is given as /dev/md5, found through the SSD UUID, and not as the cache device of
        // the configuration.
        EXPECT_EQ((std::vector<std::string>{"cache=/dev/md5", "device=/dev/md2", "size=" + std::to_string(c.kib),
                                            "mode=3", "128"}),
                  create);
    }
}

// Creating over a cache that exists could destroy data it still holds, so a found cache stops the
// load before the create. So does an error from the lookup.
TEST_F(FlashCacheLoadTest, NoNewCacheOverAnExistingOne)
{
    // A mode the layer does not know, and the library has a cache there.
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", "1");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.name", "/dev/md5");
    Config config(7);
    // The text has to survive the call: a load that fails must not hand a device to the layer
    // above.
    char out[128] = "untouched";
    EXPECT_EQ(-1, Load(config, out));
    EXPECT_STREQ("untouched", out);
    // The first lookup already finds the cache, so there is no second one, and its statistics are
    // freed before the load returns.
    EXPECT_EQ((Names{"VEXAFlashCacheConfigSet", "VEXAFlashCacheStatGet", "VEXAFlashCacheStatFree"}), Actions());
    EXPECT_TRUE(app.Logged("Unknown cache mode 7 of [/dev/mapper/cached] with a cache on [/dev/mapper/cachedev_0]"));

    // When the library cannot tell, nothing is built either.
    closedlib::ClearCalls();
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", "-1");
    // The same configuration is used again. With -1 there are no statistics, so no free follows
    // the lookup.
    EXPECT_EQ(-1, Load(config, out));
    EXPECT_EQ((Names{"VEXAFlashCacheConfigSet", "VEXAFlashCacheStatGet"}), Actions());
}

// A cache marked as crashed is refused, but its configuration is still stored with the current
// members and with usable at 0, so the record shows the state it was left in.
TEST_F(FlashCacheLoadTest, BypassedCacheIsStoredButNotLoaded)
{
    Config config(FLASHCACHE_MODE_CRASHED);
    char out[128] = "untouched";
    EXPECT_EQ(-1, Load(config, out));
    EXPECT_EQ((Names{"VEXAFlashCacheConfigSet"}), Actions());
    EXPECT_EQ(0, config.config.usable);
    EXPECT_EQ("0-3,0-4", Sorted(config.config.szSsdDisks));
    EXPECT_TRUE(app.Logged("SSD cache crashed (RAID status [other], cache mode [bypass]), skip loading"));
}

TEST_F(FlashCacheLoadTest, WithoutItsSsdSpaceNothingIsLoaded)
{
    Config config(FLASHCACHE_MODE_LOAD);
    // The old text is freed before the pointer is replaced; the destructor frees the new one. No
    // array in the fixture has this UUID.
    free(config.config.szSsdUuid);
    config.config.szSsdUuid = strdup("uuid-of-md9");
    char out[128] = "";
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, Load(config, out));
    EXPECT_EQ(VEXA_ERR_FLASHCACHE_NO_SSD_SPACE, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("No SSD Cache space found, UUID: uuid-of-md9"));
    EXPECT_TRUE(Actions().empty());
    // The marker is still there: the load gave up before touching the configuration, in line with
    // the empty list of calls.
    EXPECT_STREQ("stale", config.config.szSsdDisks);

    // With no space in the map at all the message is a different one, and neither text contains
    // the other, so the log need not be cleared in between.
    Appliance::WriteFile(kMap, SpaceMapOf(""));
    EXPECT_EQ(-1, Load(config, out));
    EXPECT_TRUE(app.Logged("No SSD Cache found, "));
}

// Finds the SSD space behind a cache from any of three starting points, then checks the ways in
// which the search fails.
TEST_F(FlashCacheLoadTest, SsdSpaceOfACache)
{
    Appliance::MakeDirs("/etc/space");
    Appliance::WriteFile("/tmp/vspace_layer.status",
                         "uuid-of-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", "1");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.name", "/dev/md5");
    struct Case {
        const char *name;
        SSD_CACHE_INFO_QUERY query;
        Names calls;
    };
    // From the device or the reference, the status file gives the cache device, the library's
    // statistics give /dev/md5, and the space list gives the space. A query with the SSD path
    // starts at the last step, so the library is not called.
    const Case cases[] = {
        {.name = "by the cached space's device",
         .query = {.szSpaceDevice = "/dev/md2", .szSpaceReference = nullptr, .szSsdSpacePath = nullptr},
         .calls = {"VEXAFlashCacheStatGet", "VEXAFlashCacheStatFree"}},
        {.name = "by its reference",
         .query = {.szSpaceDevice = nullptr, .szSpaceReference = "/volume1", .szSsdSpacePath = nullptr},
         .calls = {"VEXAFlashCacheStatGet", "VEXAFlashCacheStatFree"}},
        {.name = "the SSD space itself",
         .query = {.szSpaceDevice = nullptr, .szSpaceReference = nullptr, .szSsdSpacePath = "/dev/md5"},
         .calls = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::ClearCalls();
        SPACE_INFO *pList = nullptr;
        ASSERT_EQ(0, VEXASpaceSsdCacheInfoGet(&c.query, &pList));
        // The caller owns the list that comes back. The owner frees it at the end of each round,
        // also when an assertion leaves the test early.
        const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(pList);
        ASSERT_NE(nullptr, pList);
        EXPECT_STREQ("/dev/md5", pList->path);
        EXPECT_EQ(SPACE_TYPE_SSD_CACHE, pList->spaceType);
        EXPECT_EQ(c.calls, closedlib::FlashCacheCallNames());
    }
    const auto calls = closedlib::FlashCacheCalls();
    // The statistics are asked by the cache device.
    closedlib::ClearCalls();
    SPACE_INFO *pList = nullptr;
    const SSD_CACHE_INFO_QUERY byDevice{
        .szSpaceDevice = "/dev/md2", .szSpaceReference = nullptr, .szSsdSpacePath = nullptr};
    ASSERT_EQ(0, VEXASpaceSsdCacheInfoGet(&byDevice, &pList));
    VEXASpaceInfoListFree(pList);
    // The key is cachedev_0 although the query named /dev/md2: the device was translated through
    // the status file first.
    EXPECT_EQ((std::vector<std::string>{"kind=6", "key=/dev/mapper/cachedev_0", "reference=(null)"}),
              closedlib::FlashCacheCalls().at(0).args);

    struct Failure {
        const char *name;
        SSD_CACHE_INFO_QUERY query;
        const char *found;
        const char *logged;
    };
    // One failure for each stage of the search: no FCACHE layer recorded for md3, no statistics
    // from the library, and no md9 in the space list. The library finds its cache in the first and
    // last case, so its answer is not what fails them. A missing reference is logged as empty
    // brackets.
    const Failure failures[] = {
        {.name = "a space without a cache",
         .query = {.szSpaceDevice = "/dev/md3", .szSpaceReference = nullptr, .szSsdSpacePath = nullptr},
         .found = "1",
         .logged = "failed to get layer path of [/dev/md3] or []"},
        {.name = "the library knows no such cache",
         .query = {.szSpaceDevice = "/dev/md2", .szSpaceReference = nullptr, .szSsdSpacePath = nullptr},
         .found = "0",
         .logged = "failed to get status of flashcache [/dev/mapper/cachedev_0]"},
        {.name = "no such SSD space",
         .query = {.szSpaceDevice = nullptr, .szSpaceReference = nullptr, .szSsdSpacePath = "/dev/md9"},
         .found = "1",
         .logged = "failed to get SSD space [/dev/md9] of flashcache, ret=0"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", f.found);
        SPACE_INFO *pNone = nullptr;
        EXPECT_EQ(-1, VEXASpaceSsdCacheInfoGet(&f.query, &pNone));
        EXPECT_EQ(nullptr, pNone);
        EXPECT_TRUE(app.Logged(f.logged));
    }
    // With all three starting points null there is nothing to search by, and the query is refused.
    const SSD_CACHE_INFO_QUERY empty{.szSpaceDevice = nullptr, .szSpaceReference = nullptr, .szSsdSpacePath = nullptr};
    EXPECT_EQ(-1, VEXASpaceSsdCacheInfoGet(&empty, &pList));
}

// A change of the reference or the UUID reads the stored configuration, replaces the one field and
// stores the result. The other fields, such as the mode and the size, must come through unchanged.
TEST_F(FlashCacheLoadTest, ChangeKeepsTheStoredConfiguration)
{
    Appliance::MakeDirs("/etc/space");
    Appliance::WriteFile("/tmp/vspace_layer.status",
                         "uuid-of-md2=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.ret", "1");
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheStatGet.name", "/dev/md5");
    // The configuration as the library would find it. Apart from the changed field, these values
    // are expected back in the text that is stored.
    const std::vector<std::pair<std::string, std::string>> stored = {
        {"ssd", "uuid-of-md5"},    {"cache", "/dev/mapper/cachedev_0"},
        {"uuid", "uuid-of-md2"},   {"sizedev", "/dev/mapper/cached"},
        {"reference", "/volume1"}, {"mode", "3"},
        {"disks", "0-3,0-4"},      {"size", "2147483648"}};
    for (const auto &[field, value] : stored) {
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch." + field, value);
    }
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "/dev/md2");
    std::snprintf(space.reference, sizeof(space.reference), "/volume1");
    struct Case {
        const char *name;
        VSPACE_LAYER_CHANGE_INPUT input;
        const char *stored; // the configuration stored
        Names calls;
    };
    // A new reference takes one store. A new UUID also asks for the statistics and, after storing
    // the new entry, deletes the one under the old UUID. In that order the cache has a stored
    // configuration at every moment between the two calls.
    const Case cases[] = {
        {.name = "new reference",
         .input = {.mask = VSPACE_CHANGE_REFERENCE,
                   .pSpace = &space,
                   .szOldUuid = nullptr,
                   .szNewUuid = nullptr,
                   .szNewReference = "/volume3"},
         .stored = "ssd=uuid-of-md5\tcache=/dev/mapper/cachedev_0\tuuid=uuid-of-md2\tsizedev=/dev/mapper/cached\t"
                   "reference=/volume3\tmode=3\tdisks=0-3,0-4\tusable=0\tsize=2147483648",
         .calls = {"VEXAFlashCacheConfigGet", "VEXAFlashCacheConfSearch", "VEXAFlashCacheConfigSet",
                   "VEXAFlashCacheConfigFree"}},
        {.name = "new array UUID",
         .input = {.mask = VSPACE_CHANGE_UUID,
                   .pSpace = &space,
                   .szOldUuid = "uuid-of-md2",
                   .szNewUuid = "u-new",
                   .szNewReference = nullptr},
         .stored = "ssd=uuid-of-md5\tcache=/dev/mapper/cachedev_0\tuuid=u-new\tsizedev=/dev/mapper/cached\t"
                   "reference=/volume1\tmode=3\tdisks=0-3,0-4\tusable=0\tsize=2147483648",
         .calls = {"VEXAFlashCacheConfigGet", "VEXAFlashCacheConfSearch", "VEXAFlashCacheStatGet",
                   "VEXAFlashCacheStatFree", "VEXAFlashCacheConfigSet", "VEXAFlashCacheConfigDelete",
                   "VEXAFlashCacheConfigFree"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        closedlib::ClearCalls();
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ret", "1");
        ASSERT_EQ(0, FlashCache_Change(&c.input));
        EXPECT_EQ(c.calls, closedlib::FlashCacheCallNames());
        // The names were compared above, so each branch here is reached when that check holds. The
        // arguments are joined with tabs to compare them as one text.
        for (const auto &call : closedlib::FlashCacheCalls()) {
            std::string args;
            for (const std::string &a : call.args) {
                args += (args.empty() ? "" : "\t") + a;
            }
            if (call.name == "VEXAFlashCacheConfigSet") {
                EXPECT_EQ(c.stored, args);
            } else if (call.name == "VEXAFlashCacheConfSearch") {
                // In both cases the search goes by the reference the space still has, /volume1,
                // even when it is about to become /volume3.
                EXPECT_EQ("kind=5\tkey=(null)\treference=/volume1", args);
            } else if (call.name == "VEXAFlashCacheConfigDelete") {
                // The entry is deleted by the old UUID, so the one just stored under u-new stays.
                EXPECT_EQ("kind=2\tkey=uuid-of-md2\treference=(null)", args);
            }
        }
    }

    // Without a stored configuration nothing is stored in its place.
    closedlib::ClearCalls();
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ret", "0");
    // The configuration obtained for the search is freed on this path too, and no store follows,
    // since there are no old values to carry over.
    EXPECT_EQ(-1, FlashCache_Change(&cases[0].input));
    EXPECT_EQ((Names{"VEXAFlashCacheConfigGet", "VEXAFlashCacheConfSearch", "VEXAFlashCacheConfigFree"}),
              closedlib::FlashCacheCallNames());
    EXPECT_TRUE(app.Logged("no stored cache config of [/volume1]"));

    // Bits the layer does not follow change nothing; a missing new value is
    // refused.
    closedlib::ClearCalls();
    // A mask with neither the reference nor the UUID bit is a success without a single library
    // call, so changes meant for other layers can be passed through here.
    const VSPACE_LAYER_CHANGE_INPUT other{
        .mask = 4, .pSpace = &space, .szOldUuid = nullptr, .szNewUuid = nullptr, .szNewReference = nullptr};
    EXPECT_EQ(0, FlashCache_Change(&other));
    EXPECT_TRUE(closedlib::FlashCacheCalls().empty());
    // The search finds its configuration again, so the refusal that follows comes from the missing
    // reference and not from the lookup.
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheConfSearch.ret", "1");
    const VSPACE_LAYER_CHANGE_INPUT noReference{.mask = VSPACE_CHANGE_REFERENCE,
                                                .pSpace = &space,
                                                .szOldUuid = nullptr,
                                                .szNewUuid = nullptr,
                                                .szNewReference = nullptr};
    EXPECT_EQ(-1, FlashCache_Change(&noReference));
    EXPECT_TRUE(app.Logged("bad parameters, please provide szNewReferencePath"));
}

} // namespace
