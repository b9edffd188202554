// The platform a run works on, chosen once from the two switches read at
// its start.
#include <gtest/gtest.h>

#include <string>

#include "install/install_int.h"
#include "run/run_int.h"

namespace {

using namespace updater::internal;

TEST(PlatformSelect, TheSwitchesChooseOnePlatform)
{
    const struct {
        int usbBoot, ubifs;
        const PlatformOps *platform;
        bool rootOnSystemPartition;
    } cases[] = {
        {.usbBoot = 1, .ubifs = 0, .platform = &gX86Platform, .rootOnSystemPartition = true},
        // The USB-boot switch wins over the UBI switch.
        {.usbBoot = 1, .ubifs = 1, .platform = &gX86Platform, .rootOnSystemPartition = true},
        {.usbBoot = 0, .ubifs = 1, .platform = &gUbiPlatform, .rootOnSystemPartition = false},
        {.usbBoot = 0, .ubifs = 0, .platform = &gRedBootPlatform, .rootOnSystemPartition = true},
        // Any non-zero value of a switch is on.
        {.usbBoot = 2, .ubifs = 0, .platform = &gX86Platform, .rootOnSystemPartition = true},
        {.usbBoot = 0, .ubifs = -1, .platform = &gUbiPlatform, .rootOnSystemPartition = false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("USB boot " + std::to_string(c.usbBoot) + ", UBI " + std::to_string(c.ubifs));
        EXPECT_EQ(c.platform, PlatformSelect(c.usbBoot, c.ubifs));
        RunStateReset();
        PlatformChoose(c.usbBoot, c.ubifs);
        EXPECT_EQ(c.platform, gRun.platform);
        EXPECT_EQ(c.usbBoot, gRun.isUsbBoot);
        EXPECT_EQ(c.ubifs, gRun.isUbifs);
        EXPECT_EQ(c.rootOnSystemPartition, gRun.platform->rootOnSystemPartition);
    }
}

TEST(PlatformSelect, EveryPlatformHasEveryOperation)
{
    for (const PlatformOps *ops : {&gX86Platform, &gUbiPlatform, &gRedBootPlatform}) {
        SCOPED_TRACE(ops->szName);
        EXPECT_NE(nullptr, ops->SetUp);
        EXPECT_NE(nullptr, ops->InstallBootImages);
        EXPECT_NE(nullptr, ops->RollBack);
        EXPECT_NE(nullptr, ops->Release);
        EXPECT_NE(nullptr, ops->MountInstalledRoot);
    }
}

TEST(PlatformSelect, AFreshRunIsOnThePlatformOfBothSwitchesOff)
{
    PlatformChoose(1, 1);
    RunStateReset();
    EXPECT_EQ(&gRedBootPlatform, gRun.platform);
    EXPECT_EQ(0, gRun.isUsbBoot);
    EXPECT_EQ(0, gRun.isUbifs);
}

} // namespace
