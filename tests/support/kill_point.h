// Stopping a program of the simulated appliance with SIGKILL at a named
// point of its run, as a power cut would, so that a test can start it again
// and see what the next run makes of the state left behind. Call inside an
// appliance (except InstallKillPoint, which builds a root).
//
// Two ways, both exact (no timing):
// - RunKilledAt: the program runs with a preloaded library that kills it
//   when it logs a given text, begins a pause of given seconds, is about to
//   write a given text to a file, or has just renamed a file onto a given
//   path (kill_point_preload.cpp).
// - InstallKillingTool: a tool that the program starts kills it (every
//   process named "updater" among the tool's ancestors, the forked
//   extraction child included) after doing a given part of its work.
#pragma once

#include <string>
#include <vector>

#include "vexasim.h"

namespace vexasim {

// Places the preloaded library and the killing script under `root` (this
// machine's path, before entering). Every appliance has them.
void InstallKillPoint(const std::string &root);

// Runs the program as Appliance::Run does, preloaded with the kill point
// `at` ("log:TEXT", "sleep:N", "record:TEXT", "renamed:PATH"), reached for
// the count-th time. A run that reached the point has signaled set and
// status 137.
RunResult RunKilledAt(const Appliance &app, const std::vector<std::string> &argv, const std::string &at, int count = 1);
// Runs the program as Appliance::Run does, with the same library preloaded
// to make each of its pauses return at once: for runs repeated many times
// whose waits only give a real partition time to settle.
RunResult RunWithoutPauses(const Appliance &app, const std::vector<std::string> &argv);

// Replaces the tool at `path`: when its arguments (joined by blanks)
// contain `match`, it runs the shell text `partial` (its arguments are "$@"),
// kills the updater above it and exits 1; otherwise it runs the real tool,
// which stands aside at RealTool(path) under its own name. RestoreTool puts
// the real one back.
void InstallKillingTool(const std::string &path, const std::string &match, const std::string &partial = "");
void RestoreTool(const std::string &path);
// Where the real tool of `path` stands while a killing tool replaces it
// ("/.vexasim/real/usr/bin/xz").
std::string RealTool(const std::string &path);

} // namespace vexasim
