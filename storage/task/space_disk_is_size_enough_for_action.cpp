// Whether every offered disk is large enough for a task on a space.
#include <vector>

#include "task_int.h"
#include "vexa/disk.h"
#include "vexa/partition.h"
#include "vexa/sblock.h"

// The result runs against the name: 0 means that every disk is large enough, 1 that one is too
// small, and -1 that something could not be read.
int VEXASpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace, const VLIBC_SZ_LIST *pDisks)
{
    if (!pSpace || !pDisks) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int layout = 0;
    if (VEXAPartitionLayoutGet(&layout) != 0) {
        VLIBC_LOG("Failed to get partition layout");
        return -1;
    }
    const SPACE_MIN_SIZE_REQUEST request{nullptr, pSpace, layout};
    uint64_t minimal = 0;
    if (VEXASpaceMinimalDiskSizeGet(&request, &minimal) != 0) {
        VLIBC_LOG("Failed to get minial disk size of space: [%s]", pSpace->path);
        return -1;
    }
    // A disk as large as one the space already has takes the same slices,
    // whatever the minimum says.
    std::vector<uint64_t> ownSizes;
    // For other tasks and device types ownSizes stays empty and the minimum alone decides.
    if (task == SPACE_TASK_EXPAND && pSpace->deviceType == SPACE_DEVICE_MULTI_ARRAY) {
        vlibc::OwnedList own(VLIBCSzListAlloc(512));
        if (!own) {
            VLIBC_LOG("Failed to alloc list");
            return -1;
        }
        if (VEXASpaceDiskEnum(pSpace, own.ptr()) < 0) {
            VLIBC_LOG("Failed to get space disks");
            return -1;
        }
        for (int i = 0; i < own->count; ++i) {
            uint64_t sectors = 0;
            // One of the space's own disks that cannot be read merely adds no size to compare
            // with.
            if (VEXADiskSizeGet(VLIBCSzListGet(own.get(), i), &sectors) == 1) {
                ownSizes.push_back(sectors * 512);
            }
        }
    }
    for (int i = 0; i < pDisks->count; ++i) {
        const char *disk = VLIBCSzListGet(pDisks, i);
        uint64_t sectors = 0;
        // An offered disk of unknown size fails the whole check, whereas VEXASpaceDiskCheckLimit
        // skips it.
        if (VEXADiskSizeGet(disk, &sectors) != 1) {
            VLIBC_LOG("Failed to get disk size: [%s]", disk);
            return -1;
        }
        const uint64_t bytes = sectors * 512;
        bool same = false;
        for (const uint64_t own : ownSizes) {
            // Sizes must match to the byte. If the space has a disk of 1000 sectors, 512000 bytes,
            // another of 1000 passes even with a minimum of 600000, while one of 999 is refused.
            same = same || own == bytes;
        }
        if (!same && bytes < minimal) {
            return 1;
        }
    }
    return 0;
}
