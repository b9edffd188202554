// A GoogleTest fixture whose test body runs inside a fresh simulated
// appliance.
#pragma once

#include <gtest/gtest.h>

#include "vexasim.h"

namespace vexasim {

class ApplianceTest : public ::testing::Test {
protected:
    Appliance app;
};

} // namespace vexasim
