// The sectors kept at the start of a disk before its data partitions.
#include "partition/partition_int.h"
#include "prepare_int.h"
#include "vexa/partition.h"

// Adds up the parts that the flags ask for. A result of 0 can mean an error, but also that no flag
// was set or the parts came to nothing.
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
        // A version given by the caller wins; the system's own layout is looked up only without
        // one.
        if (pRequest->pLayoutVersion) {
            version = *pRequest->pLayoutVersion;
        } else if (VEXAPartitionLayoutGet(&version) != 0) {
            VLIBC_LOG("Failed to get layout partition, errno=0x%X", VLIBCErrorCodeGet());
            return 0;
        }
        sectors += storage::internal::PartitionReservedSectors(version);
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
        // The sectors past the last multiple of 32: a value of 1000 adds 8, leaving 992.
        sectors += pRequest->value % 32;
    }
    return sectors;
}
