// The sample of one listed file: a few of its bytes at a position coded in
// the list, or fixed numbers for files without content of their own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "updt/checksum.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

// Turns a path and its listed offset into a position, a byte sum and a size. Devices, pipes and
// empty files get fixed numbers and are not opened, a link's position doubles as its sample, and
// other files are read at the position. The offset comes in through plPos, which is overwritten
// with the position used; the three results are written only on success.
constexpr uint32_t kSampleBytes = 4;

struct FixedSample {
    long position;
    unsigned long sample;
};

// The listed offset codes the position: negative means anywhere, otherwise
// it is the file's size plus the position.
int Position(long listed, uint32_t size, long &position)
{
    if (listed < 0) {
        position = static_cast<long>(static_cast<uint32_t>(std::rand()) % size);
        return 0;
    }
    // A file of 1000 bytes listed with 1050 is sampled at 50; listed with 900 it would give -100,
    // which is refused.
    position = listed - static_cast<long>(size);
    return position < 0 ? VEXA_CKSUM_ERR_POSITION : 0;
}

} // namespace

int VEXAChecksumSampleSum(const char *szPath, long *plPos, unsigned long *pulSample, unsigned long *pulSize)
{
    if (szPath == nullptr || plPos == nullptr || pulSample == nullptr || pulSize == nullptr) {
        return VLIBC_ERR_BAD_ARGUMENT;
    }
    struct stat st;
    if (lstat(szPath, &st) < 0) {
        return VEXA_CKSUM_ERR_STAT;
    }
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    // Position -1 means that no fixed sample applies. The fixed cases return before Position() is
    // called, so their listed offset is not examined here.
    FixedSample fixed{-1, 0};
    if (S_ISBLK(st.st_mode)) {
        fixed = {117, 2552};
    } else if (S_ISCHR(st.st_mode)) {
        fixed = {130, 1814};
    } else if (S_ISFIFO(st.st_mode)) {
        fixed = {51, 1824};
    } else if (!S_ISLNK(st.st_mode) && size == 0) {
        fixed = {0, 2767};
    }
    if (fixed.position >= 0) {
        *plPos = fixed.position;
        *pulSample = fixed.sample;
        *pulSize = 0;
        return 0;
    }

    long position = 0;
    if (const int rc = Position(*plPos, size, position); rc != 0) {
        return rc;
    }
    if (S_ISLNK(st.st_mode)) {
        *plPos = position;
        *pulSample = static_cast<unsigned long>(position);
        *pulSize = size;
        return 0;
    }

    // The bytes read have to end inside the file: with size 10, position 8 moves back to 4; with
    // size 5, position 2 moves to 1; with size 3, position 2 moves to 0.
    if (position + 3 >= static_cast<long>(size)) {
        if (position > 3) {
            position -= kSampleBytes;
        } else {
            position = size >= kSampleBytes ? static_cast<long>(size - kSampleBytes) : 0;
        }
    }
    const uint32_t want = size < kSampleBytes ? size : kSampleBytes;
    const vlibc::UniqueFd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return VEXA_CKSUM_ERR_OPEN;
    }
    unsigned char bytes[kSampleBytes];
    if (lseek(fd.get(), position, SEEK_SET) < 0) {
        return VEXA_CKSUM_ERR_SEEK;
    }
    // A short read is an error. A position far past the end is caught here: with size 10, position
    // 90 moves to 86, the seek succeeds and the read returns nothing.
    if (read(fd.get(), bytes, want) != static_cast<ssize_t>(want)) {
        return VEXA_CKSUM_ERR_READ;
    }
    unsigned long sample = 0;
    for (uint32_t i = 0; i < want; ++i) {
        sample += bytes[i];
    }
    *plPos = position;
    *pulSample = sample;
    *pulSize = size;
    return 0;
}
