// The flash model of the simulated appliance: partitions as regular files,
// windows onto chip images, shadows that reveal writes made around the layer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mtd/mtd-user.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "model_int.h"
#include "mtd_int.h"

namespace platform::internal {
namespace {

// Keeps flash content in ordinary files and works on it one call at a time. Load opens the chip
// image, or the shadow of a lone partition, finds the windows onto it, reads the locks and folds
// in what was written to the window files since the last call. Reads and changes then go through
// 64 KiB pages in memory, and changed bytes stay there until Store writes them to the chip and on
// to the window files, shadows, stamps, counters and locks. The order is therefore Load, then the
// changes, then Store; a change not followed by Store is lost.
constexpr const char *kSysClass = "/sys/class/mtd";

// The buffer size for copying and comparing files. It equals Flash::kPage, but nothing here
// depends on the two being the same.
constexpr std::size_t kChunk = 64 * 1024;

// Loops until every byte is out, because pwrite may accept only part of them. A size of 0 succeeds
// without writing, and the descriptor's own position does not move.
bool WriteAt(int fd, const uint8_t *data, std::size_t size, uint64_t at)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 counts as failure too; otherwise the loop could spin without progress.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Rewrites a file in place (same inode), so that descriptors the caller
// holds on a partition keep seeing it.
bool WriteBytes(const std::string &path, const uint8_t *data, std::size_t size)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // Without O_TRUNC the old tail outlives the write, so the file is cut afterwards: "9\n"
    // written over "10\n" leaves "9\n\n" until ftruncate makes it two bytes long.
    return fd && WriteAt(fd.get(), data, size, 0) && ftruncate(fd.get(), static_cast<off_t>(size)) == 0;
}

// An optional attribute that cannot be read leaves value as the caller set it, so defaults have to
// be in place before the call. A required one fails with ENODEV.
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

// Copies the file src to dst, cut or filled with erased bytes to `size`.
bool CopyErased(const std::string &src, const std::string &dst, uint64_t size)
{
    const vlibc::UniqueFd in(open(src.c_str(), O_RDONLY | O_CLOEXEC));
    const vlibc::UniqueFd out(open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!in || !out) {
        return false;
    }
    std::vector<uint8_t> buf(kChunk);
    for (uint64_t at = 0; at < size; at += kChunk) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, size - at));
        const ssize_t got = ReadAt(in.get(), buf.data(), want, at);
        if (got < 0) {
            return false;
        }
        // ReadAt is short only at the end of the file, so the rest of the chunk lies past it and
        // becomes erased bytes. With a source of 100000 bytes and a size of 131072, the second
        // chunk reads 34464 bytes and fills 31072 with 0xFF.
        std::fill(buf.begin() + got, buf.begin() + static_cast<std::ptrdiff_t>(want), 0xFF);
        if (!WriteAt(out.get(), buf.data(), want, at)) {
            return false;
        }
    }
    return true;
}

bool AddCounter(const std::string &path, uint64_t add)
{
    // Adding nothing leaves the file alone, so a counter file first appears when there is
    // something to count.
    if (add == 0) {
        return true;
    }
    uint64_t old = 0;
    // The result is ignored on purpose: ReadNumber leaves old untouched when it fails, so a
    // missing counter starts from 0.
    ReadNumber(path, old);
    return WriteText(path, std::to_string(old + add) + "\n");
}

// The number and paths of "/dev/mtdN"; false with ENOTTY for any other path.
bool DevicePaths(const std::string &devPath, Device &dev)
{
    constexpr const char *kPrefix = "/dev/mtd";
    const std::size_t prefixLen = std::strlen(kPrefix);
    // One to three decimal digits must follow the prefix and nothing else: "/dev/mtd12" passes,
    // while "/dev/mtd", "/dev/mtd0ro" and "/dev/mtdblock0" get ENOTTY.
    if (devPath.compare(0, prefixLen, kPrefix) != 0 || devPath.size() == prefixLen || devPath.size() > prefixLen + 3 ||
        devPath.find_first_not_of("0123456789", prefixLen) != std::string::npos) {
        errno = ENOTTY;
        return false;
    }
    // Clears whatever the caller's Device held, so that attributes absent from the directory fall
    // back to the defaults of the struct.
    dev = Device{};
    dev.number = std::atoi(devPath.c_str() + prefixLen);
    dev.devPath = devPath;
    dev.sysDir = std::string(kSysClass) + "/mtd" + std::to_string(dev.number);
    return true;
}

// The chip image a partition is a window onto, or empty.
std::string ChipOf(const std::string &sysDir)
{
    std::string chip;
    if (!ReadText(sysDir + "/chip", chip)) {
        return "";
    }
    // Only the first line counts. Without a line end find_first_of gives npos and substr takes the
    // whole text; an empty first line makes the partition a lone one.
    return chip.substr(0, chip.find_first_of("\r\n"));
}

// Stamp and StampHolds both use this text and compare it as a string, so a change of format makes
// every stored stamp fail once.
std::string StampText(const struct stat &st)
{
    char text[96];
    std::snprintf(text, sizeof(text), "%llu %lld %lld %ld\n", static_cast<unsigned long long>(st.st_ino),
                  static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long>(st.st_mtim.tv_nsec));
    return text;
}

// Marks the file as the model leaves it: its modification time one second
// back, so that the next write by anyone sets another, and that state
// recorded in stampPath.
bool Stamp(const std::string &path, const std::string &stampPath)
{
    const vlibc::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    timespec now{};
    struct stat st;
    if (!fd || clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return false;
    }
    // UTIME_OMIT leaves the access time as it is; only the modification time is moved.
    const timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - 1, now.tv_nsec}};
    // fstat comes after futimens so that the stamp records the time as the file system stored it,
    // including any rounding. The content must be complete by now, since a later write would break
    // the stamp.
    return futimens(fd.get(), times) == 0 && fstat(fd.get(), &st) == 0 && WriteText(stampPath, StampText(st));
}

// Whether the file is as the model left it.
bool StampHolds(const std::string &path, const std::string &stampPath)
{
    struct stat st;
    std::string stamp;
    // A missing file or a missing stamp gives false, the same answer as a changed file, so the
    // caller does the full work.
    return stat(path.c_str(), &st) == 0 && ReadText(stampPath, stamp) && stamp == StampText(st);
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

// Leaves value untouched on failure, which callers use to keep a default. Text after the number,
// such as the line end, is ignored.
bool ReadNumber(const std::string &path, uint64_t &value)
{
    std::string text;
    if (!ReadText(path, text)) {
        return false;
    }
    char *end = nullptr;
    // strtoull reports overflow only through errno and does not clear it on success, so an old
    // error would look like a failure here.
    errno = 0;
    // Base 0 lets the prefix choose the base: "131072" and "0x20000" give the same value, and
    // "010" gives 8.
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str()) {
        return false;
    }
    value = v;
    return true;
}

bool DeviceFromPath(const std::string &devPath, Device &dev)
{
    if (!DevicePaths(devPath, dev)) {
        return false;
    }
    // Defaults for the optional attributes, set after DevicePaths has cleared dev and before the
    // reads that may replace them.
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
    // The erase size is a divisor in the lock table and in the range checks, so a zero is refused
    // before any of them can run.
    if (dev.eraseSize == 0) {
        errno = ENODEV;
        return false;
    }
    dev.chip = ChipOf(dev.sysDir);
    return true;
}

// The descriptor is judged by the path it was opened with: one that leads to anything but a
// partition fails with ENOTTY.
bool DeviceFromFd(int fd, Device &dev)
{
    std::string path;
    return PathOfFd(fd, path) && DeviceFromPath(path, dev);
}

// Faults are set per partition: call "erase" looks for fail_erase in this partition's own
// directory.
bool Inject(const Device &dev, const char *call)
{
    return FaultInjected(dev.sysDir, call);
}

// Locks of a shared chip lie beside its image, so all windows onto it see the same ones; a lone
// partition keeps them in its own directory.
std::string Flash::lockFile() const
{
    return lone() ? windows_[self_].sysDir + "/locked" : windows_[self_].chip + ".locked";
}

// The other windows onto the same chip: only where they lie is needed.
bool Flash::FindWindows(const Device &dev)
{
    const vlibc::UniqueDir d{opendir(kSysClass)};
    if (!d) {
        // Without the directory there are no other windows to find, and the call goes on with the
        // calling partition alone.
        return true;
    }
    while (dirent *e = readdir(d.get())) {
        Device other;
        // The caller is already window 0 and must not be added twice. DevicePaths drops names that
        // are not plain partitions, and the chip paths are compared as text, so windows share a
        // chip only when their chip files spell the same path.
        if (std::strncmp(e->d_name, "mtd", 3) != 0 || std::string(e->d_name) == "mtd" + std::to_string(dev.number) ||
            !DevicePaths(std::string("/dev/") + e->d_name, other) || ChipOf(other.sysDir) != dev.chip ||
            !ReadAttribute(other.sysDir, "size", other.size, true) ||
            !ReadAttribute(other.sysDir, "offset", other.offset, false)) {
            continue;
        }
        other.chip = dev.chip;
        // The caller's erase size is used for the whole chip, so the other window's own attribute
        // is not read.
        other.eraseSize = dev.eraseSize;
        windows_.push_back(other);
    }
    return true;
}

bool Flash::LoadLocks()
{
    const uint32_t es = windows_[self_].eraseSize;
    // Rounds up, so that a partial last block has an entry: 300 KiB in blocks of 128 KiB makes 3.
    // chipSize_ has to be set before this runs.
    const uint64_t blocks = (chipSize_ + es - 1) / es;
    lockedBlocks_.assign(blocks, false);
    std::string locks;
    if (!ReadText(lockFile(), locks)) {
        // No lock file means that no block is locked, which is not an error.
        return true;
    }
    std::istringstream in(locks);
    for (std::string line; std::getline(in, line);) {
        unsigned long long start = 0, length = 0;
        if (std::sscanf(line.c_str(), "%llx %llx", &start, &length) == 2) {
            // A range locks each block it touches. With blocks of 0x10000, the line "0x20000
            // 0x20000" sets blocks 2 and 3 and stops at 4, whose start is the end of the range.
            // Blocks past the chip are dropped.
            for (uint64_t b = start / es; b < blocks && b * es < start + length; ++b) {
                lockedBlocks_[b] = true;
            }
        }
    }
    return true;
}

bool Flash::StoreLocks()
{
    std::string locks;
    const uint32_t es = windows_[self_].eraseSize;
    for (std::size_t b = 0; b < lockedBlocks_.size();) {
        if (!lockedBlocks_[b]) {
            ++b;
            continue;
        }
        // Neighbouring locked blocks become one line: blocks 2 and 3 of 0x10000 bytes are written
        // as "0x00020000 0x00020000", start and length in chip offsets, the form LoadLocks reads.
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
    return WriteText(lockFile(), locks);
}

bool Flash::Load(const Device &dev)
{
    // The caller is window 0, and the other windows are appended after it; SimWrite relies on this
    // when it programs for window 0.
    windows_.assign(1, dev);
    self_ = 0;
    pages_.clear();
    failed_ = false;
    chipChanged_ = false;
    made_ = false;
    locksChanged_ = false;
    eraseCount_ = 0;
    struct stat st;
    if (dev.chip.empty()) {
        // A lone partition is its own chip, kept in its shadow: what the
        // flash held after the last call; the file holds what was written
        // since. Without a shadow it was just made: its file is the truth.
        chipPath_ = dev.sysDir + "/shadow";
        // Must be asked before CopyErased creates the shadow, or Fold could not tell a new shadow
        // from an old one.
        made_ = access(chipPath_.c_str(), F_OK) != 0;
        if (made_ && !CopyErased(dev.devPath, chipPath_, dev.size)) {
            return false;
        }
        chip_.reset(open(chipPath_.c_str(), O_RDWR | O_CLOEXEC));
        if (!chip_ || fstat(chip_.get(), &st) != 0) {
            return false;
        }
        fileSize_ = static_cast<uint64_t>(st.st_size);
        chipSize_ = dev.size;
        // The shadow's length and the partition's size are kept apart: where they differ, Store
        // grows or cuts the shadow, and the partition's file is cut anew whole.
        cut_.assign(1, fileSize_ != chipSize_);
    } else {
        chipPath_ = dev.chip;
        chip_.reset(open(chipPath_.c_str(), O_RDWR | O_CLOEXEC));
        if (!chip_ || fstat(chip_.get(), &st) != 0) {
            return false;
        }
        fileSize_ = chipSize_ = static_cast<uint64_t>(st.st_size);
        // When the image was changed around the model, no window file can be taken as matching it,
        // so all of them are marked to be cut.
        chipChanged_ = !StampHolds(chipPath_, chipPath_ + ".stamp");
        FindWindows(dev);
        cut_.assign(windows_.size(), chipChanged_);
    }
    // Locks and counters must be ready before the loop below, because Fold goes through Program,
    // which obeys the locks and counts per window.
    if (!LoadLocks()) {
        return false;
    }
    unerased_.assign(windows_.size(), 0);
    lockedBytes_.assign(windows_.size(), 0);
    restamp_.assign(windows_.size(), false);
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        if (!Fold(w)) {
            return false;
        }
    }
    return true;
}

// Finds the bytes written to a window's file since the last Store by comparing it with its shadow,
// and programs just those into the chip. They follow flash rules, so the chip may end up with
// other values than the file held.
bool Flash::Fold(std::size_t w)
{
    const Device &win = windows_[w];
    // The usual case: an untouched file costs a stat and a short read, and its content is not
    // looked at.
    if (StampHolds(win.devPath, win.sysDir + "/stamp")) {
        return true;
    }
    struct stat st;
    if (made_) {
        // The shadow was just copied from the file: nothing to fold, only
        // a file of another size to cut.
        cut_[w] = stat(win.devPath.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != win.size;
        // Asks Store for a stamp even if no page of this window changes, so that the next call can
        // skip the comparison.
        restamp_[w] = true;
        return true;
    }
    const vlibc::UniqueFd file(open(win.devPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return true;
    }
    // Whatever the file holds now, it is cut anew from the chip.
    cut_[w] = true;
    const vlibc::UniqueFd shadow(open((lone() ? chipPath_ : win.sysDir + "/shadow").c_str(), O_RDONLY | O_CLOEXEC));
    if (!shadow) {
        // A window never cut yet: the chip is the truth.
        return true;
    }
    const uint64_t base = lone() ? 0 : win.offset;
    // A window that starts past the end of the chip gets 0 here instead of a wrapped subtraction,
    // and nothing is compared.
    const uint64_t end = chipSize_ > base ? chipSize_ - base : 0;
    std::vector<uint8_t> now(kChunk), was(kChunk);
    for (uint64_t at = 0; at < end; at += kChunk) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, end - at));
        const ssize_t gotNow = ReadAt(file.get(), now.data(), want, at);
        const ssize_t gotWas = ReadAt(shadow.get(), was.data(), want, at);
        if (gotNow < 0 || gotWas < 0) {
            return false;
        }
        const std::size_t n = static_cast<std::size_t>(std::min(gotNow, gotWas));
        for (std::size_t i = 0; i < n;) {
            if (now[i] == was[i]) {
                ++i;
                continue;
            }
            // Only runs of differing bytes are programmed. With a shadow of FF FF 12 FF and a file
            // of FF A0 12 7F, bytes 1 and 3 go out as two runs. Sending the unchanged 12 as well
            // could raise the counters for a byte nobody wrote.
            std::size_t run = i + 1;
            while (run < n && now[run] != was[run]) {
                ++run;
            }
            if (!Program(w, base + at + i, now.data() + i, run - i)) {
                return false;
            }
            i = run;
        }
        // One of the two files ends here, so there is nothing more to compare.
        if (n < want) {
            break;
        }
    }
    return true;
}

// Gives a pointer into the cached page, reading the page on first use. For chipPos 0x12345 it is
// page 1, offset 0x2345, with 0xDCBB bytes available if the chip reaches that far. chipPos must
// lie below chipSize_, or the subtraction for *pAvail wraps; the callers test this in their loops.
uint8_t *Flash::At(uint64_t chipPos, std::size_t *pAvail, bool whole)
{
    const uint64_t index = chipPos / kPage;
    const uint64_t start = index * kPage;
    auto it = pages_.find(index);
    if (it == pages_.end()) {
        Page page;
        // Filling first makes bytes past the end of the chip's file appear erased, since the read
        // replaces only what the file has.
        page.bytes.assign(kPage, 0xFF);
        if (!whole && start < fileSize_) {
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kPage, fileSize_ - start));
            if (ReadAt(chip_.get(), page.bytes.data(), want, start) < 0) {
                // Remembered until the next Load, so that Store refuses to write after a page
                // could not be read.
                failed_ = true;
                return nullptr;
            }
        }
        it = pages_.emplace(index, std::move(page)).first;
    }
    *pAvail = static_cast<std::size_t>(std::min<uint64_t>(start + kPage, chipSize_) - chipPos);
    return it->second.bytes.data() + (chipPos - start);
}

// Keeps one span per page: changes at 100 to 110 and at 500 to 510 give 100 to 510, and the bytes
// between are written back as they were. Call it after At, because the lookup here would otherwise
// create a page without bytes.
void Flash::Changed(uint64_t chipPos, std::size_t n)
{
    Page &page = pages_[chipPos / kPage];
    const std::size_t from = static_cast<std::size_t>(chipPos % kPage);
    page.dirtyFrom = std::min(page.dirtyFrom, from);
    page.dirtyTo = std::max(page.dirtyTo, from + n);
}

bool Flash::Read(uint64_t chipPos, uint8_t *out, std::size_t n)
{
    while (n > 0) {
        // Bytes past the chip read as erased and do not fail, so a window that reaches beyond its
        // chip can still be cut.
        if (chipPos >= chipSize_) {
            std::memset(out, 0xFF, n);
            return true;
        }
        // A page this call has not read is as the chip's file holds it.
        const uint64_t pageEnd = (chipPos / kPage + 1) * kPage;
        const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>({n, pageEnd - chipPos, chipSize_ - chipPos}));
        const auto it = pages_.find(chipPos / kPage);
        // A cached page must win over the file, because it may hold changes that Store has not
        // written yet.
        if (it != pages_.end()) {
            std::memcpy(out, it->second.bytes.data() + chipPos % kPage, k);
        } else {
            // A grown partition has positions past its file's end; for those nothing is read and
            // the fill below supplies all k bytes.
            const std::size_t inFile =
                chipPos < fileSize_ ? static_cast<std::size_t>(std::min<uint64_t>(k, fileSize_ - chipPos)) : 0;
            const ssize_t got = ReadAt(chip_.get(), out, inFile, chipPos);
            if (got < 0) {
                return false;
            }
            std::memset(out + got, 0xFF, k - static_cast<std::size_t>(got));
        }
        out += k;
        chipPos += k;
        n -= k;
    }
    return true;
}

// Sets bytes as given, without the bit-clearing rule and without looking at locks. Bytes past the
// end of the chip are dropped and the call still succeeds.
bool Flash::Write(uint64_t chipPos, const uint8_t *in, std::size_t n)
{
    while (n > 0 && chipPos < chipSize_) {
        std::size_t avail = 0;
        // A page that will be overwritten from its first byte to its last need not be read first.
        uint8_t *p = At(chipPos, &avail, chipPos % kPage == 0 && n >= kPage);
        if (p == nullptr) {
            return false;
        }
        const std::size_t k = std::min(avail, n);
        std::memcpy(p, in, k);
        Changed(chipPos, k);
        in += k;
        chipPos += k;
        n -= k;
    }
    return true;
}

// Does not look at locks; the caller has to ask AnyLocked first.
bool Flash::Erase(uint64_t chipPos, uint64_t n)
{
    while (n > 0 && chipPos < chipSize_) {
        std::size_t avail = 0;
        uint8_t *p = At(chipPos, &avail, chipPos % kPage == 0 && n >= kPage);
        if (p == nullptr) {
            return false;
        }
        const std::size_t k = static_cast<std::size_t>(std::min<uint64_t>(avail, n));
        std::memset(p, 0xFF, k);
        Changed(chipPos, k);
        chipPos += k;
        n -= k;
    }
    return true;
}

bool Flash::Program(std::size_t w, uint64_t chipPos, const uint8_t *in, std::size_t n)
{
    while (n > 0 && chipPos < chipSize_) {
        std::size_t avail = 0;
        uint8_t *p = At(chipPos, &avail);
        if (p == nullptr) {
            return false;
        }
        const std::size_t k = std::min(avail, n);
        // Asked once for the piece, so that the lookup for each byte is needed only where some
        // block is locked.
        const bool anyLocked = AnyLocked(chipPos, k);
        uint64_t unerased = 0;
        for (std::size_t i = 0; i < k; ++i) {
            if (anyLocked && Locked(chipPos + i)) {
                ++lockedBytes_[w];
                continue;
            }
            // Programming can turn 1 bits into 0 but not back: 0x3C onto 0xF0 gives 0x30, which
            // differs from the wanted byte and is counted as unerased. Onto 0xFF the result always
            // matches.
            const uint8_t result = p[i] & in[i];
            unerased += result != in[i];
            p[i] = result;
        }
        unerased_[w] += unerased;
        Changed(chipPos, k);
        in += k;
        chipPos += k;
        n -= k;
    }
    return true;
}

void Flash::Resize(uint64_t size)
{
    // fileSize_ keeps the old length, and Store compares the two to fill new space or cut the
    // file.
    chipSize_ = size;
    // Drops pages that lie wholly past the new end. For a size of 0x18000, page 1 at 0x10000 stays
    // and page 2 at 0x20000 goes; Store clips the page that straddles the end.
    std::erase_if(pages_, [size](const auto &page) { return page.first * kPage >= size; });
    cut_[self_] = true;
}

bool Flash::Locked(uint64_t chipPos) const
{
    const uint64_t b = chipPos / windows_[self_].eraseSize;
    return b < lockedBlocks_.size() && lockedBlocks_[b];
}

bool Flash::AnyLocked(uint64_t chipStart, uint64_t length) const
{
    const uint32_t es = windows_[self_].eraseSize;
    // Partly touched blocks count: with blocks of 0x10000, two bytes from 0x1FFFF touch blocks 1
    // and 2.
    for (uint64_t b = chipStart / es; b * es < chipStart + length; ++b) {
        if (b < lockedBlocks_.size() && lockedBlocks_[b]) {
            return true;
        }
    }
    return false;
}

// Changes the table in memory only; Store writes it out. The range is in chip offsets and stops at
// the last block of the chip.
void Flash::SetLocked(uint64_t chipStart, uint64_t length, bool locked)
{
    const uint32_t es = windows_[self_].eraseSize;
    for (uint64_t b = chipStart / es; b * es < chipStart + length && b < lockedBlocks_.size(); ++b) {
        lockedBlocks_[b] = locked;
    }
    locksChanged_ = true;
}

// Copies the whole window through Read, which also shows cached pages. File and shadow get the
// same bytes, so a later difference between them comes from a write made around the model.
bool Flash::CutWindow(std::size_t w)
{
    const Device &win = windows_[w];
    const uint64_t base = lone() ? 0 : win.offset;
    const vlibc::UniqueFd file(open(win.devPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // A lone partition's shadow is its chip, written already.
    vlibc::UniqueFd shadow;
    if (!lone()) {
        shadow.reset(open((win.sysDir + "/shadow").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    if (!file || (!lone() && !shadow)) {
        return false;
    }
    std::vector<uint8_t> bytes(kChunk);
    for (uint64_t at = 0; at < win.size; at += kChunk) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, win.size - at));
        if (!Read(base + at, bytes.data(), n) || !WriteAt(file.get(), bytes.data(), n, at) ||
            (shadow && !WriteAt(shadow.get(), bytes.data(), n, at))) {
            return false;
        }
    }
    // Removes the tail of a window that became smaller. Files are cut in place, not replaced, so
    // open descriptors stay on the same inode.
    return ftruncate(file.get(), win.size) == 0 && (!shadow || ftruncate(shadow.get(), win.size) == 0);
}

// The cheap counterpart of CutWindow, for a window whose file matched the chip when loaded: only
// changed spans that overlap it are copied.
bool Flash::CutDirtyPages(std::size_t w)
{
    const Device &win = windows_[w];
    const uint64_t base = lone() ? 0 : win.offset;
    const uint64_t end = base + win.size;
    vlibc::UniqueFd file, shadow;
    for (const auto &[index, page] : pages_) {
        const uint64_t start = index * kPage;
        // The overlap of the changed span and the window. If page 1 changed from 0x7000 to 0x9000
        // and the window starts at 0x18000, chip bytes 0x18000 to 0x19000 go to offset 0 of the
        // window's file.
        const uint64_t lo = std::max(start + page.dirtyFrom, base);
        const uint64_t hi = std::min({start + page.dirtyTo, end, chipSize_});
        if (!page.Dirty() || lo >= hi) {
            continue;
        }
        // Opened at the first overlap, so a window that no change touches keeps its file and its
        // stamp.
        if (!file) {
            file.reset(open(win.devPath.c_str(), O_WRONLY | O_CLOEXEC));
            if (!lone()) {
                shadow.reset(open((win.sysDir + "/shadow").c_str(), O_WRONLY | O_CLOEXEC));
            }
            if (!file || (!lone() && !shadow)) {
                return false;
            }
        }
        const uint8_t *bytes = page.bytes.data() + (lo - start);
        if (!WriteAt(file.get(), bytes, hi - lo, lo - base) ||
            (shadow && !WriteAt(shadow.get(), bytes, hi - lo, lo - base))) {
            return false;
        }
    }
    // Only a window whose file was written, or that had no stamp, needs a
    // new one.
    if (!file) {
        return !restamp_[w] || Stamp(win.devPath, win.sysDir + "/stamp");
    }
    // The file is closed before it is stamped, and a failed close leaves the old stamp, which no
    // longer fits the written file.
    return file.CloseChecked() && Stamp(win.devPath, win.sysDir + "/stamp");
}

bool Flash::Store()
{
    if (failed_) {
        return false;
    }
    bool anyDirty = false;
    if (fileSize_ < chipSize_) {
        // A grown lone partition: the bytes past its old end are erased.
        const std::vector<uint8_t> erased(kPage, 0xFF);
        // Runs before the pages are written, so that changed bytes in the new space land on top of
        // the erased ones.
        for (uint64_t at = fileSize_; at < chipSize_; at += kPage) {
            if (!WriteAt(chip_.get(), erased.data(), static_cast<std::size_t>(std::min(kPage, chipSize_ - at)), at)) {
                return false;
            }
        }
    }
    for (const auto &[index, page] : pages_) {
        const uint64_t start = index * kPage;
        // After a cut the last page may reach past the new end; clipping keeps the write from
        // making the file longer again.
        const uint64_t to = std::min(start + page.dirtyTo, chipSize_);
        if (page.Dirty() && start + page.dirtyFrom < to) {
            anyDirty = true;
            if (!WriteAt(chip_.get(), page.bytes.data() + page.dirtyFrom,
                         static_cast<std::size_t>(to - start - page.dirtyFrom), start + page.dirtyFrom)) {
                return false;
            }
        }
    }
    if (fileSize_ > chipSize_ && ftruncate(chip_.get(), static_cast<off_t>(chipSize_)) != 0) {
        return false;
    }
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        const Device &win = windows_[w];
        // The condition is true on failure. A marked window is copied whole and stamped; the
        // others get only the changed spans and stamp themselves where needed.
        if (cut_[w] ? !CutWindow(w) || !Stamp(win.devPath, win.sysDir + "/stamp") : !CutDirtyPages(w)) {
            return false;
        }
        if (!AddCounter(win.sysDir + "/unerased_bytes", unerased_[w]) ||
            !AddCounter(win.sysDir + "/locked_bytes", lockedBytes_[w])) {
            return false;
        }
    }
    // Without a new stamp the next Load would take the model's own writes for foreign ones and cut
    // every window again. A lone partition's shadow carries no stamp of its own.
    if (!lone() && (anyDirty || chipChanged_) && !Stamp(chipPath_, chipPath_ + ".stamp")) {
        return false;
    }
    if (locksChanged_ && !StoreLocks()) {
        return false;
    }
    return AddCounter(windows_[self_].sysDir + "/erase_count", eraseCount_);
}

} // namespace platform::internal
