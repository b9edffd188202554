// Fixtures of the simulated appliance for the boot images: the checksum
// tool and lists made with it, the boot partition as a real ext2 file system
// on a loop device, and (mtd_fixtures.h) MTD partitions of the flash model
// and the MTD driver's buffer. Call them inside an appliance.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mtd_fixtures.h"
#include "vexasim.h"

namespace vexasim {

class LoopDisk;

// --- The checksum tool and checksum lists -------------------------------

// Every appliance of a suite that links vexasim_updater has the appliance's
// checksum tool at "/usr/bin/cksum" and "/bin/cksum" ("-o 3": the
// Ethernet/zlib CRC-32; no option: the POSIX CRC): InstallCksumTool places
// it under the root being built (this machine's path, before entering),
// InstallCksum places it again inside an appliance (after a fake stood in
// for it).
void InstallCksumTool(const std::string &root);
void InstallCksum();

// One data line of a checksum list as the patch build writes it, for the
// file `name` of `dir`: CRC, size, name, offset code and sample.
struct ChecksumLine {
    std::string crc;
    std::string size;
    std::string name;
    long offset = 0;
    unsigned long sample = 0;
    std::string Text() const;
};
ChecksumLine ChecksumLineFor(const std::string &dir, const std::string &name);

// Writes "checksum.vexa" into `dir` for the files named (with the totals
// line unless `totals` is false); returns the list's text.
std::string WriteChecksumList(const std::string &dir, const std::vector<std::string> &names, bool totals = true);

// --- The boot partition ----------------------------------------------------

// A file system on a loop-backed disk (LoopDisk) at `devPath` of the
// appliance. Where this machine gives no loop device, Ok() is false and
// Why() says why: tests that need the real mount skip then. Leaving (the
// destructor) unmounts "/tmp/bootmnt" when the partition is mounted there
// and detaches the loop device.
class BootPartition {
public:
    // `mkfs` names the file-system tool ("ext2" runs mkfs.ext2); empty
    // leaves the image without a file system.
    explicit BootPartition(const Appliance &app, const std::string &devPath = "/dev/vexaboot2",
                           const std::string &mkfs = "ext2", unsigned sizeKiB = 4096);
    ~BootPartition();
    BootPartition(const BootPartition &) = delete;
    BootPartition &operator=(const BootPartition &) = delete;

    bool Ok() const { return disk_ != nullptr; }
    const std::string &Why() const { return why_; }
    const std::string &DevPath() const { return devPath_; }
    // Whether the mount point has this partition mounted (per /proc/self/mountinfo).
    bool MountedOn(const std::string &mountPoint) const;

private:
    std::string devPath_;
    std::string why_;
    std::unique_ptr<LoopDisk> disk_;
    dev_t dev_ = 0;
};

} // namespace vexasim
