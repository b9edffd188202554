// Writing an image onto a flash partition, and comparing it with what the
// partition holds, chunk by chunk with the progress record.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "mtd/mtd_int.h"
#include "platform/mtd.h"
#include "redboot_int.h"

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
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

enum class Mode { Copy, Verify };

int Transfer(const char *func, Mode mode, const char *szImage, const char *szDevice, uint64_t ullLength,
             uint32_t cbChunk)
{
    if (szImage == nullptr || szDevice == nullptr || cbChunk == 0 || ullLength == 0) {
        return -1;
    }
    updt_mtd::MtdFd image(open(szImage, O_RDONLY | O_CLOEXEC));
    if (image.get() < 0) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func, szImage, errno,
               std::strerror(errno));
        return -1;
    }
    updt_mtd::MtdFd device(open(szDevice, (mode == Mode::Copy ? O_WRONLY : O_RDONLY) | O_CLOEXEC));
    if (device.get() < 0) {
        syslog(LOG_ERR, "%s:%d(%s) open [%s] error: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func, szDevice, errno,
               std::strerror(errno));
        return -1;
    }
    const size_t cbBuffers = mode == Mode::Copy ? cbChunk : 2 * static_cast<size_t>(cbChunk);
    std::unique_ptr<uint8_t[]> buffers(new (std::nothrow) uint8_t[cbBuffers]);
    if (!buffers) {
        syslog(LOG_ERR, "%s:%d(%s) malloc [%zd] fail: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func,
               static_cast<ssize_t>(cbBuffers), ENOMEM, std::strerror(ENOMEM));
        return -1;
    }
    uint8_t *const data = buffers.get();
    uint8_t *const flash = data + cbChunk;

    uint64_t handled = 0;
    while (handled < ullLength) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(cbChunk, ullLength - handled));
        const ssize_t got = ReadFull(image.get(), data, want);
        if (got < 0) {
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func, szImage,
                   errno, std::strerror(errno));
            return -1;
        }
        if (got == 0) {
            // An image shorter than what is to be written leaves the
            // partition incomplete: a failure, not a finished copy.
            syslog(LOG_ERR, "%s:%d(%s) read file [%s] only %lld bytes, %lld bytes needed: (%d) %s.",
                   VLIBC_SRC_FILE, __LINE__, func, szImage, static_cast<long long>(handled),
                   static_cast<long long>(ullLength), 0, std::strerror(0));
            return -1;
        }
        const size_t n = static_cast<size_t>(got);
        if (mode == Mode::Copy) {
            const ssize_t written = VPLATMtdWrite(device.get(), data, n);
            if (written != got) {
                syslog(LOG_ERR, "%s:%d(%s) write file [%s] error: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func,
                       szDevice, errno, std::strerror(errno));
                return -1;
            }
        } else {
            if (ReadFull(device.get(), flash, n) != got) {
                syslog(LOG_ERR, "%s:%d(%s) read file [%s] error: (%d) %s.", VLIBC_SRC_FILE, __LINE__, func,
                       szDevice, errno, std::strerror(errno));
                return -1;
            }
            if (std::memcmp(data, flash, n) != 0) {
                size_t at = 0;
                while (data[at] == flash[at]) {
                    ++at;
                }
                syslog(LOG_ERR, "%s:%d(%s) compare file [%s] vs [%s] error at offset 0x%lld", VLIBC_SRC_FILE,
                       __LINE__, func, szImage, szDevice, static_cast<long long>(handled + at));
                return -1;
            }
        }
        handled += n;
        gUpdtFlashBytesDone += n;
        updt_redboot::FlashProgress();
    }
    return 0;
}

} // namespace

int UPDTCopyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk)
{
    return Transfer(__func__, Mode::Copy, szImage, szDevice, ullLength, cbChunk);
}

int UPDTVerifyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk)
{
    return Transfer(__func__, Mode::Verify, szImage, szDevice, ullLength, cbChunk);
}
