// The appliance tools that every simulated appliance carries, and the steps
// that fixture libraries add to the building of every appliance's root.
#pragma once

#include <string>

namespace vexasim {

// Places the standard tools under `root` (the appliance's root as this
// machine names it, before entering).
void InstallStandardTools(const std::string &root);

// A step of building an appliance's root, run after the standard tools
// (`root` as this machine names it, before entering). A fixture library
// registers its steps when the program starts, so that only the appliances
// of the suites that link it carry what it adds (vexasim_updater: the built
// updater, the checksum tool, the flash tools).
using RootStep = void (*)(const std::string &root);
bool AddRootStep(RootStep step);
void RunRootSteps(const std::string &root);

// A built program of this machine bound read-only at `target` (a path under
// the root being built).
void BindProgram(const std::string &hostPath, const std::string &target);
// A copy of a program with mode 0755, where a test may put a fake in its
// place and the copy back afterwards.
void CopyProgram(const std::string &from, const std::string &to);

} // namespace vexasim
