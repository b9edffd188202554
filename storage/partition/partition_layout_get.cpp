// The layout version of the system's internal disks.
#include <glob.h>

#include <cstring>
#include <string>

#include "vexa/external.h"
#include "vexa/partition.h"
#include "vexa/raid.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Data partitions of the system's own arrays; arrays of whole disks and of
// other spaces are numbered above.
constexpr int kLastSystemArray = 99;

// The version of the first member disk of md0 that matches a row; 0 for
// none; -1 when md0's members cannot be listed; 1 in *pNoMembers when md0
// has none.
int VersionOfRootMembers(int *piVersion, bool *pNoMembers)
{
    glob_t found{};
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    const int rc = glob("/sys/block/md0/md/dev-*", 0, nullptr, &found);
    *pNoMembers = rc == GLOB_NOMATCH;
    if (rc == GLOB_NOMATCH) {
        return 0;
    }
    if (rc != 0) {
        return -1;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        // "dev-sda1": the disk is the name without its partition digit.
        std::string disk = std::strrchr(found.gl_pathv[i], '-') + 1;
        if (disk.empty()) {
            continue;
        }
        disk.pop_back();
        int version = 0;
        if (VEXAPartitionCheckLayout(disk.c_str(), 1, &version) == 1 && version != 0) {
            *piVersion = version;
            return 1;
        }
    }
    return 0;
}

// The version of the first internal disk that matches a row: with RAID only
// a disk whose data partition belongs to a system array counts.
int VersionOfInternalDisks(int *piVersion)
{
    vlibc::OwnedList disks(VLIBCSzListAlloc(512));
    if (!disks || VEXAExternalDiskPortEnum(DISK_PORT_INTERNAL, disks.ptr()) != 0) {
        return 0;
    }
    const int raid = VLIBCConfSupportRaid();
    for (int i = 0; i < disks.get()->count; ++i) {
        const std::string disk = std::string("/dev/") + VLIBCSzListGet(disks.get(), i);
        int version = 0;
        if (VEXAPartitionCheckLayout(disk.c_str(), raid, &version) != 1) {
            continue;
        }
        int n = -1;
        if (raid && (VEXARaidDiskIsUsedByRaid(disk.c_str(), &n) != 1 || n > kLastSystemArray)) {
            continue;
        }
        *piVersion = version;
        return 1;
    }
    return 0;
}

} // namespace

int VEXAPartitionLayoutGet(int *piVersion)
{
    VLIBC_CHECK_ARG(((void *)0) != piVersion, -1);

    int version = 0;
    bool noMembers = false;
    const int rc = VersionOfRootMembers(&version, &noMembers);
    if (rc < 0) {
        VLIBC_LOG("Failed to glob '%s', errno=%m", "/sys/block/md0/md/dev-*");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    if (rc == 0 && noMembers && VersionOfInternalDisks(&version) == 1) {
        *piVersion = version;
        return 0;
    }
    *piVersion = rc == 1 ? version : PARTITION_LAYOUT_VERSION_DEFAULT;
    return 0;
}
