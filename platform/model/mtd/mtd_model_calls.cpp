// The flash calls as the model of the simulated appliance answers them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "model_int.h"
#include "mtd_int.h"
#include "platform/mtd.h"
#include "vlibc/owner.h"

namespace platform::internal {
namespace {

// The model is a stand-in the appliance does not have: a benchmark that
// creates this file learns from it how much of a run the model took, in
// nanoseconds, summed over every program that called it.
constexpr const char *kModelTimeFile = "/sys/class/mtd/model_ns";

// Measures one call from construction to destruction. Each entry function makes it its first
// local, so it is destroyed last, after the other locals have closed their files, and every return
// path is counted. The file is opened without O_CREAT: where it does not exist, nothing is
// recorded.
class ModelTime {
public:
    ModelTime() : start_(Now()) {}
    ~ModelTime()
    {
        // The destructor runs after the call has set errno for its caller, and the file calls
        // below may change it.
        const int saved = errno;
        const long long end = Now();
        bool recorded = false;
        {
            const vlibc::UniqueFd fd(open(kModelTimeFile, O_RDWR | O_CLOEXEC));
            char text[32] = {};
            // One byte is held back so that the text stays terminated. An empty file reads as 0.
            if (fd && pread(fd.get(), text, sizeof(text) - 1, 0) >= 0) {
                // With 5000 in the file, 300 for this call and 40 carried over from the last one,
                // the new sum is 5340.
                const long long sum = std::atoll(text) + (end - start_) + unrecorded_;
                const int n = std::snprintf(text, sizeof(text), "%lld\n", sum);
                recorded = pwrite(fd.get(), text, static_cast<size_t>(n), 0) == n && ftruncate(fd.get(), n) == 0;
            }
        }
        // The write of the sum is the model's time too: it goes into the
        // next call's sum, so that a program making many calls is not
        // charged for the model's bookkeeping.
        unrecorded_ = recorded ? Now() - end : 0;
        errno = saved;
    }
    ModelTime(const ModelTime &) = delete;
    ModelTime &operator=(const ModelTime &) = delete;

private:
    static long long Now()
    {
        timespec now{};
        // The monotonic clock does not jump when the system time is set, so a difference cannot be
        // spoiled by that.
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    long long start_;
    static inline long long unrecorded_ = 0;
};

// A range of the partition in whole erase blocks.
bool BlockRange(const Device &dev, uint64_t start, uint64_t length)
{
    // start is relative to the partition. With blocks of 0x10000 and a size of 0x40000, start
    // 0x30000 with length 0x10000 passes, and length 0x20000 fails. The parameters are 64 bits
    // wide, so the sum of two 32-bit request fields cannot wrap.
    if (length == 0 || start % dev.eraseSize != 0 || length % dev.eraseSize != 0 || start + length > dev.size) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// Loads before checking and stores even when the erase is refused, so that outside writes found by
// Load reach the chip either way. One locked block in the range refuses the whole erase with
// EROFS.
int Erase(const Device &dev, const erase_info_user &req)
{
    Flash flash;
    if (!flash.Load(dev)) {
        return -1;
    }
    int rc = 0;
    if (Inject(dev, "erase") || !BlockRange(dev, req.start, req.length)) {
        rc = -1;
    } else if (flash.AnyLocked(flash.Base() + req.start, req.length)) {
        errno = EROFS;
        rc = -1;
    } else if (!flash.Erase(flash.Base() + req.start, req.length)) {
        return -1;
    } else {
        // Counts one for each successful request, however many blocks it covers.
        flash.CountErase();
    }
    // Store makes file calls that may change errno, while the caller must see why the erase was
    // refused.
    const int saved = errno;
    if (!flash.Store()) {
        return -1;
    }
    errno = saved;
    return rc;
}

int Lock(const Device &dev, const erase_info_user &req, bool lock)
{
    // Fault and range are checked before Load, so a refused call leaves all files alone.
    if (Inject(dev, lock ? "lock" : "unlock") || !BlockRange(dev, req.start, req.length)) {
        return -1;
    }
    Flash flash;
    if (!flash.Load(dev)) {
        return -1;
    }
    // Base turns the partition's offset into a chip offset, so the lock also holds for other
    // windows onto the same block.
    flash.SetLocked(flash.Base() + req.start, req.length, lock);
    return flash.Store() ? 0 : -1;
}

int SetPartition(const Device &dev, const VPLAT_MTD_PARTITION &req)
{
    if (Inject(dev, "setpart")) {
        return -1;
    }
    // An offset of 0 is valid, a size of 0 is not, and both must be whole erase blocks.
    if (req.ulSize == 0 || req.ulOffset % dev.eraseSize != 0 || req.ulSize % dev.eraseSize != 0) {
        errno = EINVAL;
        return -1;
    }
    Flash flash;
    if (!flash.Load(dev)) {
        return -1;
    }
    if (dev.chip.empty()) {
        // A lone partition keeps its content from its first byte on; the
        // offset is only recorded.
        flash.Resize(req.ulSize);
    } else if (static_cast<uint64_t>(req.ulOffset) + req.ulSize > flash.Size()) {
        errno = EINVAL;
        return -1;
    }
    // Changed only after Load, which folds outside writes by the old place of the window. Store
    // then cuts the window from its new place.
    flash.Self().offset = req.ulOffset;
    flash.Self().size = req.ulSize;
    flash.Moved();
    // Later calls load their geometry from these attributes, so the new window must be recorded
    // here as well as in memory.
    if (!WriteText(dev.sysDir + "/offset", std::to_string(req.ulOffset) + "\n") ||
        !WriteText(dev.sysDir + "/size", std::to_string(req.ulSize) + "\n")) {
        return -1;
    }
    return flash.Store() ? 0 : -1;
}

void PutU32(uint8_t *at, uint32_t value)
{
    // memcpy works at any alignment and stores the value in the host's byte order.
    std::memcpy(at, &value, sizeof(value));
}

int SetFisEntry(const Device &dev, const VPLAT_MTD_FIS_ENTRY &req)
{
    if (Inject(dev, "fisentry")) {
        return -1;
    }
    Flash flash;
    if (!flash.Load(dev)) {
        return -1;
    }
    // The extra byte guarantees a terminator even when the name fills its whole field.
    char name[sizeof(req.szName) + 1] = {};
    std::memcpy(name, req.szName, sizeof(req.szName));
    for (uint64_t at = 0; at + VPLAT_MTD_FIS_ENTRY_SIZE <= dev.size; at += VPLAT_MTD_FIS_ENTRY_SIZE) {
        uint8_t entry[VPLAT_MTD_FIS_ENTRY_SIZE];
        if (!flash.Read(flash.Base() + at, entry, sizeof(entry))) {
            return -1;
        }
        // A first byte of 0xFF is erased flash and marks the end of the table; entries behind it
        // are not searched.
        if (entry[0] == 0xFF) {
            break;
        }
        if (std::strncmp(reinterpret_cast<const char *>(entry), name, sizeof(req.szName)) == 0) {
            // Only the words at 16, 24 and 32 change; the rest of the entry goes back as it was
            // read.
            PutU32(entry + 16, req.ulFlashBase);
            PutU32(entry + 24, req.ulSize);
            PutU32(entry + 32, req.ulDataLength);
            // Write, not Program: the new values may need bits set from 0 to 1, which programming
            // cannot do without an erase.
            return flash.Write(flash.Base() + at, entry, sizeof(entry)) && flash.Store() ? 0 : -1;
        }
    }
    errno = ENOENT;
    return -1;
}

bool ReadMsysTable(const Device &dev, uint32_t table[2 * VPLAT_MTD_MSYS_PARTS])
{
    // The size is spelled out because an array parameter is a pointer, and sizeof(table) would
    // give the pointer's size. Zeroing first means a missing or short file leaves zeros for the
    // rest.
    std::memset(table, 0, sizeof(uint32_t) * 2 * VPLAT_MTD_MSYS_PARTS);
    std::string text;
    if (!ReadText(dev.sysDir + "/msys_table", text)) {
        return true;
    }
    std::istringstream in(text);
    for (int i = 0; i < 2 * VPLAT_MTD_MSYS_PARTS && in >> table[i]; ++i) {
    }
    return true;
}

bool WriteMsysTable(const Device &dev, const uint32_t table[2 * VPLAT_MTD_MSYS_PARTS])
{
    std::string text;
    for (int i = 0; i < VPLAT_MTD_MSYS_PARTS; ++i) {
        text += std::to_string(table[2 * i]) + " " + std::to_string(table[2 * i + 1]) + "\n";
    }
    return WriteText(dev.sysDir + "/msys_table", text);
}

// Every format and partition call the driver receives, in order, for tests
// that check a re-partitioning's sequence.
void RecordMsysCall(const Device &dev, const std::string &line)
{
    std::string calls;
    ReadText(dev.sysDir + "/msys_calls", calls);
    WriteText(dev.sysDir + "/msys_calls", calls + line + "\n");
}

int MsysFormat(const Device &dev, uint32_t blocks)
{
    // Recorded before the fault check and the range check, so that failed calls appear in the
    // sequence too.
    RecordMsysCall(dev, "format " + std::to_string(blocks));
    if (Inject(dev, "msys_format")) {
        return -1;
    }
    // Multiplied in 64 bits: 0x10000 blocks of 0x20000 bytes would wrap to 0 in 32 bits and pass
    // the test.
    if (blocks == 0 || static_cast<uint64_t>(blocks) * dev.eraseSize > dev.size) {
        errno = EINVAL;
        return -1;
    }
    const uint32_t empty[2 * VPLAT_MTD_MSYS_PARTS] = {};
    // Formatting empties the partition table. The block count saved here is the limit
    // MsysPartition checks against.
    return WriteText(dev.sysDir + "/msys_blocks", std::to_string(blocks) + "\n") && WriteMsysTable(dev, empty) ? 0 : -1;
}

int MsysPartition(const Device &dev, const uint32_t counts[VPLAT_MTD_MSYS_PARTS])
{
    std::string line = "partition";
    for (int i = 0; i < VPLAT_MTD_MSYS_PARTS; ++i) {
        line += " " + std::to_string(counts[i]);
    }
    RecordMsysCall(dev, line);
    if (Inject(dev, "msys_partition")) {
        return -1;
    }
    // Stays 0 when nothing was formatted yet, and the check below then fails with EINVAL: a format
    // has to come first.
    uint64_t formatted = 0;
    ReadNumber(dev.sysDir + "/msys_blocks", formatted);
    uint64_t sum = 0;
    for (int i = 0; i < VPLAT_MTD_MSYS_PARTS; ++i) {
        sum += counts[i];
    }
    if (formatted == 0 || sum > formatted) {
        errno = EINVAL;
        return -1;
    }
    uint32_t table[2 * VPLAT_MTD_MSYS_PARTS];
    for (int i = 0; i < VPLAT_MTD_MSYS_PARTS; ++i) {
        // Counts are in erase blocks, the table is in bytes: 3 blocks of 0x20000 give 0x60000,
        // stored in both words of the pair.
        table[2 * i] = counts[i] * dev.eraseSize;
        table[2 * i + 1] = table[2 * i];
    }
    return WriteMsysTable(dev, table) ? 0 : -1;
}

} // namespace

int SimIoctl(const Device &dev, unsigned long request, void *arg)
{
    // Tested once for all requests, since each one below reads or writes through arg as the type
    // its request implies.
    if (arg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    switch (request) {
    case MEMGETINFO: {
        if (Inject(dev, "getinfo")) {
            return -1;
        }
        // Zeroed first so that fields not set here are returned as 0. The answer comes from the
        // attributes alone, without loading the flash.
        mtd_info_user info{};
        info.type = static_cast<uint8_t>(dev.type);
        info.flags = dev.flags;
        info.size = dev.size;
        info.erasesize = dev.eraseSize;
        info.writesize = dev.writeSize;
        info.oobsize = dev.oobSize;
        std::memcpy(arg, &info, sizeof(info));
        return 0;
    }
    case MEMERASE:
        return Erase(dev, *static_cast<const erase_info_user *>(arg));
    case MEMLOCK:
    case MEMUNLOCK:
        return Lock(dev, *static_cast<const erase_info_user *>(arg), request == MEMLOCK);
    case VPLAT_MTD_SET_PARTITION:
        return SetPartition(dev, *static_cast<const VPLAT_MTD_PARTITION *>(arg));
    case VPLAT_MTD_SET_FIS_ENTRY:
        return SetFisEntry(dev, *static_cast<const VPLAT_MTD_FIS_ENTRY *>(arg));
    case VPLAT_MTD_MSYS_TABLE_GET:
        if (Inject(dev, "msys_table")) {
            return -1;
        }
        return ReadMsysTable(dev, static_cast<uint32_t *>(arg)) ? 0 : -1;
    case VPLAT_MTD_MSYS_FORMAT:
        return MsysFormat(dev, *static_cast<const uint32_t *>(arg));
    case VPLAT_MTD_MSYS_PARTITION:
        return MsysPartition(dev, static_cast<const uint32_t *>(arg));
    default:
        errno = ENOTTY;
        return -1;
    }
}

ssize_t SimWrite(int fd, const Device &dev, const void *buf, size_t count)
{
    if (Inject(dev, "write")) {
        return -1;
    }
    // The write goes to the descriptor's current position, as with a plain write, but the model
    // writes through descriptors of its own, so the position is moved by hand at the end.
    const off_t pos = lseek(fd, 0, SEEK_CUR);
    if (pos < 0) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    if (static_cast<uint64_t>(pos) >= dev.size) {
        errno = ENOSPC;
        return -1;
    }
    // A write across the end is shortened: at position 0x1FFF0 of 0x20000 bytes, a count of 0x20
    // writes and returns 0x10. Starting at the end gives ENOSPC above.
    count = std::min<uint64_t>(count, dev.size - static_cast<uint64_t>(pos));
    Flash flash;
    if (!flash.Load(dev)) {
        return -1;
    }
    const uint64_t start = flash.Base() + static_cast<uint64_t>(pos);
    if (flash.AnyLocked(start, count)) {
        const int saved = EROFS;
        // Nothing of the request is written, but outside writes folded by Load are kept. errno is
        // set afterwards because Store may change it.
        flash.Store();
        errno = saved;
        return -1;
    }
    // Window 0 is the calling partition. The position moves only after the data is stored, so a
    // failed write leaves it where it was.
    if (!flash.Program(0, start, static_cast<const uint8_t *>(buf), count) || !flash.Store() ||
        lseek(fd, pos + static_cast<off_t>(count), SEEK_SET) < 0) {
        return -1;
    }
    return static_cast<ssize_t>(count);
}

int MtdModelIoctl(int fd, unsigned long request, void *arg)
{
    const ModelTime time;
    Device dev;
    if (!DeviceFromFd(fd, dev)) {
        return -1;
    }
    return SimIoctl(dev, request, arg);
}

ssize_t MtdModelWrite(int fd, const void *buf, size_t count)
{
    const ModelTime time;
    Device dev;
    if (!DeviceFromFd(fd, dev)) {
        return -1;
    }
    return SimWrite(fd, dev, buf, count);
}

int MtdModelSync(const char *devPath)
{
    const ModelTime time;
    Device dev;
    Flash flash;
    // Load and Store with nothing between them: Load folds in what was written around the model,
    // and Store brings chip and windows into line.
    if (!DeviceFromPath(devPath, dev) || !flash.Load(dev)) {
        return -1;
    }
    return flash.Store() ? 0 : -1;
}

// This kernel has no call for the driver's buffer: it is "not provided",
// unless the simulated kernel says how it answers.
int MtdModelBufferCall(int op)
{
    constexpr const char *kSimDir = "/sys/class/mtd/buffer";
    // The operation is noted before the answer is chosen, so failing calls are recorded as well.
    AppendLine(std::string(kSimDir) + "/calls", std::to_string(op));
    uint64_t err = 0;
    const std::string answer = std::string(kSimDir) + (op == 1 ? "/reserve_errno" : "/release_errno");
    // No readable answer file gives ENOSYS. A number in it is the errno to fail with, and 0 means
    // success.
    if (!ReadNumber(answer, err)) {
        errno = ENOSYS;
        return -1;
    }
    if (err == 0) {
        return 0;
    }
    errno = static_cast<int>(err);
    return -1;
}

} // namespace platform::internal
