// The sizes of disks that join a space, and the room left on them.
#include <cstdlib>

#include "prepare_int.h"
#include "vexa/disk.h"
#include "vexa/ha.h"

// Returns one record per disk, in list order, in an array that the caller must free. The target
// pointer has to be null on entry, and one unreadable disk fails the whole call.
int VEXASpaceDiskSizeEnum(const VLIBC_SZ_LIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes)
{
    if (!pDisks || !ppSizes || *ppSizes) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Asks for at least one record, since calloc may return null for a size of zero and that would
    // look like lack of memory.
    vlibc::UniqueMalloc<SPACE_DISK_SIZE> sizes(
        static_cast<SPACE_DISK_SIZE *>(calloc(pDisks->count > 0 ? pDisks->count : 1, sizeof(SPACE_DISK_SIZE))));
    if (!sizes) {
        VLIBC_LOG("Failed to alloc for disk size, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const uint64_t reserved = storage::internal::PartitionReservedSectors(layoutVersion);
    const bool ha = VEXAHAIsRunning() == 1;
    for (int i = 0; i < pDisks->count; ++i) {
        const char *disk = VLIBCSzListGet(pDisks, i);
        SPACE_DISK_SIZE &entry = sizes.get()[i];
        uint64_t size = 0;
        if (VEXADiskSizeGet(disk, &size) != 1 || !vlibc::FormatInto(entry.path, sizeof(entry.path), "%s", disk)) {
            VLIBC_LOG("failed to get disk '%s' size", disk);
            return -1;
        }
        // A disk of an HA pair may use only what its peer's disk has.
        if (ha) {
            // A peer size of 0 or one that is not smaller leaves the disk's own size in place.
            const uint64_t haSize = VEXAHAGetPartitionSize(disk, 0);
            if (haSize != 0 && haSize < size) {
                VLIBC_LOG("Change the ullDiskSize from %llu => %llu.", static_cast<unsigned long long>(size),
                          static_cast<unsigned long long>(haSize));
                size = haSize;
            }
        }
        const uint64_t tail = size % 32;
        entry.size = size;
        entry.alignedSize = size - tail;
        // With 10010 sectors and 2000 reserved, the tail is 26 and 7984 remain. A disk no larger
        // than reserve and tail gets 0 instead of wrapping.
        entry.unalloc = size > reserved + tail ? size - reserved - tail : 0;
    }
    *ppSizes = sizes.release();
    return pDisks->count;
}
