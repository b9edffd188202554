// The field readers and writers of the per-disk block: each moves exactly
// its field over an open descriptor, at the descriptor's position.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vexa/sblock.h"
#include "vlibc/log.h"

namespace {

// Loops over short transfers; the count moved, which is below cb only when
// the device ended or failed.
template <typename Io, typename Buf> ssize_t MoveAll(Io io, int fd, Buf buf, size_t cb)
{
    size_t done = 0;
    while (done < cb) {
        const ssize_t n = io(fd, buf + done, cb - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return done > 0 ? static_cast<ssize_t>(done) : n;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int VEXASpaceBlockStrRead(int fd, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    const ssize_t ret = MoveAll(read, fd, szBuf, static_cast<size_t>(cbBuf));
    if (ret != cbBuf) {
        VLIBC_LOG("Failed to vexa-block string: ret = %d(total should be %d), errno=%m", static_cast<int>(ret), cbBuf);
        VLIBC_ERR(VLIBC_ERR_READ);
        szBuf[0] = '\0';
        return -1;
    }
    // A field filled to its last byte still ends as a text.
    szBuf[cbBuf - 1] = '\0';
    return 0;
}

int VEXASpaceBlockIntRead(int fd, int iVersion, int *pValue)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    VLIBC_CHECK_ARG(((void *)0) != pValue, -1);
    *pValue = 0;
    unsigned char b[4];
    const ssize_t ret = MoveAll(read, fd, b, sizeof(b));
    if (ret != static_cast<ssize_t>(sizeof(b))) {
        VLIBC_LOG("Failed to vexa-block int: ret = %d(total should be %d), errno=%m", static_cast<int>(ret),
                  static_cast<int>(sizeof(b)));
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    const uint32_t be =
        static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
    const uint32_t le =
        static_cast<uint32_t>(b[3]) << 24 | static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[0];
    // The first blocks were written in the host's little-endian order; their
    // small values have a non-zero first byte, which a big-endian small
    // value never has.
    const bool oldOrder = iVersion <= 1 && b[0] != 0;
    *pValue = static_cast<int>(oldOrder ? le : be);
    return 0;
}

int VEXASpaceBlockStrWrite(int fd, const char *szText, int cbField)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    VLIBC_CHECK_ARG(((void *)0) != szText, -1);
    VLIBC_CHECK_ARG(0 < cbField, -1);
    // The reader keeps the last byte for the terminating NUL, so a text that
    // fills the field would come back cut.
    const size_t len = strnlen(szText, static_cast<size_t>(cbField));
    if (len >= static_cast<size_t>(cbField)) {
        VLIBC_LOG("Failed to write string: ret = %d(total should be %d), errno=%m", 0, cbField);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::vector<char> field(static_cast<size_t>(cbField), '\0');
    std::memcpy(field.data(), szText, len);
    const ssize_t ret = MoveAll(write, fd, static_cast<const char *>(field.data()), field.size());
    if (ret != cbField) {
        VLIBC_LOG("Failed to write string: ret = %d(total should be %d), errno=%m", static_cast<int>(ret), cbField);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

int VEXASpaceBlockIntWrite(int fd, int iValue)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    const auto v = static_cast<uint32_t>(iValue);
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    const ssize_t ret = MoveAll(write, fd, b, sizeof(b));
    if (ret != static_cast<ssize_t>(sizeof(b))) {
        VLIBC_LOG("Failed to write int: ret = %d(total should be %d), errno=%m", static_cast<int>(ret),
                  static_cast<int>(sizeof(b)));
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}
