// What the flash model of the simulated appliance shares (described in
// include/platform/mtd.h): partitions that are regular files, windows onto
// chip images.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::internal {

// One partition of the model and its window onto its chip.
struct Device {
    int number = -1;
    std::string devPath; // "/dev/mtdN"
    std::string sysDir;  // "/sys/class/mtd/mtdN"
    std::string chip;    // shared chip image, or empty for a lone partition
    uint32_t offset = 0; // window start on the chip
    uint32_t size = 0;
    uint32_t eraseSize = 0;
    uint32_t writeSize = 1;
    uint32_t oobSize = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
};

// Loads a partition's geometry from its attributes; false with errno.
bool DeviceFromPath(const std::string &devPath, Device &dev);
bool DeviceFromFd(int fd, Device &dev);

// True, with errno set, when the fault file of `call` asks this call to fail.
bool Inject(const Device &dev, const char *call);

// One chip and all windows onto it, loaded for the length of one call.
class Flash {
public:
    // Loads the chip and its windows and folds writes made around the layer.
    bool Load(const Device &dev);
    // Writes the chip back and cuts every window file and shadow anew.
    bool Store();

    Device &Self() { return windows_[self_]; }
    // Chip offset of byte `pos` of the calling partition.
    uint64_t Base() const { return lone() ? 0 : windows_[self_].offset; }
    std::vector<uint8_t> &Chip() { return chip_; }

    bool Locked(uint64_t chipPos) const;
    bool AnyLocked(uint64_t chipStart, uint64_t length) const;
    void SetLocked(uint64_t chipStart, uint64_t length, bool locked);
    // Programs one byte as NOR flash does (only clearing bits).
    void Program(std::size_t window, uint64_t chipPos, uint8_t value);
    void CountErase() { ++eraseCount_; }

private:
    bool lone() const { return windows_[self_].chip.empty(); }
    std::string lockFile() const;
    void Fold(std::size_t window);

    std::vector<Device> windows_;
    std::size_t self_ = 0;
    std::vector<uint8_t> chip_;
    std::vector<bool> lockedBlocks_;
    std::vector<uint64_t> unerased_;
    std::vector<uint64_t> lockedBytes_;
    uint64_t eraseCount_ = 0;
};

// Small file helpers of the model.
bool ReadText(const std::string &path, std::string &text);
bool WriteText(const std::string &path, const std::string &text);
bool ReadNumber(const std::string &path, uint64_t &value);

// The emulated calls.
int SimIoctl(const Device &dev, unsigned long request, void *arg);
ssize_t SimWrite(int fd, const Device &dev, const void *buf, size_t count);

} // namespace platform::internal
