// The seam between the platform layer's real calls and the simulated
// appliance's kernel.
//
// The platform calls issue the kernel's own calls on the appliance's devices.
// What only the simulated appliance has (a regular file in place of a device,
// answer files in place of a system call this kernel lacks) is answered by
// the models of the library vexa_platform_model, and only in a program linked
// with it: the simulated appliance's programs and the tests. That library
// defines the table below; the shipped program does not link it, so there the
// table's address is null and each call keeps its answer for anything that is
// not the appliance's device (ENOTTY, or ENOSYS for a missing system call).
//
// Each entry takes the call exactly as the platform function was given it.
// The platform function has already checked what it checks for the real call
// too (its arguments, a known request) and hands over only what the real
// kernel would not take: a regular file for the device calls, every call of
// a system call the build does not issue.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct ifreq;
struct vlan_ioctl_args;

namespace platform::internal {

struct SimKernel {
    // Flash (include/platform/mtd.h) on a partition that is a regular file.
    int (*mtdIoctl)(int fd, unsigned long request, void *arg);
    ssize_t (*mtdWrite)(int fd, const void *buf, size_t count);
    int (*mtdSync)(const char *devPath);
    // System call 405, in a build that does not issue it.
    int (*mtdBufferCall)(int op);
    // ATA pass-through (include/platform/ata.h) on a disk that is a regular file.
    int (*ataIoctl)(int fd, unsigned long request, void *arg);
    // md (include/platform/md.h) on an array device that is a regular file.
    int (*mdIoctl)(int fd, unsigned long request, void *arg);
    int (*mdDeviceGet)(int fd, unsigned int *major, unsigned int *minor);
    // The hardware driver (include/platform/bios.h) behind a regular file.
    int (*biosIoctl)(unsigned long request, void *arg);
    // A chip's GPIO file (include/platform/pm_gpio.h) that is not on sysfs.
    int (*pmGpioWrite)(const char *gpioFile, unsigned int request);
    // The kernel's time zone (include/platform/clock.h), in a build that does
    // not set it.
    int (*timeZoneSet)(int minutesWest, int dstTime);
    // System call 413 (include/platform/vfs.h), in a build that does not issue it.
    int (*aclSupport)(const char *path, int value, int kind);
    // Where the resource fork of a path is kept on a kernel without hfsplus
    // (include/platform/vfs.h): `fork` holds the path's own and is replaced
    // where the simulated kernel keeps forks (the file made empty on first
    // use when its name fits cbFork). 0, or -1 with errno.
    int (*resourceFork)(const char *path, std::size_t cbFork, std::string &fork);
    // What a kernel without VLAN and bonding support cannot report
    // (include/platform/netif.h): the bond bits added to the answer of
    // SIOCGIFFLAGS, and SIOCGIFVLAN when the kernel answered ENOPKG.
    void (*netifFlags)(ifreq *ifr);
    int (*netifVlan)(vlan_ioctl_args *args);
};

// Defined only by vexa_platform_model.
extern const SimKernel kSimKernel __attribute__((weak));

// The simulated kernel, or null in a program without it.
inline const SimKernel *SimKernelOf()
{
    return &kSimKernel;
}

} // namespace platform::internal
