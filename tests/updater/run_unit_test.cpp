// The pieces of the entry point that need neither root nor the appliance:
// where the update directory is, and the banner's buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "run/run_int.h"

namespace {

using namespace updater::internal;

TEST(UpdateDirFromProgramPath, Table)
{
    // A bare name says nothing about its directory, so the volume decides; a path with a slash is
    // cut at the last one and the volume is ignored. For "/updater" the root slash itself has to
    // stay.
    const struct {
        const char *volume;
        const char *program;
        const char *expected;
    } cases[] = {
        {.volume = "/volume1", .program = "updater", .expected = "/volume1/upd@te"},
        {.volume = "/volume2", .program = "updater", .expected = "/volume2/upd@te"},
        {.volume = "/volume1", .program = "/volume1/upd@te/updater", .expected = "/volume1/upd@te"},
        {.volume = "/volume1", .program = "./updater", .expected = "."},
        {.volume = "/volume1", .program = "/updater", .expected = "/"},
    };
    for (const auto &c : cases) {
        // Starting clean keeps the directory found by one case from satisfying the next.
        RunStateReset();
        std::snprintf(gRun.szTargetVolume, sizeof(gRun.szTargetVolume), "%s", c.volume);
        ASSERT_EQ(0, UpdateDirFromProgramPath(c.program)) << c.program;
        EXPECT_STREQ(c.expected, gRun.szUpdateDir) << c.program;
    }
    RunStateReset();
    // 247 letters and the 8 characters of "/updater" make 255.
    const std::string exact = std::string(247, 'a') + "/updater";
    EXPECT_EQ(0, UpdateDirFromProgramPath(exact.c_str())) << "255 characters fit";
    EXPECT_EQ(std::string(247, 'a'), gRun.szUpdateDir);
}

TEST(Banner, ABufferTooSmallIsRefused)
{
    char banner[512];
    // The length returned leaves out the terminating zero, so a buffer of exactly that size is one
    // byte short and length + 1 is the smallest accepted.
    const int length = BannerGet(banner, sizeof(banner));
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<std::size_t>(length), std::string(banner).size());
    EXPECT_EQ(-1, BannerGet(banner, static_cast<std::size_t>(length))) << "no room for the end of the text";
    EXPECT_EQ(length, BannerGet(banner, static_cast<std::size_t>(length) + 1));
}

} // namespace
