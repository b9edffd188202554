// The system log of a unit test. A unit test runs as any user and outside
// the simulated appliance, so it must not reach this machine's "/dev/log":
// every unit test program carries its own syslog, which keeps the lines in
// memory for the test to read. The lines are cleared before each test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexaunit {

struct LogLine {
    int priority = -1;   // facility and level as syslog would send them
    std::string message; // formatted, without a trailing newline
};

std::vector<LogLine> LogLines();
bool Logged(std::string_view substring);
void ClearLog();

} // namespace vexaunit
