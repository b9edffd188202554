// The file-system type of a statfs magic number.
#include <cstdint>

#include "vexa/fs.h"

FS_TYPE VEXAFSTypeFromMagic(long lMagic)
{
    // The kernel's magic numbers are 32-bit; a sign-extended value of a
    // 32-bit kernel field compares the same after the cut.
    switch (static_cast<uint32_t>(lMagic)) {
    case 0x4D44:
        return FS_TYPE_VFAT;
    // NFS and tmpfs count as ext3: callers only need a writable POSIX file
    // system there.
    case 0xEF53:
    case 0x6969:
    case 0x01021994:
        return FS_TYPE_EXT3;
    case 0x9123683E:
        return FS_TYPE_BTRFS;
    case 0x2FC12FC1:
        return FS_TYPE_ZFS;
    case 0x5346544E:
    case 0x65735546:
        return FS_TYPE_NTFS;
    case 0xFF534D42:
        return FS_TYPE_CIFS;
    case 0x482B:
        return FS_TYPE_HFSPLUS;
    case 0x9660:
        return FS_TYPE_ISO9660;
    case 0x15013346:
        return FS_TYPE_UDF;
    case 0x24051905:
        return FS_TYPE_UBIFS;
    default:
        return FS_TYPE_UNKNOWN;
    }
}
