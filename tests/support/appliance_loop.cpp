// Loop-backed disks of the simulated appliance.
//
// The appliance's /dev holds only a few nodes, so the loop control and the
// loop device are made as nodes of the appliance's own (its root is a tmpfs
// that allows them), with the numbers the kernel lists in /proc/misc and
// /proc/devices. The device detaches itself when its last descriptor closes,
// so a test that dies leaves no loop device behind.
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "loop_disk.h"
#include "vexasim.h"

namespace vexasim {

namespace {

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("loop disk: " + what + ": " + std::strerror(errno));
}

// The number of `name` in a kernel list of "<number> <name>" lines.
unsigned NumberIn(const char *list, const std::string &name)
{
    std::ifstream in(list);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        unsigned number = 0;
        std::string word;
        if (words >> number >> word && word == name) {
            return number;
        }
    }
    errno = ENOENT;
    Fail(name + " in " + list);
}

void MakeNode(const std::string &path, mode_t type, dev_t dev)
{
    unlink(path.c_str());
    if (mknod(path.c_str(), type | 0600, dev) != 0) {
        Fail("mknod " + path);
    }
}

} // namespace

LoopDisk::LoopDisk(const std::string &devPath, off_t size) : devPath_(devPath)
{
    char image[] = "/.vexasim/loopdisk.XXXXXX";
    const int imageFd = mkstemp(image);
    if (imageFd < 0) {
        Fail("mkstemp");
    }
    imagePath_ = image;
    if (ftruncate(imageFd, size) != 0) {
        close(imageFd);
        Fail("size the image");
    }

    const std::string control = std::string(kSimDir) + "/loop-control";
    MakeNode(control, S_IFCHR, makedev(10, NumberIn("/proc/misc", "loop-control")));
    const int controlFd = open(control.c_str(), O_RDWR | O_CLOEXEC);
    if (controlFd < 0) {
        close(imageFd);
        Fail("open " + control);
    }
    const unsigned major = NumberIn("/proc/devices", "loop");

    // Another program may take the same free device first: ask again.
    for (int attempt = 0; attempt < 20 && loopFd_ < 0; ++attempt) {
        const int index = ioctl(controlFd, LOOP_CTL_GET_FREE);
        if (index < 0) {
            break;
        }
        MakeNode(devPath_, S_IFBLK, makedev(major, static_cast<unsigned>(index)));
        const int fd = open(devPath_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            break;
        }
        if (ioctl(fd, LOOP_SET_FD, imageFd) != 0) {
            close(fd);
            continue;
        }
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (ioctl(fd, LOOP_SET_STATUS64, &info) != 0 || ioctl(fd, LOOP_GET_STATUS64, &info) != 0 ||
            info.lo_number != static_cast<unsigned>(index)) {
            ioctl(fd, LOOP_CLR_FD, 0);
            close(fd);
            errno = EINVAL;
            break;
        }
        loopFd_ = fd;
    }
    const int saved = errno;
    close(controlFd);
    close(imageFd);
    unlink(control.c_str());
    if (loopFd_ < 0) {
        errno = saved;
        unlink(devPath_.c_str());
        unlink(imagePath_.c_str());
        Fail("attach a loop device at " + devPath_);
    }
}

LoopDisk::~LoopDisk()
{
    if (loopFd_ >= 0) {
        ioctl(loopFd_, LOOP_CLR_FD, 0);
        close(loopFd_);
    }
    unlink(devPath_.c_str());
    unlink(imagePath_.c_str());
}

} // namespace vexasim
