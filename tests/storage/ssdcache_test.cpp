// SSD caches: the loader of the closed SSD-cache library (its double,
// closedlib_fixture.h), the cache settings, the memory evaluation of a
// cache's size and the preparation of SSDs for a cache.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "vexa/ssdcache.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using Args = std::vector<std::string>;

// The 64-bit type matters: (4096 + 1024 - 256) * kMiB is 5100273664, which does not fit in 32
// bits.
constexpr uint64_t kMiB = 1ULL << 20;

// Puts the library's double in place in the constructor, which gtest runs anew for each test
// before SetUp, so a lookup of kFlashCacheLibraryPath in a test body finds something to open.
class SsdCacheTest : public storage_test::PortTest {
protected:
    SsdCacheTest() { closedlib::InstallFlashCacheLibrary(); }
};

// Follows one handle through a first lookup that opens the library, a second that reuses it, a
// third that fails, and the close. The handle must have the same value after each of the three
// lookups.
TEST_F(SsdCacheTest, LibraryOpenedOnceThroughItsHandle)
{
    // The answer is a number the test picks, so getting 4242 back from the call below shows that
    // the returned pointer leads into the double.
    closedlib::SetFlashCacheAnswer("VEXAFlashCacheCacheSizeGet.ret", "4242");
    // An empty handle is what makes the first lookup open the library; the lookup then stores the
    // opened handle here for the later ones.
    void *handle = nullptr;
    auto *sizeGet = reinterpret_cast<VEXA_FLASHCACHE_CACHE_SIZE_GET *>(
        VEXASpaceDlSymGet(&handle, kFlashCacheLibraryPath, "VEXAFlashCacheCacheSizeGet"));
    ASSERT_NE(nullptr, sizeGet);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(4242, sizeGet(nullptr));
    // A second lookup through the handle opens nothing: the path is not
    // even looked at.
    void *const first = handle;
    EXPECT_NE(nullptr, VEXASpaceDlSymGet(&handle, "/lib/missing.so", "VEXAFlashCacheCountByMemSize"));
    EXPECT_EQ(first, handle);
    // The double records calls, not lookups: VEXAFlashCacheCountByMemSize was resolved above but
    // not called, so one name is listed.
    EXPECT_EQ((std::vector<std::string>{"VEXAFlashCacheCacheSizeGet"}), closedlib::FlashCacheCallNames());

    // A name the library lacks leaves the handle as it was.
    VLIBCErrorCodeSet(0);
    // The path is valid and the handle open, so only the symbol can be at fault. The error code
    // was set to 0 first, so the value read next comes from this lookup.
    EXPECT_EQ(nullptr, VEXASpaceDlSymGet(&handle, kFlashCacheLibraryPath, "VEXAFlashCacheMissing"));
    EXPECT_EQ(VEXA_ERR_SSDCACHE_LIBRARY, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Failed to dlsym, errno="));
    EXPECT_EQ(first, handle);
    // The caller owns the handle and closes it once, after its last use. Closing a null handle
    // must be harmless, so callers need not check whether a lookup ever succeeded.
    VEXASpaceDlClose(handle);
    VEXASpaceDlClose(nullptr);
}

// Each case starts with an empty handle and fails at a different point: opening the library,
// finding the symbol, or checking the arguments. The error code and the log line tell these apart,
// since the return value is null in all of them.
TEST_F(SsdCacheTest, LookupThatCannotOpenOrFindKeepsTheHandleEmpty)
{
    struct Case {
        const char *name = {};
        const char *path = {};
        const char *func = {};
        int code = {};
        const char *logged = {};
    } cases[] = {
        {.name = "no library",
         .path = "/lib/missing.so",
         .func = "VEXAFlashCacheCacheSizeGet",
         .code = VLIBC_ERR_OPEN,
         .logged = "Failed to dlopen [/lib/missing.so], errno="},
        {.name = "no function",
         .path = kFlashCacheLibraryPath,
         .func = "VEXAFlashCacheMissing",
         .code = VEXA_ERR_SSDCACHE_LIBRARY,
         .logged = "Failed to dlsym, errno="},
        {.name = "no path",
         .path = nullptr,
         .func = "VEXAFlashCacheCacheSizeGet",
         .code = VLIBC_ERR_BAD_ARGUMENT,
         .logged = "Invaild Argument"},
        {.name = "no name",
         .path = kFlashCacheLibraryPath,
         .func = nullptr,
         .code = VLIBC_ERR_BAD_ARGUMENT,
         .logged = "Invaild Argument"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        // Log and error code are both reset for each case, because two cases share a code and two
        // share a log text; a leftover from the case before would otherwise pass.
        VLIBCErrorCodeSet(0);
        void *handle = nullptr;
        EXPECT_EQ(nullptr, VEXASpaceDlSymGet(&handle, c.path, c.func));
        // This matters most for "no function": the library can be opened there, yet the caller
        // must not be left with a handle from a lookup that failed. A handle that was open before
        // the call is kept instead, as the test above shows.
        EXPECT_EQ(nullptr, handle);
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(c.logged));
    }
}

// The call returns 0 whether or not the setting is usable, and falls back to the given default of
// 200. Only a null key or a null result pointer makes it fail.
TEST_F(SsdCacheTest, WholeNumberSettings)
{
    // Zero counts as not set and gives the default, as does text without leading digits. Leading
    // digits are enough, so "64MB" reads as 64, and a number past the 64-bit range stops at
    // INT64_MAX.
    struct Case {
        const char *name = {};
        const char *settings = {};
        long long value = {};
    } cases[] = {
        {.name = "set", .settings = "ssd_cache_free_reserved_mb=\"512\"\n", .value = 512},
        {.name = "missing", .settings = "other=\"1\"\n", .value = 200},
        {.name = "zero", .settings = "ssd_cache_free_reserved_mb=\"0\"\n", .value = 200},
        {.name = "no number", .settings = "ssd_cache_free_reserved_mb=\"lots\"\n", .value = 200},
        {.name = "digits first", .settings = "ssd_cache_free_reserved_mb=\"64MB\"\n", .value = 64},
        {.name = "too large",
         .settings = "ssd_cache_free_reserved_mb=\"99999999999999999999999\"\n",
         .value = INT64_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        // 7 is neither the default nor an expected value, so a result that was not written shows
        // up.
        long long value = 7;
        EXPECT_EQ(0, VEXASpaceSsdCacheConfGet("ssd_cache_free_reserved_mb", 200, &value));
        EXPECT_EQ(c.value, value);
    }
    long long value = 7;
    EXPECT_EQ(-1, VEXASpaceSsdCacheConfGet(nullptr, 200, &value));
    EXPECT_EQ(-1, VEXASpaceSsdCacheConfGet("ssd_cache_free_reserved_mb", 200, nullptr));
}

// The memory of the appliance: 8 GiB, of which `freeKiB` are free (half
// in MemFree, a quarter each as buffers and cache).
void Memory(vexasim::Appliance &app, unsigned long long freeKiB)
{
    // The three fields add up to freeKiB: for 2 << 20 they are 1048576, 524288 and 524288 kB,
    // together the 2048 MB that the log line of the bounded case reports. Keep freeKiB a multiple
    // of 4, or the divisions lose a remainder.
    app.SetProcFile("/proc/meminfo", "MemTotal:        8388608 kB\n"
                                     "MemFree:         " +
                                         std::to_string(freeKiB / 2) +
                                         " kB\n"
                                         "Buffers:         " +
                                         std::to_string(freeKiB / 4) +
                                         " kB\n"
                                         "Cached:          " +
                                         std::to_string(freeKiB / 4) + " kB\n");
}

// The evaluation asks the library for the size of the present caches, works out the memory left
// for a new one, bounds that by the free memory, and asks the library what cache size fits. The
// default case runs 4096 + 1024 - 256 = 4864 MiB. The calls recorded by the double show how far
// each case got.
TEST_F(SsdCacheTest, CacheSizeThatTheMemoryAllows)
{
    // 8 GiB with 4 GiB set aside by the platform, caches of 64 GiB that
    // use 256 MiB of it.
    struct Case {
        const char *name = {};
        // With no settings the extension is a quarter of the platform's memory, the free reserve
        // 200 MB and the smallest cache 10240 MB.
        const char *settings = "";
        // 16 GiB, more than the total that Memory writes, so that free memory does not decide the
        // result unless a case asks for it. At 2 << 20 it does: 2048 - 200 = 1848 MiB is less than
        // 4864.
        unsigned long long freeKiB = 16ULL << 20;
        // 64 GiB in bytes, which costs 256 MiB of memory, or 1 byte in 256. The case that uses up
        // all memory has 1376000 MiB of caches, costing 5375 MiB against the 5120 available. "-1"
        // is the library's failure.
        const char *cacheSize = "68719476736";
        // 20 GiB in bytes, the library's answer for the memory it is given. The cases around the
        // minimum use 10239 MiB, which is refused, and 10240 MiB, which is accepted, so the limit
        // itself is allowed.
        const char *countSize = "21474836480";
        int ret = 0;
        // A cache that does not fit is an answer, not an error: the call returns 0 with allowed 0
        // and size 0. A return of -1 is kept for steps that fail.
        int allowed = {};
        uint64_t size = {};
        // In bytes, as the library receives it. It stays 0 where the evaluation must end before
        // the second library call.
        uint64_t memory = {}; // what the library is asked to size; 0: not asked
        const char *logged = {};
    } cases[] = {
        {.name = "the memory set aside, a quarter of the platform's extended",
         .allowed = 1,
         .size = 20ULL << 30,
         .memory = (4096 + 1024 - 256) * kMiB,
         .logged = "Remaining memory=4864MB default=4096MB (percent=0.250000) expanded=1024MB used for caches=256MB"},
        {.name = "a fraction of the platform's memory",
         .settings = "ssd_cache_default_mem_percent=\"0.5\"\n",
         .allowed = 1,
         .size = 20ULL << 30,
         .memory = (4096 + 2048 - 256) * kMiB},
        {.name = "a fraction that reads as none",
         .settings = "ssd_cache_default_mem_percent=\"0\"\n",
         .allowed = 1,
         .size = 20ULL << 30,
         .memory = (4096 + 1024 - 256) * kMiB},
        {.name = "a fraction that is no number",
         .settings = "ssd_cache_default_mem_percent=\"nan\"\n",
         .allowed = 1,
         .size = 20ULL << 30,
         .memory = (4096 + 1024 - 256) * kMiB},
        {.name = "bounded by the free memory",
         .freeKiB = 2ULL << 20,
         .allowed = 1,
         .size = 20ULL << 30,
         .memory = (2048 - 200) * kMiB,
         .logged = "Free usable memory=1848MB free=2048MB reserved=200MB"},
        {.name = "a cache below the minimum",
         .countSize = "10736369664",
         .allowed = 0,
         .size = 0,
         .memory = (4096 + 1024 - 256) * kMiB},
        {.name = "a cache of the minimum",
         .countSize = "10737418240",
         .allowed = 1,
         .size = 10240 * kMiB,
         .memory = (4096 + 1024 - 256) * kMiB,
         .logged = "Choose Mem =4864MB (5100273664Byte) allowable cache=10240MB mininum cache = 10240MB"},
        {.name = "a minimum of the settings",
         .settings = "ssd_cache_min_cache_size_mb=\"5000\"\n",
         .countSize = "6291456000",
         .allowed = 1,
         .size = 6000 * kMiB,
         .memory = (4096 + 1024 - 256) * kMiB},
        {.name = "caches use all the memory",
         .cacheSize = "1442840576000",
         .allowed = 0,
         .size = 0,
         .logged = "Remaining memory is less than zero"},
        {.name = "no free memory past the reserve",
         .settings = "ssd_cache_free_reserved_mb=\"20000\"\n",
         .allowed = 0,
         .size = 0,
         .logged = "No free usable memory"},
        {.name = "the library cannot sum its caches",
         .cacheSize = "-1",
         .ret = -1,
         .logged = "Fail to get total cache size"},
    };
    // Written once, as no case changes the platform's memory; the settings file below is rewritten
    // for each case so that a fraction or minimum does not carry over to the next.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "mem_default_mb=\"4096\"\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        Memory(app, c.freeKiB);
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCacheSizeGet.ret", c.cacheSize);
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCountByMemSize.size", c.countSize);
        // Clearing the recorded calls lets the checks below index them from 0 for this case alone.
        closedlib::ClearCalls();
        app.ClearLog();
        // Neither 7 is an expected result, so an output left unwritten on success is noticed.
        uint64_t size = 7;
        int allowed = 7;
        EXPECT_EQ(c.ret, VEXASpaceSsdCacheSizeEvaluate(&size, &allowed));
        // After a failure the outputs are not looked at; callers may rely on them only when the
        // call returned 0.
        if (c.ret == 0) {
            EXPECT_EQ(c.allowed, allowed);
            EXPECT_EQ(c.size, size);
        }
        const std::vector<closedlib::LibraryCall> calls = closedlib::FlashCacheCalls();
        // An assertion rather than an expectation, because the next line reads calls[0] and would
        // run past an empty vector.
        ASSERT_LE(1u, calls.size());
        // The caches are summed through a null argument, the same way the first test calls this
        // function.
        EXPECT_EQ((Args{"(null)"}), calls[0].args);
        // The first argument is the memory after both bounds, which is the figure each case
        // computes. The assertion on the count protects the read of calls[1].
        if (c.memory) {
            ASSERT_EQ(2u, calls.size());
            EXPECT_EQ((Args{std::to_string(c.memory), "4096", "0"}), calls[1].args);
        } else {
            // Only the sum was asked for: with no memory left, no free memory past the reserve, or
            // a failed sum, there is nothing to size.
            EXPECT_EQ(1u, calls.size());
        }
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

// Here the evaluation itself fails with -1, in contrast to a cache that is merely too small. The
// platform's memory must be present and positive, the library must answer, and both outputs must
// be given.
TEST_F(SsdCacheTest, CacheSizeNeedsThePlatformsMemoryAndTheLibrary)
{
    struct Case {
        const char *name = {};
        const char *defaults = {};
        // The library's return value, apart from the size it reports; "-1" makes the second
        // library call fail after the memory has been worked out.
        const char *countRet = "0";
        // Left null where only the return value is checked, as for the negative platform memory.
        const char *logged = {};
    } cases[] = {
        {.name = "no platform memory",
         .defaults = "",
         .logged = "Fail to get [mem_default_mb] from [/etc.defaults/vexainfo.conf]"},
        {.name = "platform memory not positive", .defaults = "mem_default_mb=\"-4096\"\n"},
        {.name = "the library cannot size a cache",
         .defaults = "mem_default_mb=\"4096\"\n",
         .countRet = "-1",
         .logged = "VEXAFlashCacheCountByMemSize fail"},
    };
    // Ample free memory, so that a failure below comes from the platform's memory or the library
    // and not from the free bound.
    Memory(app, 16ULL << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", c.defaults);
        closedlib::SetFlashCacheAnswer("VEXAFlashCacheCountByMemSize.ret", c.countRet);
        app.ClearLog();
        uint64_t size = 7;
        int allowed = 7;
        EXPECT_EQ(-1, VEXASpaceSsdCacheSizeEvaluate(&size, &allowed));
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
    uint64_t size = 0;
    int allowed = 0;
    // The code is read after both calls, so it has to have been set by at least one of the two
    // refusals.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXASpaceSsdCacheSizeEvaluate(nullptr, &allowed));
    EXPECT_EQ(-1, VEXASpaceSsdCacheSizeEvaluate(&size, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// The system arrays of two disks' partitions 1 and 2, and an mdadm that
// marks a member faulty ("-f") and takes it out ("-r") in the arrays'
// sysfs, recording each start in "/.vexasim/mdadm.calls".
void SystemArrays(std::vector<std::string> root, int rootActive, std::vector<std::string> swap)
{
    // md0 takes its active count from the caller, so a test can list two members of which only one
    // is active; md1 always has all its members active. The cast keeps both tuples the same type,
    // which the braced list of the loop needs.
    for (const auto &[number, members, active] :
         {std::tuple{0, root, rootActive}, std::tuple{1, swap, static_cast<int>(swap.size())}}) {
        storage_test::MdArray array;
        array.number = number;
        array.kernelLevel = 1;
        array.raidDisks = static_cast<int>(members.size());
        array.activeDisks = active;
        int slot = 0;
        for (const std::string &m : members) {
            // Slots follow the order of the names, so {"sda1", "sdb1"} puts sda1 in slot 0 and
            // sdb1 in slot 1.
            array.members.push_back({m, "in_sync", std::to_string(slot++)});
        }
        storage_test::WriteArray(array);
    }
    // The script strips the directories from its arguments: "/dev/md0 -r /dev/sdb1" deletes
    // /sys/block/md0/md/dev-sdb1. Changing sysfs lets later steps see the smaller array. The exit
    // status comes from mdadm.status, or is 0 without that file, and is applied after the change,
    // so a "refused" start has still altered the array.
    Appliance::InstallScript("/sbin/mdadm", R"(echo "$*" >> /.vexasim/mdadm.calls
md=${1##*/}; dev=${3##*/}
case "$2" in
-f) echo faulty > /sys/block/$md/md/dev-$dev/state ;;
-r) rm -r /sys/block/$md/md/dev-$dev ;;
esac
s=0
[ -f /.vexasim/mdadm.status ] && s=$(cat /.vexasim/mdadm.status)
exit "$s"
)");
}

void RemoveArrays()
{
    // Both trees go, so that the next case sees only the arrays it writes itself. Members of an
    // earlier case would raise the counts that the refusals depend on.
    for (const char *path : {"/sys/block", "/sys/kernel/md_model"}) {
        std::filesystem::remove_all(path);
    }
}

vlibc::OwnedList Disks(const std::vector<std::string> &paths)
{
    // The list belongs to the returned owner; a pointer taken from it with get() is good only
    // while that owner lives.
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    for (const std::string &p : paths) {
        VLIBCSzListPush(list.ptr(), p.c_str());
    }
    return list;
}

std::vector<std::string> Items(const VLIBC_SZ_LIST *list)
{
    std::vector<std::string> items;
    // A null list gives an empty vector, so a missing result shows as a failed comparison instead
    // of a crash. The strings are copied and outlive the list.
    for (int i = 0; list && i < list->count; ++i) {
        items.emplace_back(VLIBCSzListGet(list, i));
    }
    return items;
}

std::vector<Args> SfdiskCalls(const vexasim::Appliance &app)
{
    std::vector<Args> calls;
    // Calls come in the order they were made and reach back to the last removal of the call log,
    // which is why the tests delete that log before each case.
    for (const vexasim::FakeCall &call : app.Calls("/sbin/sfdisk")) {
        calls.push_back(call.args);
    }
    return calls;
}

Args CachePartitionCalls(const std::string &disk)
{
    // Each element is a whole command line, in the form Joined produces. The order is part of the
    // check: the old partitions are deleted first and partition 1 is written last, as the fourth
    // call. The failure cases below count on these positions.
    return {"--fast-delete -1 " + disk, "-M1 " + disk, "-M1 " + disk, "-N1 -uS -q -f -j256 -z-1 -tfd -F " + disk};
}

std::vector<std::string> Joined(const std::vector<Args> &calls)
{
    std::vector<std::string> lines;
    for (const Args &args : calls) {
        std::string line;
        for (const std::string &a : args) {
            // Adds a space before every argument but the first: {"-M1", "/dev/sdc"} becomes "-M1
            // /dev/sdc".
            line += line.empty() ? a : " " + a;
        }
        lines.push_back(line);
    }
    return lines;
}

// A disk is taken out of md0 and md1 where it is a member, then given its cache partition, and its
// number is dropped from the swap_disks setting. Disks are handled in the order of the list, which
// the expected partitions and sfdisk calls follow.
TEST_F(SsdCacheTest, SsdsLeaveTheSystemArraysForTheirCachePartition)
{
    struct Case {
        const char *name = {};
        std::vector<std::string> disks;
        // For each array the member is marked faulty before it is removed, and the root array
        // comes before the swap array. It is empty for a disk in neither array.
        std::vector<std::string> mdadm = {};
        std::vector<std::string> partitioned = {}; // the disks given cache partitions, in order
        // What remains of "1 2 3", where sdb stands for 2 and sdc for 3: preparing sdc leaves "1
        // 2", and preparing both leaves "1".
        const char *swapLeft = {};
    } cases[] = {
        {.name = "an SSD outside the system arrays",
         .disks = {"/dev/sdc"},
         .partitioned = {"/dev/sdc"},
         .swapLeft = "1 2"},
        {.name = "an SSD in both system arrays",
         .disks = {"/dev/sdb"},
         .mdadm = {"/dev/md0 -f /dev/sdb1", "/dev/md0 -r /dev/sdb1", "/dev/md1 -f /dev/sdb2", "/dev/md1 -r /dev/sdb2"},
         .partitioned = {"/dev/sdb"},
         .swapLeft = "1 3"},
        {.name = "two SSDs",
         .disks = {"/dev/sdc", "/dev/sdb"},
         .mdadm = {"/dev/md0 -f /dev/sdb1", "/dev/md0 -r /dev/sdb1", "/dev/md1 -f /dev/sdb2", "/dev/md1 -r /dev/sdb2"},
         .partitioned = {"/dev/sdc", "/dev/sdb"},
         .swapLeft = "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/.vexasim/mdadm.calls");
        unlink(vexasim::kCallLog);
        // Written again for each case, since the mdadm script has deleted sdb's entries from sysfs
        // when an earlier case removed it.
        SystemArrays({"sda1", "sdb1"}, 2, {"sda2", "sdb2"});
        app.InstallFake("/sbin/sfdisk");
        WriteDefaults("support_config_swap=\"yes\"\n");
        Appliance::WriteFile("/etc/vexainfo.conf", "swap_disks=\"1 2 3\"\n");
        const vlibc::OwnedList disks = Disks(c.disks);
        VLIBC_SZ_LIST *made = nullptr;
        ASSERT_EQ(0, VEXASpaceSsdCacheDiskInit(disks.get(), &made));
        // The list of new partitions passes to the caller, who has to free it; the owner does so
        // at the end of each round.
        const vlibc::OwnedList owner(made);
        std::vector<std::string> partitions;
        std::vector<std::string> calls;
        for (const std::string &d : c.partitioned) {
            partitions.push_back(d + "1");
            for (const std::string &line : CachePartitionCalls(d)) {
                calls.push_back(line);
            }
        }
        EXPECT_EQ(partitions, Items(made));
        EXPECT_EQ(calls, Joined(SfdiskCalls(app)));
        EXPECT_EQ(c.mdadm, storage_test::MdadmCalls());
        EXPECT_EQ(std::string("swap_disks=\"") + c.swapLeft + "\"\n", Appliance::ReadFile("/etc/vexainfo.conf"));
        for (const std::string &p : partitions) {
            EXPECT_TRUE(app.Logged("[INFO] Create [" + p + "]"));
        }
    }
}

// Removing a disk must leave another active member in both system arrays, or the preparation ends
// with -1. The count is taken afresh for every disk and array, so steps done before the refusal
// stay done.
TEST_F(SsdCacheTest, SystemArraysKeepTheirLastMember)
{
    struct Case {
        const char *name = {};
        std::vector<std::string> root;
        int rootActive = {};
        std::vector<std::string> swap;
        std::vector<std::string> disks;
        // Shows how far the work got. In the swap case sdb1 has already left md0 when md1 refuses,
        // and it is not put back.
        std::vector<std::string> mdadm = {};
        const char *logged = {};
    } cases[] = {
        {.name = "the last active root member",
         .root = {"sda1", "sdb1"},
         .rootActive = 1,
         .swap = {"sda2", "sdb2"},
         .disks = {"/dev/sdb"},
         .logged = "Not enough root device. Can't remove [/dev/sdb] from md0"},
        // Counted once before the first disk, md0 would still show two
        // active members when the second disk asks.
        {.name = "two SSDs holding all root members",
         .root = {"sda1", "sdb1"},
         .rootActive = 2,
         .swap = {"sdc2"},
         .disks = {"/dev/sda", "/dev/sdb"},
         .mdadm = {"/dev/md0 -f /dev/sda1", "/dev/md0 -r /dev/sda1"},
         .logged = "Not enough root device. Can't remove [/dev/sdb] from md0"},
        {.name = "the last swap member",
         .root = {"sda1", "sdb1"},
         .rootActive = 2,
         .swap = {"sdb2"},
         .disks = {"/dev/sdb"},
         .mdadm = {"/dev/md0 -f /dev/sdb1", "/dev/md0 -r /dev/sdb1"},
         .logged = "Not enough swap device. Can't remove [/dev/sdb] from md1"},
    };
    WriteDefaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/.vexasim/mdadm.calls");
        unlink(vexasim::kCallLog);
        RemoveArrays();
        SystemArrays(c.root, c.rootActive, c.swap);
        app.InstallFake("/sbin/sfdisk");
        app.ClearLog();
        const vlibc::OwnedList disks = Disks(c.disks);
        VLIBC_SZ_LIST *made = nullptr;
        EXPECT_EQ(-1, VEXASpaceSsdCacheDiskInit(disks.get(), &made));
        // No list is handed out on failure, even where the first of two disks was already
        // prepared, so there is nothing for the caller to free.
        EXPECT_EQ(nullptr, made);
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_EQ(c.mdadm, storage_test::MdadmCalls());
        // Nothing partitioned but the disks prepared before the refusal.
        for (const Args &call : SfdiskCalls(app)) {
            // The refused disk is the last of each list, so its name may not occur in any sfdisk
            // call. With sda and sdb, calls for sda are fine.
            EXPECT_EQ(std::string::npos, Joined({call})[0].find(c.disks.back())) << Joined({call})[0];
        }
    }
}

// Breaks one step at a time for sdb, a member of both system arrays, and expects -1, no list and
// the log line of that step.
TEST_F(SsdCacheTest, FailedStepsEndThePreparation)
{
    struct Case {
        const char *name = {};
        bool swapArray = true;
        const char *mdadmStatus = "0";
        // One response for each sfdisk call, in order. The fourth of the calls for a disk writes
        // the cache partition, so a 1 in that place fails the write, while a 1 in the first place
        // fails the deletion of the old partitions.
        std::vector<vexasim::FakeResponse> sfdisk = {{0, "", ""}};
        const char *logged = {};
    } cases[] = {
        {.name = "no swap array",
         .swapArray = false,
         .logged = "Can not render volume status since System RAID can NOT be open."},
        {.name = "mdadm refuses", .mdadmStatus = "1", .logged = "Fail to remove [/dev/sdb] from root device. ["},
        {.name = "cache partition not written",
         .sfdisk = {{0, "", ""}, {0, "", ""}, {0, "", ""}, {1, "", ""}},
         .logged = "failed to create ssd cache on disk [/dev/sdb]. ["},
        {.name = "old partitions not deleted",
         .sfdisk = {{1, "", ""}, {0, "", ""}},
         .logged = "failed to create ssd cache on disk [/dev/sdb]. ["},
    };
    WriteDefaults();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RemoveArrays();
        SystemArrays({"sda1", "sdb1"}, 2, {"sda2", "sdb2"});
        if (!c.swapArray) {
            // Takes md1 away again after SystemArrays wrote both arrays: its model, its sysfs
            // entry and its device node, so that it cannot be found by any of these routes.
            for (const char *path : {"/sys/kernel/md_model/md1", "/sys/block/md1", "/dev/md1"}) {
                std::filesystem::remove_all(path);
            }
        }
        // Written for every case, so that the refusal of one does not last into the next.
        Appliance::WriteFile("/.vexasim/mdadm.status", c.mdadmStatus);
        vexasim::FakeSpec spec;
        spec.responses = c.sfdisk;
        unlink(vexasim::kCallLog);
        app.InstallFake("/sbin/sfdisk", spec);
        app.ClearLog();
        const vlibc::OwnedList disks = Disks({"/dev/sdb"});
        VLIBC_SZ_LIST *made = nullptr;
        EXPECT_EQ(-1, VEXASpaceSsdCacheDiskInit(disks.get(), &made));
        EXPECT_EQ(nullptr, made);
        EXPECT_TRUE(app.Logged(c.logged));
    }
    // A null disk list is refused as well.
    VLIBC_SZ_LIST *made = nullptr;
    EXPECT_EQ(-1, VEXASpaceSsdCacheDiskInit(nullptr, &made));
}

} // namespace
