// A disk of the simulated appliance: a block device node at any path of the
// appliance ("/dev/sdb") backed by a loop device of this machine over an
// image file inside the appliance.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexasim {

class LoopDisk {
public:
    // Made inside an entered appliance: a zeroed image of `size` bytes, a
    // free loop device attached to it, and a node for it at `devPath`.
    LoopDisk(const std::string &devPath, off_t size);
    ~LoopDisk();
    LoopDisk(const LoopDisk &) = delete;
    LoopDisk &operator=(const LoopDisk &) = delete;

    const std::string &Path() const { return devPath_; }
    const std::string &ImagePath() const { return imagePath_; }

private:
    std::string devPath_;
    std::string imagePath_;
    int loopFd_ = -1;
};

} // namespace vexasim
