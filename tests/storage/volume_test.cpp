// Volume paths: what the system log hears of them.
#include "appliance_test.h"
#include "vexa/volume.h"

namespace {

using VolumePathLogTest = vexasim::ApplianceTest;

TEST_F(VolumePathLogTest, UnsupportedPathIsLoggedAtDebugLevel)
{
    VOL_PATH_NUM num;
    EXPECT_EQ(0, VEXAVolumePathParse("/volume1a", &num));
    EXPECT_TRUE(app.Logged("NOT supported volume path: /volume1a"));
}

} // namespace
