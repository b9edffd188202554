// What the models of the simulated appliance's drivers share: finding the
// device an open descriptor names, reading their answer files, recording the
// calls they receive and the fault files that make calls fail; and the calls
// each model takes from the platform layer (include/platform/sim_kernel.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct ifreq;
struct vlan_ioctl_args;

namespace platform::internal {

// The path the descriptor was opened with, through /proc/self/fd; false with
// errno EBADF when it cannot be told.
bool PathOfFd(int fd, std::string &path);

// Reads up to n bytes at `at`, retrying interrupted and partial reads: the
// count, short only at the end of the file; -1.
ssize_t ReadAt(int fd, uint8_t *out, std::size_t n, uint64_t at);

// The whole content of a file; false when it cannot be read.
bool ReadWhole(const std::string &path, std::string &content);

// Appends one line to a file, creating it.
void AppendLine(const std::string &path, const std::string &line);

// True, with errno set, when the fault file dir/fail_<call> ("N" or
// "N ERRNO") asks this call to fail; the count goes down by one.
bool FaultInjected(const std::string &dir, const char *call);

// The entries of the simulated kernel, one model each.
int MtdModelIoctl(int fd, unsigned long request, void *arg);
ssize_t MtdModelWrite(int fd, const void *buf, size_t count);
int MtdModelSync(const char *devPath);
int MtdModelBufferCall(int op);
int AtaModelIoctl(int fd, unsigned long request, void *arg);
int MdModelIoctl(int fd, unsigned long request, void *arg);
int MdModelDeviceGet(int fd, unsigned int *major, unsigned int *minor);
int BiosModelCall(unsigned long request, void *arg);
int PmGpioModelRequest(const char *gpioFile, unsigned int word);
int TimeZoneModelSet(int minutesWest, int dstTime);
int AclModelSupport(const char *path, int value, int kind);
int ForkModelPath(const char *path, std::size_t cbFork, std::string &fork);
void NetIfModelFlags(ifreq *ifr);
int NetIfModelVlan(vlan_ioctl_args *args);

} // namespace platform::internal
