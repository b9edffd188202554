// The appliance's flash tools as the simulated appliance provides them, one
// program named by the path it is started as:
//
//   flash_erase DEVICE START COUNT   erases COUNT blocks from byte START
//                                    (COUNT 0: to the end of the device)
//   nandwrite -p DEVICE FILE         writes FILE from the device's start,
//                                    the last page padded with 0xFF
//   nanddump -l LENGTH -f FILE DEVICE
//                                    dumps the whole pages that hold the
//                                    first LENGTH bytes into FILE
//
// Every flash call goes through the platform layer, so the flash model of a
// simulated partition judges what the tools do (erase before write, locked
// blocks, injected faults). Exit status 0, or 1 with a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model_int.h"
#include "platform/mtd.h"
#include "vlibc/owner.h"

namespace {

int Fail(const char *tool, const std::string &what)
{
    std::fprintf(stderr, "%s: %s: %s\n", tool, what.c_str(), std::strerror(errno));
    return 1;
}

int Usage(const char *tool)
{
    std::fprintf(stderr, "%s: bad arguments\n", tool);
    return 1;
}

bool Number(const char *text, unsigned long long *pValue)
{
    if (!text || !*text) {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    *pValue = std::strtoull(text, &end, 0);
    return errno == 0 && *end == '\0';
}

// The device open with its geometry.
struct Device {
    int fd = -1;
    mtd_info_user info{};
    ~Device()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    bool Open(const char *path, int flags)
    {
        fd = open(path, flags | O_CLOEXEC);
        return fd >= 0 && VPLATMtdIoctl(fd, MEMGETINFO, &info) == 0 && info.erasesize != 0;
    }
    uint32_t Page() const { return info.writesize ? info.writesize : 1; }
};

int FlashErase(const char *tool, int argc, char **argv)
{
    unsigned long long start = 0, count = 0;
    if (argc != 4 || !Number(argv[2], &start) || !Number(argv[3], &count)) {
        return Usage(tool);
    }
    Device dev;
    if (!dev.Open(argv[1], O_RDWR)) {
        return Fail(tool, argv[1]);
    }
    const unsigned long long blocks = count ? count : (dev.info.size - start) / dev.info.erasesize;
    for (unsigned long long i = 0; i < blocks; ++i) {
        erase_info_user req{static_cast<uint32_t>(start + i * dev.info.erasesize), dev.info.erasesize};
        if (VPLATMtdIoctl(dev.fd, MEMERASE, &req) != 0) {
            return Fail(tool, "erase block at " + std::to_string(req.start));
        }
    }
    return 0;
}

// The tools go through their files a buffer at a time, one buffer for the
// whole run: on a virtual machine fresh memory costs more than the bytes
// copied through it, and an image read whole costs its size in fresh pages.
constexpr std::size_t kBufferSize = 256 * 1024;

int NandWrite(const char *tool, int argc, char **argv)
{
    if (argc != 4 || std::strcmp(argv[1], "-p") != 0) {
        return Usage(tool);
    }
    const vlibc::UniqueFd in(open(argv[3], O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in || fstat(in.get(), &st) != 0) {
        return Fail(tool, argv[3]);
    }
    Device dev;
    if (!dev.Open(argv[2], O_RDWR)) {
        return Fail(tool, argv[2]);
    }
    const std::size_t page = dev.Page();
    const uint64_t padded = (static_cast<uint64_t>(st.st_size) + page - 1) / page * page;
    if (padded > dev.info.size) {
        errno = ENOSPC;
        return Fail(tool, std::string(argv[3]) + " does not fit " + argv[2]);
    }
    // Whole pages a buffer: only the last one is padded.
    std::vector<char> buf(std::max<std::size_t>(kBufferSize / page, 1) * page);
    for (uint64_t at = 0;; at += buf.size()) {
        const ssize_t got =
            platform::internal::ReadAt(in.get(), reinterpret_cast<uint8_t *>(buf.data()), buf.size(), at);
        if (got < 0) {
            return Fail(tool, argv[3]);
        }
        if (got == 0) {
            return 0;
        }
        const std::size_t n = (static_cast<std::size_t>(got) + page - 1) / page * page;
        std::fill(buf.begin() + got, buf.begin() + static_cast<std::ptrdiff_t>(n), '\xFF');
        for (std::size_t done = 0; done < n;) {
            const ssize_t wrote = VPLATMtdWrite(dev.fd, buf.data() + done, n - done);
            if (wrote <= 0) {
                return Fail(tool, std::string("write ") + argv[2]);
            }
            done += static_cast<std::size_t>(wrote);
        }
        if (static_cast<std::size_t>(got) < buf.size()) {
            return 0;
        }
    }
}

int NandDump(const char *tool, int argc, char **argv)
{
    unsigned long long length = 0;
    const char *out = nullptr;
    const char *device = nullptr;
    bool haveLength = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            haveLength = Number(argv[++i], &length);
            if (!haveLength) {
                return Usage(tool);
            }
        } else if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] != '-' && !device) {
            device = argv[i];
        } else {
            return Usage(tool);
        }
    }
    if (!out || !device) {
        return Usage(tool);
    }
    // Writes made to the device around the flash calls count as the flash
    // takes them.
    Device dev;
    if (VPLATMtdSync(device) != 0 || !dev.Open(device, O_RDONLY)) {
        return Fail(tool, device);
    }
    const unsigned long long page = dev.Page();
    unsigned long long want = haveLength ? (length + page - 1) / page * page : dev.info.size;
    if (want > dev.info.size) {
        want = dev.info.size;
    }
    vlibc::UniqueFd dump(open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!dump) {
        return Fail(tool, out);
    }
    std::vector<char> buf(kBufferSize);
    for (unsigned long long done = 0; done < want;) {
        const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(buf.size(), want - done));
        const ssize_t got = pread(dev.fd, buf.data(), n, static_cast<off_t>(done));
        if (got <= 0) {
            return Fail(tool, std::string("read ") + device);
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = write(dump.get(), buf.data() + put, static_cast<std::size_t>(got - put));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                return Fail(tool, out);
            }
            put += wrote;
        }
        done += static_cast<unsigned long long>(got);
    }
    return dump.CloseChecked() ? 0 : Fail(tool, out);
}

} // namespace

int main(int argc, char *argv[])
{
    const char *slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    const char *tool = slash ? slash + 1 : (argc > 0 ? argv[0] : "");
    if (std::strcmp(tool, "flash_erase") == 0) {
        return FlashErase(tool, argc, argv);
    }
    if (std::strcmp(tool, "nandwrite") == 0) {
        return NandWrite(tool, argc, argv);
    }
    if (std::strcmp(tool, "nanddump") == 0) {
        return NandDump(tool, argc, argv);
    }
    std::fprintf(stderr, "%s: not a flash tool of this appliance\n", tool);
    return 1;
}
