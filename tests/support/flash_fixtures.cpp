/*
 * Builds checksum lists and a loop-backed boot partition for tests of the boot images. A list is
 * made file by file: each file yields a line of CRC, size, name, offset and sample, and the totals
 * are summed from those same lines. The partition remembers its device number when it is set up,
 * and later finds its own mounts by that number. Failures throw, except that a missing loop device
 * is kept as a reason to read.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "crc32.h"
#include "flash_fixtures.h"
#include "loop_disk.h"
#include "standard_tools.h"

#ifndef VEXASIM_CKSUM_HOST_PATH
#error "VEXASIM_CKSUM_HOST_PATH must name the built checksum tool"
#endif

namespace vexasim {
namespace {

// The copy every appliance keeps of the checksum tool, for InstallCksum.
constexpr const char *kCksumCopy = "/.vexasim/bin/vexasim_cksum";

// Reads errno, so call it straight after the failing call.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("flash fixtures: " + what + ": " + std::strerror(errno));
}

} // namespace

void InstallCksumTool(const std::string &root)
{
    // This copy must come first: the next two are made from it, and so is the one InstallCksum
    // makes later.
    CopyProgram(VEXASIM_CKSUM_HOST_PATH, root + kCksumCopy);
    CopyProgram(root + kCksumCopy, root + "/usr/bin/cksum");
    CopyProgram(root + kCksumCopy, root + "/bin/cksum");
}

void InstallCksum()
{
    CopyProgram(kCksumCopy, "/usr/bin/cksum");
}

std::string ChecksumLine::Text() const
{
    return crc + " " + size + " " + name + " " + std::to_string(offset) + " " + std::to_string(sample);
}

ChecksumLine ChecksumLineFor(const std::string &dir, const std::string &name)
{
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        Fail("lstat " + path);
    }
    ChecksumLine line;
    line.name = name;
    // A FIFO has to be settled before the read below, since opening one for reading normally waits
    // for a writer.
    if (S_ISFIFO(st.st_mode)) {
        line.crc = "0";
        line.size = "0";
        line.offset = 51;
        line.sample = 1824;
        return line;
    }
    const std::string bytes = Appliance::ReadFile(path);
    line.crc = std::to_string(Crc32Ethernet(bytes.data(), bytes.size()));
    line.size = std::to_string(bytes.size());
    // The general sums would give an empty file offset 0 and sample 0, so its sample is set here.
    if (bytes.empty()) {
        line.offset = 0;
        line.sample = 2767;
        return line;
    }
    // A position whose four bytes lie inside the file; a file of fewer
    // bytes is summed whole from its start.
    const std::size_t position = bytes.size() < 4 ? 0 : (bytes.size() - 4) / 2;
    const std::size_t count = bytes.size() < 4 ? bytes.size() : 4;
    for (std::size_t i = 0; i < count; ++i) {
        line.sample += static_cast<unsigned char>(bytes[position + i]);
    }
    // The offset carries the size too: 10 bytes give position 3, so bytes 3 to 6 are summed and
    // the offset is 13.
    line.offset = static_cast<long>(bytes.size() + position);
    return line;
}

std::string WriteChecksumList(const std::string &dir, const std::vector<std::string> &names, bool totals)
{
    std::string text;
    uint32_t sizes = 0, offsets = 0, samples = 0;
    for (const std::string &name : names) {
        const ChecksumLine line = ChecksumLineFor(dir, name);
        text += line.Text() + "\n";
        // The totals wrap at 32 bits. A 10-byte file and a FIFO give sizes 10 and offsets 13 + 51
        // = 64.
        sizes += static_cast<uint32_t>(std::stoul(line.size));
        offsets += static_cast<uint32_t>(line.offset);
        samples += static_cast<uint32_t>(line.sample);
    }
    if (totals) {
        text += "# Vexacksum " + std::to_string(sizes) + " " + std::to_string(offsets) + " " + std::to_string(samples) +
                "\n";
    }
    Appliance::WriteFile(dir + "/checksum.vexa", text);
    return text;
}

BootPartition::BootPartition(const Appliance &app, const std::string &devPath, const std::string &mkfs,
                             unsigned sizeKiB)
    : devPath_(devPath)
{
    try {
        disk_ = std::make_unique<LoopDisk>(devPath, static_cast<off_t>(sizeKiB) * 1024);
    } catch (const std::exception &e) {
        // disk_ stays null here, which is what makes Ok() false.
        why_ = e.what();
        return;
    }
    struct stat st;
    if (stat(devPath_.c_str(), &st) != 0) {
        Fail("stat " + devPath_);
    }
    // st_rdev is the number of the device itself; st_dev would name the file system holding its
    // node.
    dev_ = st.st_rdev;
    if (!mkfs.empty()) {
        const RunResult r = app.Run({"/sbin/mkfs." + mkfs, "-q", "-F", devPath_});
        if (r.status != 0) {
            throw std::runtime_error("flash fixtures: mkfs." + mkfs + " failed: " + r.err);
        }
    }
}

bool BootPartition::MountedOn(const std::string &mountPoint) const
{
    std::ifstream in("/proc/self/mountinfo");
    const std::string id = std::to_string(major(dev_)) + ":" + std::to_string(minor(dev_));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string mountId, parentId, devId, root, point;
        fields >> mountId >> parentId >> devId >> root >> point;
        if (devId == id && point == mountPoint) {
            return true;
        }
    }
    return false;
}

BootPartition::~BootPartition()
{
    if (disk_) {
        // Mounts can be stacked on one point, so this repeats until none is left or an unmount
        // fails. It runs before disk_ is destroyed.
        while (MountedOn("/tmp/bootmnt") && umount2("/tmp/bootmnt", MNT_DETACH) == 0) {
        }
    }
}

} // namespace vexasim
