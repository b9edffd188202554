// What the models of the simulated appliance's drivers share: finding the
// device an open descriptor names, reading their answer files, recording the
// calls they receive and the fault files that make calls fail.
#pragma once

#include <string>

namespace platform::internal {

// The path the descriptor was opened with, through /proc/self/fd; false with
// errno EBADF when it cannot be told.
bool PathOfFd(int fd, std::string &path);

// The whole content of a file; false when it cannot be read.
bool ReadWhole(const std::string &path, std::string &content);

// Appends one line to a file, creating it.
void AppendLine(const std::string &path, const std::string &line);

// True, with errno set, when the fault file dir/fail_<call> ("N" or
// "N ERRNO") asks this call to fail; the count goes down by one.
bool FaultInjected(const std::string &dir, const char *call);

} // namespace platform::internal
