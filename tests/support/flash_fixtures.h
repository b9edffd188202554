// Fixtures of the simulated appliance for the boot images: the checksum
// tool and lists made with it, MTD partitions of the flash model, the MTD
// driver's buffer, and the boot partition as a real ext2 file system on a
// loop device. Call them inside an appliance.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexasim.h"

namespace vexasim {

class LoopDisk;

// --- The checksum tool and checksum lists -------------------------------

// Every appliance has the appliance's checksum tool at "/usr/bin/cksum" and
// "/bin/cksum" ("-o 3": the Ethernet/zlib CRC-32; no option: the POSIX CRC):
// InstallCksumTool places it under the root being built (this machine's
// path, before entering), InstallCksum places it again inside an appliance
// (after a fake stood in for it).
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

// --- MTD partitions of the flash model ----------------------------------

// Makes "/dev/mtdN" a lone partition of `size` bytes in erase blocks of
// `eraseSize`, holding `content` followed by erased bytes.
void AddMtdPartition(int number, const std::string &name, uint32_t size, uint32_t eraseSize,
                     const std::string &content = "");
// Makes a chip image of `size` erased bytes at `chipPath`, and "/dev/mtdN"
// a window of it.
void AddMtdChip(const std::string &chipPath, uint32_t size);
void AddMtdWindow(int number, const std::string &name, const std::string &chipPath, uint32_t offset, uint32_t size,
                  uint32_t eraseSize);
// The 256 bytes of one flash-directory entry (RedBoot's image descriptor):
// name, flash base, size and data length, with a memory base and entry point
// of 0x8000 standing for what the boot loader keeps.
std::string FisEntryBytes(const std::string &name, uint32_t flashBase, uint32_t size, uint32_t dataLength);

// The next `count` calls of `call` ("erase", "write", "setpart", ...) on
// "/dev/mtdN" fail with `err`.
void InjectMtdFault(int number, const std::string &call, int count, int err);
// A counter of the model ("unerased_bytes", "locked_bytes", "erase_count"),
// after folding in writes made around it; an attribute as text otherwise.
uint64_t MtdCounter(int number, const std::string &counter);
std::string MtdAttribute(int number, const std::string &attribute);
// The partition's bytes as the model holds them.
std::string MtdContent(int number);

// How the MTD driver's buffer call answers: reserve (op 1) or release (op 0)
// fails with `err`, or succeeds with 0. The calls made, oldest first.
void SetMtdBufferAnswer(int op, int err);
std::vector<int> MtdBufferCalls();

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
