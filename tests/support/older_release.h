// The configuration of an appliance still on an old release (build 2000):
// small files of that release in every area the configuration update
// converts, for the integration test, the demonstration and the benchmark.
#pragma once

#include <string>
#include <vector>

namespace vexasim {

struct OlderReleaseSize {
    int shares = 1;
    int users = 3;
    int tasks = 1; // backup tasks, each with its crontab line
};

constexpr int kOlderReleaseBuild = 2000;

// Writes the release's files over the appliance that is entered.
void WriteOlderRelease(const OlderReleaseSize &size = {});

// The folders the configuration update works in.
std::vector<std::string> ConfigurationRoots();

// Every file of the appliance below the folders the configuration update
// works in, each with its content: what a pass of the update is compared by.
// Paths to folders end with "/".
std::vector<std::pair<std::string, std::string>> ConfigurationTree();

// What the system log tells of one versioned row of a configuration
// update: the lines between its announcement and the next row's. A row of
// build 0 shows only when it failed, with its failure line.
struct ConfigUpdateRow {
    int build = 0;
    bool failed = false;
    std::string placeholder; // the step's name when this build does not carry it
    std::vector<std::string> lines;
};

// The versioned rows, in the order they ran, read from log messages.
std::vector<ConfigUpdateRow> ConfigUpdateRows(const std::vector<std::string> &messages);

} // namespace vexasim
