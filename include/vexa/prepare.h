// Disk preparation for storage spaces: the sectors reserved at the start of
// a disk for the system partitions, the system partitions given to disks
// that join a space, and the plan of their data partitions (one primary
// partition, a run of equal logical slices so that arrays of equal slices
// can be built across disks of different sizes, or none).
#pragma once

#include <stdint.h>

#include "vexa/space.h"
#include "vlibc/list.h"

// Terms of VEXASpaceDiskReservedSizeGet, one bit each.
enum : int {
    SPACE_RESERVED_GAP = 0x1,    // the 16096 sectors kept free before a data partition
    SPACE_RESERVED_LAYOUT = 0x2, // the system partitions of the layout
    SPACE_RESERVED_ALIGN = 0x4,  // the sectors past the last multiple of 32 of the value
};

enum : int {
    SPACE_RESERVED_GAP_SECTORS = 16096,
    SPACE_RESERVED_DEFAULT_SECTORS = 0x900000,
};

extern "C" {

// What VEXASpaceDiskReservedSizeGet adds up.
typedef struct _tag_SPACE_RESERVED_REQUEST {
    int flags;                // SPACE_RESERVED_*
    uint64_t value;           // a disk size in sectors, for SPACE_RESERVED_ALIGN
    const int *pLayoutVersion; // NULL: the system's layout
} SPACE_RESERVED_REQUEST;

// The requested reserved sectors; 0 on failure.
uint64_t VEXASpaceDiskReservedSizeGet(const SPACE_RESERVED_REQUEST *pRequest);

}
