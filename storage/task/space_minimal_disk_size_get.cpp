// The smallest disk that a space accepts as a new member.
#include <cstring>

#include "space/space_int.h"
#include "task_int.h"
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vexa/prepare.h"
#include "vexa/sblock.h"

namespace {

// Arrays numbered above keep no system partitions on their disks.
constexpr int kLastPartitionedArray = 99;

// Works out how large a disk must be to join a space, by the kind of space.
// VEXASpaceMinimalDiskSizeGet sets the result to 0, then uses the first array for an SSD cache,
// the end of the highest-numbered partition on a chosen disk for a multi-array space, and the
// smallest array for the other array kinds. IsMember helps choose that disk: it strips the
// partition number from each member path before comparing. A result of 0 with return value 0 means
// no minimum was derived.
bool IsMember(const SPACE_INFO *pSpace, bool degradedOnly, const char *szDisk)
{
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        const RAID_INFO *r = node->pInfo;
        if (!r || (degradedOnly && r->status != RAID_STATUS_DEGRADED)) {
            continue;
        }
        for (const RAID_DISK *m = r->pDisks; m; m = m->pNext) {
            char disk[64];
            if (VEXADiskPartitionNumRemove(m->path, disk, sizeof(disk)) == 0 && std::strcmp(disk, szDisk) == 0) {
                return true;
            }
        }
    }
    return false;
}

// A multi-array space: a new disk must reach as far as the last data
// partition of a disk of the space. For a degraded space that is a disk the
// repair replaces: a faulty member's, else one an array misses.
int MultiArrayMinimal(const SPACE_INFO *pSpace, uint64_t *pullSize)
{
    // In a degraded space only the degraded arrays count, both for the highest partition number
    // and for the disk.
    const bool degraded = pSpace->statusFlags & SPACE_STATUS_DEGRADED;
    int maxPart = 0;
    char disk[64] = "";
    char faulty[64] = "";
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        const RAID_INFO *r = node->pInfo;
        if (!r || (degraded && r->status != RAID_STATUS_DEGRADED)) {
            continue;
        }
        for (const RAID_DISK *m = r->pDisks; m; m = m->pNext) {
            DISK_TOPOLOGY topology{};
            char name[64];
            // One unreadable path fails the whole call, since skipping the member could leave the
            // highest partition number too low.
            if (VEXADiskPathParse(m->path, &topology) != 0 ||
                VEXADiskPartitionNumRemove(m->path, name, sizeof(name)) != 0) {
                VLIBC_LOG("Bad disk path [%s]", m->path);
                return -1;
            }
            // The comparison is strict, so the first disk with the highest number is kept: for
            // partitions 3, 5 and 5 it is the disk of the first 5. A degraded space takes only the
            // number here and picks its disk after the loop.
            if (topology.partitionNumber > maxPart) {
                maxPart = topology.partitionNumber;
                if (!degraded) {
                    vlibc::FormatInto(disk, sizeof(disk), "%s", name);
                }
            }
            if ((m->status & RAID_DISK_FAULTY) && faulty[0] == '\0') {
                vlibc::FormatInto(faulty, sizeof(faulty), "%s", name);
            }
        }
    }
    if (degraded) {
        if (faulty[0] != '\0') {
            vlibc::FormatInto(disk, sizeof(disk), "%s", faulty);
        } else {
            vlibc::OwnedList disks(VLIBCSzListAlloc(512));
            if (disks && VEXASpaceDiskEnum(pSpace, disks.ptr()) > 0) {
                for (int i = 0; i < disks->count && disk[0] == '\0'; ++i) {
                    // The first disk of the space that belongs to no degraded array is one those
                    // arrays miss. If the list cannot be allocated or filled, the name stays empty
                    // and the test below fails the call.
                    if (!IsMember(pSpace, true, VLIBCSzListGet(disks.get(), i))) {
                        vlibc::FormatInto(disk, sizeof(disk), "%s", VLIBCSzListGet(disks.get(), i));
                    }
                }
            }
        }
    }
    if (maxPart <= 0 || disk[0] == '\0') {
        VLIBC_LOG("Failed to get max partition num of space [%s], maxPartNo=%d", pSpace->path, maxPart);
        return -1;
    }
    uint64_t start = 0;
    // The result is the end of the partition, not its length, so whatever lies before it is
    // counted too. A start of 2048 and a size of 1000 give 3048 * 512 = 1560576.
    const long long size = RCPartitionConfigs(maxPart, disk, &start, nullptr);
    if (size < 0) {
        VLIBC_LOG("Failed to get partition info of [%s%d]", disk, maxPart);
        return -1;
    }
    *pullSize = (start + static_cast<uint64_t>(size)) * 512;
    return 0;
}

// Takes the minimum over the arrays, or looks only at the one named by szArrayPath when that is
// set. Arrays without a component size are passed over, and if none is left the result is 0 with
// success.
int ArraysMinimal(const SPACE_MIN_SIZE_REQUEST *pRequest, uint64_t *pullSize)
{
    uint64_t smallest = 0;
    bool any = false;
    for (const RAID_LIST *node = pRequest->pSpace->pRaidList; node; node = node->pNext) {
        const RAID_INFO *r = node->pInfo;
        if (!r || r->componentSize == 0 ||
            (pRequest->szArrayPath && std::strcmp(pRequest->szArrayPath, r->path) != 0)) {
            continue;
        }
        uint64_t size = r->componentSize + VEXARaidReservedSizeGet(r);
        int n = 0;
        // Array 99 still gets the reserved room of the layout added and array 100 does not. A path
        // that yields no number adds nothing either.
        if (storage::internal::SpaceMdNumber(r->path, &n) && n <= kLastPartitionedArray) {
            const SPACE_RESERVED_REQUEST reserved{SPACE_RESERVED_LAYOUT, 0, &pRequest->layoutVersion};
            size += VEXASpaceDiskReservedSizeGet(&reserved) * 512;
        }
        // The flag marks the first candidate, so the initial 0 is not mistaken for the smallest
        // size.
        if (!any || size < smallest) {
            smallest = size;
            any = true;
        }
    }
    *pullSize = smallest;
    return 0;
}

} // namespace

int VEXASpaceMinimalDiskSizeGet(const SPACE_MIN_SIZE_REQUEST *pRequest, uint64_t *pullSize)
{
    if (!pRequest || !pRequest->pSpace || !pullSize) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    *pullSize = 0;
    const SPACE_INFO *pSpace = pRequest->pSpace;
    // Tested before the device type, so an SSD cache is sized from its first array whatever its
    // device type is.
    if (pSpace->spaceType == SPACE_TYPE_SSD_CACHE) {
        const RAID_INFO *first = pSpace->pRaidList ? pSpace->pRaidList->pInfo : nullptr;
        if (!first) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        *pullSize = first->componentSize + 256 + VEXARaidReservedSizeGet(first);
        return 0;
    }
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_MULTI_ARRAY:
        if (MultiArrayMinimal(pSpace, pullSize) != 0) {
            *pullSize = 0;
            return -1;
        }
        return 0;
    case SPACE_DEVICE_DISK:
        return 0;
    case SPACE_DEVICE_ARRAY:
    case SPACE_DEVICE_HIGH_ARRAYS:
    case SPACE_DEVICE_MIXED_ARRAYS:
    case SPACE_DEVICE_PARTITION3_VG:
        return ArraysMinimal(pRequest, pullSize);
    default:
        VLIBC_LOG_DEBUG("unsupport space type: %d", pSpace->deviceType);
        return 0;
    }
}
