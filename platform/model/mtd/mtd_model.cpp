// The flash model of the simulated appliance: partitions as regular files,
// windows onto chip images, shadows that reveal writes made around the layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mtd/mtd-user.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "model_int.h"
#include "mtd_int.h"
#include "vlibc/owner.h"

namespace platform::internal {
namespace {

constexpr const char *kSysClass = "/sys/class/mtd";

bool ReadBytes(const std::string &path, std::vector<uint8_t> &bytes)
{
    std::string content;
    if (!ReadWhole(path, content)) {
        return false;
    }
    bytes.assign(content.begin(), content.end());
    return true;
}

// Rewrites a file in place (same inode), so that descriptors the caller
// holds on a partition keep seeing it.
bool WriteBytes(const std::string &path, const uint8_t *data, std::size_t size)
{
    vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd.get(), data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
}

bool ReadAttribute(const std::string &dir, const char *name, uint32_t &value, bool required)
{
    uint64_t v = 0;
    if (!ReadNumber(dir + "/" + name, v)) {
        if (required) {
            errno = ENODEV;
            return false;
        }
        return true;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool AddCounter(const std::string &path, uint64_t add)
{
    if (add == 0) {
        return true;
    }
    uint64_t old = 0;
    ReadNumber(path, old);
    return WriteText(path, std::to_string(old + add) + "\n");
}

} // namespace

bool ReadText(const std::string &path, std::string &text)
{
    return ReadWhole(path, text);
}

bool WriteText(const std::string &path, const std::string &text)
{
    return WriteBytes(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool ReadNumber(const std::string &path, uint64_t &value)
{
    std::string text;
    if (!ReadText(path, text)) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str()) {
        return false;
    }
    value = v;
    return true;
}

bool DeviceFromPath(const std::string &devPath, Device &dev)
{
    constexpr const char *kPrefix = "/dev/mtd";
    const std::size_t prefixLen = std::strlen(kPrefix);
    if (devPath.compare(0, prefixLen, kPrefix) != 0 || devPath.size() == prefixLen || devPath.size() > prefixLen + 3 ||
        devPath.find_first_not_of("0123456789", prefixLen) != std::string::npos) {
        errno = ENOTTY;
        return false;
    }
    dev = Device{};
    dev.number = std::atoi(devPath.c_str() + prefixLen);
    dev.devPath = devPath;
    dev.sysDir = std::string(kSysClass) + "/mtd" + std::to_string(dev.number);
    dev.type = MTD_NORFLASH;
    dev.flags = MTD_CAP_NORFLASH;
    if (!ReadAttribute(dev.sysDir, "size", dev.size, true) ||
        !ReadAttribute(dev.sysDir, "erasesize", dev.eraseSize, true) ||
        !ReadAttribute(dev.sysDir, "writesize", dev.writeSize, false) ||
        !ReadAttribute(dev.sysDir, "oobsize", dev.oobSize, false) ||
        !ReadAttribute(dev.sysDir, "type", dev.type, false) || !ReadAttribute(dev.sysDir, "flags", dev.flags, false) ||
        !ReadAttribute(dev.sysDir, "offset", dev.offset, false)) {
        return false;
    }
    if (dev.eraseSize == 0) {
        errno = ENODEV;
        return false;
    }
    std::string chip;
    if (ReadText(dev.sysDir + "/chip", chip)) {
        dev.chip = chip.substr(0, chip.find_first_of("\r\n"));
    }
    return true;
}

bool DeviceFromFd(int fd, Device &dev)
{
    std::string path;
    return PathOfFd(fd, path) && DeviceFromPath(path, dev);
}

bool Inject(const Device &dev, const char *call)
{
    return FaultInjected(dev.sysDir, call);
}

std::string Flash::lockFile() const
{
    return lone() ? windows_[self_].sysDir + "/locked" : windows_[self_].chip + ".locked";
}

bool Flash::Load(const Device &dev)
{
    windows_.clear();
    windows_.push_back(dev);
    self_ = 0;
    if (dev.chip.empty()) {
        // A lone partition is its own chip; its shadow holds what the flash
        // held after the last call, the file what was written since.
        if (!ReadBytes(dev.sysDir + "/shadow", chip_) && !ReadBytes(dev.devPath, chip_)) {
            return false;
        }
        chip_.resize(dev.size, 0xFF);
    } else {
        if (!ReadBytes(dev.chip, chip_)) {
            return false;
        }
        if (const vlibc::UniqueDir d{opendir(kSysClass)}) {
            while (dirent *e = readdir(d.get())) {
                Device other;
                if (std::strncmp(e->d_name, "mtd", 3) != 0 ||
                    std::string(e->d_name) == "mtd" + std::to_string(dev.number) ||
                    !DeviceFromPath(std::string("/dev/") + e->d_name, other) || other.chip != dev.chip) {
                    continue;
                }
                windows_.push_back(other);
            }
        }
    }
    const uint64_t blocks = (chip_.size() + dev.eraseSize - 1) / dev.eraseSize;
    lockedBlocks_.assign(blocks, false);
    std::string locks;
    if (ReadText(lockFile(), locks)) {
        std::istringstream in(locks);
        for (std::string line; std::getline(in, line);) {
            unsigned long long start = 0, length = 0;
            if (std::sscanf(line.c_str(), "%llx %llx", &start, &length) == 2) {
                for (uint64_t b = start / dev.eraseSize; b < blocks && b * dev.eraseSize < start + length; ++b) {
                    lockedBlocks_[b] = true;
                }
            }
        }
    }
    unerased_.assign(windows_.size(), 0);
    lockedBytes_.assign(windows_.size(), 0);
    eraseCount_ = 0;
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        Fold(w);
    }
    return true;
}

void Flash::Fold(std::size_t w)
{
    const Device &win = windows_[w];
    std::vector<uint8_t> file, shadow;
    if (!ReadBytes(win.devPath, file)) {
        return;
    }
    if (!ReadBytes(win.sysDir + "/shadow", shadow)) {
        // A window never cut yet: the chip is the truth. A lone partition
        // without a shadow was just made: its file is the truth.
        return;
    }
    const uint64_t base = lone() ? 0 : win.offset;
    const std::size_t n = std::min(file.size(), shadow.size());
    for (std::size_t i = 0; i < n && base + i < chip_.size(); ++i) {
        if (file[i] != shadow[i]) {
            Program(w, base + i, file[i]);
        }
    }
}

bool Flash::Locked(uint64_t chipPos) const
{
    const uint64_t b = chipPos / windows_[self_].eraseSize;
    return b < lockedBlocks_.size() && lockedBlocks_[b];
}

bool Flash::AnyLocked(uint64_t chipStart, uint64_t length) const
{
    const uint32_t es = windows_[self_].eraseSize;
    for (uint64_t b = chipStart / es; b * es < chipStart + length; ++b) {
        if (b < lockedBlocks_.size() && lockedBlocks_[b]) {
            return true;
        }
    }
    return false;
}

void Flash::SetLocked(uint64_t chipStart, uint64_t length, bool locked)
{
    const uint32_t es = windows_[self_].eraseSize;
    for (uint64_t b = chipStart / es; b * es < chipStart + length && b < lockedBlocks_.size(); ++b) {
        lockedBlocks_[b] = locked;
    }
}

void Flash::Program(std::size_t w, uint64_t chipPos, uint8_t value)
{
    if (Locked(chipPos)) {
        ++lockedBytes_[w];
        return;
    }
    const uint8_t result = chip_[chipPos] & value;
    if (result != value) {
        ++unerased_[w];
    }
    chip_[chipPos] = result;
}

bool Flash::Store()
{
    if (!lone() && !WriteBytes(windows_[self_].chip, chip_.data(), chip_.size())) {
        return false;
    }
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        const Device &win = windows_[w];
        const uint64_t base = lone() ? 0 : win.offset;
        std::vector<uint8_t> cut(win.size, 0xFF);
        for (uint64_t i = 0; i < win.size && base + i < chip_.size(); ++i) {
            cut[i] = chip_[base + i];
        }
        if (!WriteBytes(win.devPath, cut.data(), cut.size()) ||
            !WriteBytes(win.sysDir + "/shadow", cut.data(), cut.size()) ||
            !AddCounter(win.sysDir + "/unerased_bytes", unerased_[w]) ||
            !AddCounter(win.sysDir + "/locked_bytes", lockedBytes_[w])) {
            return false;
        }
    }
    std::string locks;
    const uint32_t es = windows_[self_].eraseSize;
    for (std::size_t b = 0; b < lockedBlocks_.size();) {
        if (!lockedBlocks_[b]) {
            ++b;
            continue;
        }
        std::size_t end = b;
        while (end < lockedBlocks_.size() && lockedBlocks_[end]) {
            ++end;
        }
        char line[64];
        std::snprintf(line, sizeof(line), "0x%08llX 0x%08llX\n", static_cast<unsigned long long>(b) * es,
                      static_cast<unsigned long long>(end - b) * es);
        locks += line;
        b = end;
    }
    return WriteText(lockFile(), locks) && AddCounter(windows_[self_].sysDir + "/erase_count", eraseCount_);
}

} // namespace platform::internal
