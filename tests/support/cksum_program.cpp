// The appliance's checksum tool as the simulated appliance provides it:
// "cksum -o 3 [FILE]..." prints the Ethernet/zlib CRC-32, the size and the
// name of each file (of standard input without one); the plain "cksum"
// prints the POSIX CRC the same way.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "crc32.h"

namespace {

bool Sum(int fd, bool ethernet, uint32_t &crc, uint64_t &size)
{
    // Starts at zero for both sums. On failure crc is left as it was while size has already been
    // reset, so neither may be used after false.
    uint32_t state = 0;
    size = 0;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        // The state of the pieces before is handed in each time, so a file larger than the buffer
        // is summed as one stream: 100000 bytes may arrive as 65536 and 34464.
        state = ethernet ? vexasim::Crc32Ethernet(buf, static_cast<std::size_t>(n), state)
                         : vexasim::CksumPosixUpdate(state, buf, static_cast<std::size_t>(n));
        size += static_cast<uint64_t>(n);
    }
    // The POSIX CRC takes in the length after the data, which is why the loop counts the bytes.
    crc = ethernet ? state : vexasim::CksumPosixEnd(state, size);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    bool ethernet = false;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "-o") == 0) {
        // The count is tested first, so a bare "-o" is refused without comparing an argument that
        // is not there.
        if (argc < 3 || std::strcmp(argv[2], "3") != 0) {
            std::fprintf(stderr, "cksum: only -o 3 is provided\n");
            return 1;
        }
        ethernet = true;
        first = 3;
    } else if (argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0') {
        std::fprintf(stderr, "cksum: unknown option %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    if (first >= argc) {
        if (!Sum(STDIN_FILENO, ethernet, crc, size)) {
            return 1;
        }
        std::printf("%u %llu\n", crc, static_cast<unsigned long long>(size));
        return 0;
    }
    for (int i = first; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        // The message relies on errno from open or read, so the close comes after it. A file that
        // fails makes the exit status 1 but does not stop the files after it.
        if (fd < 0 || !Sum(fd, ethernet, crc, size)) {
            std::fprintf(stderr, "cksum: %s: %s\n", argv[i], std::strerror(errno));
            status = 1;
        } else {
            std::printf("%u %llu %s\n", crc, static_cast<unsigned long long>(size), argv[i]);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    return status;
}
