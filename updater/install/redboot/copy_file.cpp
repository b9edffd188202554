// Writing an image onto a flash partition, and comparing it with what the
// partition holds, chunk by chunk with the progress record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/mtd.h"
#include "redboot_int.h"
#include "vlibc/owner.h"

using namespace updater::internal;

namespace {

// Reads up to cb bytes, retrying interrupted and partial reads: the count,
// short only at the end of the file; -1.
ssize_t ReadFull(int fd, uint8_t *buf, size_t cb)
{
    size_t done = 0;
    while (done < cb) {
        const ssize_t n = read(fd, buf + done, cb - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        // End of file is no error here: the bytes gathered so far are returned, and 0 only when
        // nothing was left to read.
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

enum class Mode { Copy, Verify };

// Walks image and partition in step from their starts, one chunk at a time, and gives 0 only when
// all ullLength bytes were handled. A length of 0 is refused, which is why WriteOnce returns
// before the copy for an empty image. The name in func makes the log lines carry the public
// function's name.
int Transfer(const char *func, Mode mode, const char *szImage, const char *szDevice, uint64_t ullLength,
             uint32_t cbChunk)
{
    if (szImage == nullptr || szDevice == nullptr || cbChunk == 0 || ullLength == 0) {
        return -1;
    }
    const vlibc::UniqueFd image(open(szImage, O_RDONLY | O_CLOEXEC));
    if (!image) {
        VLIBC_LOG_AT(func, "open [%s] error: (%d) %s.", szImage, errno, std::strerror(errno));
        return -1;
    }
    const vlibc::UniqueFd device(open(szDevice, (mode == Mode::Copy ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
    if (!device) {
        VLIBC_LOG_AT(func, "open [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
        return -1;
    }
    // Verify holds two chunks side by side, the image's and the partition's: 16384 bytes for a
    // chunk of 8192. Copy needs just the first, and never touches the second pointer.
    const size_t cbBuffers = mode == Mode::Copy ? cbChunk : 2 * static_cast<size_t>(cbChunk);
    std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[cbBuffers]);
    if (!buffers) {
        VLIBC_LOG_AT(func, "malloc [%zd] fail: (%d) %s.", static_cast<ssize_t>(cbBuffers), ENOMEM,
                     std::strerror(ENOMEM));
        return -1;
    }
    uint8_t *const data = buffers.get();
    uint8_t *const flash = data + cbChunk;

    uint64_t handled = 0;
    int shown = -1;
    while (handled < ullLength) {
        // The last chunk is cut to what remains: 40000 bytes in chunks of 16384 go as 16384, 16384
        // and 7232.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(cbChunk, ullLength - handled));
        const ssize_t got = ReadFull(image.get(), data, want);
        if (got < 0) {
            VLIBC_LOG_AT(func, "read file [%s] error: (%d) %s.", szImage, errno, std::strerror(errno));
            return -1;
        }
        if (got == 0) {
            // An image shorter than what is to be written leaves the
            // partition incomplete: a failure, not a finished copy.
            VLIBC_LOG_AT(func, "read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.", szImage,
                         static_cast<long long>(handled), static_cast<long long>(ullLength), 0, std::strerror(0));
            return -1;
        }
        const size_t n = static_cast<size_t>(got);
        if (mode == Mode::Copy) {
            // A partial write counts as a failure and is not resumed; WriteOnce erases the
            // partition again before the next attempt.
            const ssize_t written = VPLATMtdWrite(device.get(), data, n);
            if (written != got) {
                VLIBC_LOG_AT(func, "write file [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
                return -1;
            }
        } else {
            if (ReadFull(device.get(), flash, n) != got) {
                VLIBC_LOG_AT(func, "read file [%s] error: (%d) %s.", szDevice, errno, std::strerror(errno));
                return -1;
            }
            if (std::memcmp(data, flash, n) != 0) {
                size_t at = 0;
                // Needs no bound, since memcmp has just found a difference within these n bytes.
                while (data[at] == flash[at]) {
                    ++at;
                }
                VLIBC_LOG_AT(func, "compare file [%s] vs [%s] error at offset 0x%lld", szImage, szDevice,
                             static_cast<long long>(handled + at));
                return -1;
            }
        }
        handled += n;
        // Both modes count here, so a row of 100000 bytes adds 200000 when written and verified,
        // matching the doubled length in BytesBefore. UPDTDoPatch sets the count back before each
        // attempt.
        gFlashBytesDone += n;
        shown = FlashProgress(shown);
    }
    return 0;
}

} // namespace

// Erases nothing itself: the caller unlocks and erases the partition first.
int UPDTCopyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk)
{
    return Transfer(__func__, Mode::Copy, szImage, szDevice, ullLength, cbChunk);
}

// Opens the partition afresh, read-only, and stops at the first differing chunk.
int UPDTVerifyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk)
{
    return Transfer(__func__, Mode::Verify, szImage, szDevice, ullLength, cbChunk);
}
