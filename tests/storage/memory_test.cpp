// The system's memory figures.
#include <string>

#include "appliance_test.h"
#include "vexa/memory_size.h"

namespace {

using MemInfoTest = vexasim::ApplianceTest;

TEST_F(MemInfoTest, FiguresFoundByTheirLabels)
{
    // The expected values stand in the order total, free, buffers, cached. The first kernel has a
    // MemAvailable line between MemFree and Buffers, so reading by position would go wrong.
    // SwapCached must not pass for Cached: in the first case it would turn 4096000 into 100.
    struct Case {
        const char *name;
        const char *meminfo;
        MEM_INFO expected;
    } cases[] = {
        {"current kernel",
         "MemTotal:        8038756 kB\n"
         "MemFree:          512344 kB\n"
         "MemAvailable:    6120000 kB\n"
         "Buffers:          204800 kB\n"
         "Cached:          4096000 kB\n"
         "SwapCached:          100 kB\n",
         {8038756, 512344, 204800, 4096000}},
        {"the appliance's own kernel",
         "MemTotal:        1016256 kB\n"
         "MemFree:           71800 kB\n"
         "Buffers:           10112 kB\n"
         "Cached:           533828 kB\n",
         {1016256, 71800, 10112, 533828}},
        {"missing and unparsable lines keep the caller's values",
         "MemTotal:        2000 kB\n"
         "MemFree:         lots kB\n"
         "SwapCached:      5 kB\n",
         {2000, 7, 7, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.SetProcFile("/proc/meminfo", c.meminfo);
        // The sevens mark fields that were not written. In the last case "lots" is no number and
        // two labels are missing, yet the call still returns 0 and those three fields stay 7.
        MEM_INFO info = {7, 7, 7, 7};
        ASSERT_EQ(0, VEXASystemMemInfoGet(&info));
        EXPECT_EQ(c.expected.total, info.total);
        EXPECT_EQ(c.expected.free, info.free);
        EXPECT_EQ(c.expected.buffers, info.buffers);
        EXPECT_EQ(c.expected.cached, info.cached);
    }
}

TEST_F(MemInfoTest, RefusesNoRecord)
{
    EXPECT_EQ(-1, VEXASystemMemInfoGet(nullptr));
    EXPECT_TRUE(app.Logged("Bad parameters"));
}

} // namespace
