// What the flash model of the simulated appliance shares (described in
// include/platform/mtd.h): partitions that are regular files, windows onto
// chip images.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vlibc/owner.h"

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

// One chip and all windows onto it, for the length of one call.
//
// A call costs what it touches, not what the chip holds: the chip's bytes
// are read page by page as the call reaches them and only the pages it
// changed are written back, into the chip and into the windows that show
// them. A window's file is compared with its shadow only when it changed
// since the model last wrote it: each write of the model leaves a stamp of
// the file (inode, size, modification time), the time set one second back,
// so that any later write, which sets the time to now, breaks the stamp even
// within the file system's clock tick. A chip image written around the
// model is found by its own stamp and cut anew into every window.
class Flash {
public:
    // Opens the chip, finds its windows and folds writes made around the
    // layer.
    bool Load(const Device &dev);
    // Writes the changed pages back and cuts them into every window that
    // shows them (a moved or folded window whole).
    bool Store();

    Device &Self() { return windows_[self_]; }
    // Chip offset of byte 0 of the calling partition.
    uint64_t Base() const { return lone() ? 0 : windows_[self_].offset; }
    uint64_t Size() const { return chipSize_; }

    // Chip bytes as they are, and as the driver rewrites its own data.
    bool Read(uint64_t chipPos, uint8_t *out, std::size_t n);
    bool Write(uint64_t chipPos, const uint8_t *in, std::size_t n);
    // Fills a range with erased bytes.
    bool Erase(uint64_t chipPos, uint64_t n);
    // Programs bytes as NOR flash does (only clearing bits), counted for
    // `window`; bytes of locked blocks are kept and counted.
    bool Program(std::size_t window, uint64_t chipPos, const uint8_t *in, std::size_t n);
    // A lone partition grows with erased bytes or is cut.
    void Resize(uint64_t size);
    // The calling window's geometry changed: it is cut anew whole.
    void Moved() { cut_[self_] = true; }

    bool AnyLocked(uint64_t chipStart, uint64_t length) const;
    void SetLocked(uint64_t chipStart, uint64_t length, bool locked);
    void CountErase() { ++eraseCount_; }

private:
    static constexpr uint64_t kPage = 64 * 1024;
    // A page read from the chip, and the part of it this call changed.
    struct Page {
        std::vector<uint8_t> bytes;
        std::size_t dirtyFrom = kPage;
        std::size_t dirtyTo = 0;
        bool Dirty() const { return dirtyFrom < dirtyTo; }
    };

    bool lone() const { return windows_[self_].chip.empty(); }
    std::string lockFile() const;
    bool Locked(uint64_t chipPos) const;
    bool LoadLocks();
    bool StoreLocks();
    bool FindWindows(const Device &dev);
    bool Fold(std::size_t window);
    bool CutWindow(std::size_t window);
    bool CutDirtyPages(std::size_t window);
    // The page that holds chipPos and the bytes of it from there on;
    // `whole` skips reading a page the caller overwrites entirely.
    uint8_t *At(uint64_t chipPos, std::size_t *pAvail, bool whole = false);
    // Records that n bytes from chipPos (inside one page) changed.
    void Changed(uint64_t chipPos, std::size_t n);

    std::vector<Device> windows_;
    std::size_t self_ = 0;
    std::string chipPath_; // the chip image, or a lone partition's shadow
    vlibc::UniqueFd chip_;
    uint64_t chipSize_ = 0;
    uint64_t fileSize_ = 0; // the chip file's size when loaded
    bool chipChanged_ = false;
    bool made_ = false; // a lone partition's shadow made from its file
    bool failed_ = false;
    std::map<uint64_t, Page> pages_;
    std::vector<bool> lockedBlocks_;
    bool locksChanged_ = false;
    std::vector<bool> cut_;
    std::vector<bool> restamp_;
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
