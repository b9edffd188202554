// The appliance tools that every simulated appliance carries.
#pragma once

#include <string>

namespace vexasim {

// Places the standard tools under `root` (the appliance's root as this
// machine names it, before entering).
void InstallStandardTools(const std::string &root);

} // namespace vexasim
