// What the disk functions share: device names and the expansion-unit
// position of a disk.
#pragma once

#include <cstring>

namespace vexa_storage {

// The name of a device path: what follows "/dev/", or the text itself.
inline const char *DiskNameOf(const char *path)
{
    return std::strncmp(path, "/dev/", 5) == 0 ? path + 5 : path;
}

// The last component of a path.
inline const char *LastComponent(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A system device: the md array where RAID is supported, else the given
// partition of the first disk ("/dev/sda1").
int SystemDevicePathGet(char *szPath, int cbPath, const char *szRaidDevice, int iPartition);

// The position of a two-letter expansion-unit disk in its unit's device
// list, from 0; -1 when the unit cannot tell.
int DiskEunitPosition(const char *szDevPath);

} // namespace vexa_storage
