// The sectors kept at the start of a disk before its data partitions.
#include "prepare_int.h"
#include "vexa/partition.h"

namespace storage::internal {

uint64_t LayoutReservedSectors(int layoutVersion)
{
    // The system partitions of each layout version, up to where data may
    // begin; every newer layout keeps 4.5 GiB.
    static constexpr struct {
        int version;
        uint64_t sectors;
    } kReserved[] = {
        {1, 2634660}, {2, 6281415}, {3, 9437184}, {4, 9437184}, {5, 9437184}, {6, 9430155},
    };
    for (const auto &row : kReserved) {
        if (row.version == layoutVersion) {
            return row.sectors;
        }
    }
    return SPACE_RESERVED_DEFAULT_SECTORS;
}

} // namespace storage::internal

uint64_t VEXASpaceDiskReservedSizeGet(const SPACE_RESERVED_REQUEST *pRequest)
{
    if (!pRequest) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    uint64_t sectors = 0;
    if (pRequest->flags & SPACE_RESERVED_LAYOUT) {
        int version = 0;
        if (pRequest->pLayoutVersion) {
            version = *pRequest->pLayoutVersion;
        } else if (VEXAPartitionLayoutGet(&version) != 0) {
            VLIBC_LOG("Failed to get layout partition, errno=0x%X", VLIBCErrorCodeGet());
            return 0;
        }
        sectors += storage::internal::LayoutReservedSectors(version);
    }
    if (pRequest->flags & SPACE_RESERVED_GAP) {
        sectors += SPACE_RESERVED_GAP_SECTORS;
    }
    if (pRequest->flags & SPACE_RESERVED_ALIGN) {
        if (pRequest->value == 0) {
            VLIBC_LOG("Bad parameters");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return 0;
        }
        sectors += pRequest->value % 32;
    }
    return sectors;
}
