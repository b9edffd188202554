// The file-system type written on a device, read from its superblocks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "vexa/fs.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

constexpr off_t kFirstBlockOffset = 1024;  // ext superblock, HFS+ volume header
constexpr off_t kBtrfsBlockOffset = 65536; // btrfs superblock
constexpr off_t kZfsBlockOffset = 0x21000; // first uberblock of the first ZFS label
constexpr size_t kBlockRead = 256;

constexpr uint32_t kHfsPlusSig = 0x2B48; // "H+"
constexpr uint32_t kHfsXSig = 0x5848;    // "HX"
// Positions are relative to the block just read, not to the device: 1080 - 1024 puts the ext magic
// at byte 56 of it.
constexpr size_t kExtMagicAt = 1080 - kFirstBlockOffset;
constexpr uint32_t kExtMagic = 0xEF53;
constexpr size_t kExtIncompatAt = 1120 - kFirstBlockOffset;
constexpr uint32_t kExtIncompatExtents = 0x40;
constexpr size_t kBtrfsMagicAt = 65600 - kBtrfsBlockOffset;
constexpr char kBtrfsMagic[] = "_BHRfS_M";
constexpr uint32_t kZfsUberMagic = 0x00BAB10C;

// 1 read whole, 0 read failed with the error recorded.
bool ReadAt(int fd, off_t offset, unsigned char *block)
{
    if (lseek(fd, offset, SEEK_SET) != offset) {
        VLIBC_ERR(VLIBC_ERR_EXEC);
        return false;
    }
    // A short read counts as a failure too, so a device that ends inside the block gives no partly
    // filled buffer to compare.
    if (read(fd, block, kBlockRead) != static_cast<ssize_t>(kBlockRead)) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return false;
    }
    return true;
}

} // namespace

// Builds the number from the highest byte down, so bytes 53 EF give 0xEF53 on a host of either
// byte order. Only the first four bytes count when cbValue is larger, and null or empty input
// gives 0.
uint32_t VEXAFSLeValueGet(const unsigned char *pbValue, int cbValue)
{
    if (!pbValue || cbValue < 1) {
        return 0;
    }
    uint32_t value = 0;
    for (int i = (cbValue > 4 ? 4 : cbValue) - 1; i >= 0; --i) {
        value = (value << 8) | pbValue[i];
    }
    return value;
}

FS_TYPE VEXAFSTypeGetFromDisk(const char *szPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);

    char devPath[64];
    if (VEXAFSVolPathToDevPath(szPath, devPath, sizeof(devPath)) != 0) {
        return FS_TYPE_UNKNOWN;
    }
    const vlibc::UniqueFd fd(open(devPath, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return FS_TYPE_UNKNOWN;
    }

    unsigned char block[kBlockRead];
    if (!ReadAt(fd.get(), kFirstBlockOffset, block)) {
        return FS_TYPE_UNKNOWN;
    }
    // HFS+ stores its signature as the characters "H+", bytes 48 2B, which read little-endian as
    // 0x2B48; that is why the constants look swapped.
    const uint32_t hfsSig = VEXAFSLeValueGet(block, 2);
    if (hfsSig == kHfsPlusSig || hfsSig == kHfsXSig) {
        return FS_TYPE_HFSPLUS;
    }
    if (VEXAFSLeValueGet(block + kExtMagicAt, 2) == kExtMagic) {
        // The ext magic is shared by the whole family, so the extents flag decides: a volume
        // without it reports as ext3, even if it was made as ext2 or ext4.
        return (VEXAFSLeValueGet(block + kExtIncompatAt, 4) & kExtIncompatExtents) ? FS_TYPE_EXT4 : FS_TYPE_EXT3;
    }

    if (!ReadAt(fd.get(), kBtrfsBlockOffset, block)) {
        return FS_TYPE_UNKNOWN;
    }
    // Eight bytes are compared, leaving out the literal's closing NUL, which is not part of the
    // on-disk magic.
    if (std::memcmp(block + kBtrfsMagicAt, kBtrfsMagic, 8) == 0) {
        return FS_TYPE_BTRFS;
    }

    if (!ReadAt(fd.get(), kZfsBlockOffset, block)) {
        return FS_TYPE_UNKNOWN;
    }
    if (VEXAFSLeValueGet(block, 4) == kZfsUberMagic) {
        return FS_TYPE_ZFS;
    }
    VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
    return FS_TYPE_UNKNOWN;
}
