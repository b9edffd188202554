// Disk preparation for storage spaces: the sectors reserved at the start of
// a disk for the system partitions, the system partitions given to disks
// that join a space, and the plan of their data partitions (one primary
// partition, a run of equal logical slices so that arrays of equal slices
// can be built across disks of different sizes, or none).
#pragma once

#include <stdint.h>

#include "vexa/disk.h"
#include "vexa/raid.h"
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

// Data-partition layout types.
enum : int {
    SPACE_DATA_PARTITION_SINGLE = 1,  // partition 3 over the rest of the disk
    SPACE_DATA_PARTITION_LOGICAL = 2, // equal logical slices from partition 5
    SPACE_DATA_PARTITION_NONE = 3,    // whole-disk arrays
};

enum : int {
    SPACE_PARTITION_WHOLE_DISK = -1,     // the partition number of a whole-disk plan entry
    SPACE_LOGICAL_FIRST_PARTITION = 5,   // the first logical partition
    SPACE_LOGICAL_LAST_PARTITION = 15,   // the last one the partitioning tool makes
    SPACE_LOGICAL_MIN_UNALLOC = 2097152, // 1 GiB: less makes no slice
    SPACE_CYLINDER_SECTORS = 16065,
};

// Modes of VEXASpaceDiskSmallestUnallocGet.
enum : int {
    SPACE_SMALLEST_UNALLOC = 1,
    SPACE_SMALLEST_UNALLOC_DISK_SIZE = 3, // the size of the disk with the smallest unallocated room
};

extern "C" {

// One planned partition number and the disks that get it.
typedef struct _tag_SPACE_PARTITION_LIST {
    int partNo;       // SPACE_PARTITION_WHOLE_DISK for the whole disk
    uint64_t sectors; // size
    VLIBC_SZ_LIST *pDisks;
    struct _tag_SPACE_PARTITION_LIST *pNext;
} SPACE_PARTITION_LIST;

// The sizes of one disk, in sectors.
typedef struct _tag_SPACE_DISK_SIZE {
    char path[32];
    uint64_t size;
    uint64_t alignedSize; // a multiple of 32
    uint64_t unalloc;     // past the layout's reserved sectors, a multiple of 32
} SPACE_DISK_SIZE;

// What VEXASpaceDiskInit prepares disks for. Caller-owned.
typedef struct _tag_SPACE_DISK_INIT_REQUEST {
    int deviceType;
    const VLIBC_SZ_LIST *pDisks; // the new disks
    int raidLevel;               // RAID_LEVEL_* bit of the arrays to build
    const SPACE_INFO *pSpace;    // an existing space, or NULL
    int firstArrayNumber;        // N of its first array "/dev/mdN"; -1 when unknown
} SPACE_DISK_INIT_REQUEST;

// What the logical plan slices.
typedef struct _tag_SPACE_LOGICAL_REQUEST {
    int firstPartNo;
    int redundancy; // 1 or 2
    int cSpaceDisks;
    int cNewDisks;
    SPACE_DISK_SIZE *pSpaceDisks;
    SPACE_DISK_SIZE *pNewDisks;
    SPACE_PARTITION_LIST **ppPlan;
} SPACE_LOGICAL_REQUEST;

// Plan lists.
int VEXASpacePartitionListPush(SPACE_PARTITION_LIST **ppList, SPACE_PARTITION_LIST *pEntry);
void VEXASpacePartitionListFree(SPACE_PARTITION_LIST *pList);

// The layout type of a device type (the first array's number decides for
// device type 5): the type, or -1.
int VEXASpaceDiskDataPartitionTypeGet(int deviceType, int firstArrayNumber);
// The sizes of the disks in a new array at *ppSizes (empty on entry): the
// number of entries, or -1.
int VEXASpaceDiskSizeEnum(const VLIBC_SZ_LIST *pDisks, int layoutVersion, SPACE_DISK_SIZE **ppSizes);
// The smallest non-zero unallocated room of the entries (mode 3: that
// entry's disk size); 0 for none.
uint64_t VEXASpaceDiskSmallestUnallocGet(const SPACE_DISK_SIZE *pSizes, int count, int mode);
// Copies the entries that still have unallocated room to pTarget from
// index start on: the index after the last one copied.
int VEXASpaceDiskUnallocCollect(SPACE_DISK_SIZE *pTarget, int start, const SPACE_DISK_SIZE *pSizes, int count);

// Plans: 0 or -1.
int VEXASpaceDiskDataPartitionPlan(const SPACE_DISK_INIT_REQUEST *pRequest, SPACE_PARTITION_LIST **ppPlan, int *pType);
int VEXASpaceDiskDataPartitionPlanLogical(const SPACE_LOGICAL_REQUEST *pRequest);
// The partitions of the space's arrays, one entry per partition number.
int VEXASpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace, SPACE_PARTITION_LIST **ppPlan);
// Every (disk, partition) of the plan as a partition path appended to the list.
int VEXASpacePartitionDump2List(const SPACE_PARTITION_LIST *pPlan, VLIBC_SZ_LIST **ppList);

// Partitioning: 0 or -1.
int VEXASpaceDiskDataPartitionClean(const SPACE_PARTITION_LIST *pPlan);
int VEXASpaceDiskDataPartitionCreate(int type, const SPACE_PARTITION_LIST *pPlan);
int VEXASpaceDiskSysPartitionCreate(const char *szDisk);
// Every disk of the list gets its system partitions, and on models with
// RAID support joins the system arrays: 0 or -1.
int VEXASpaceDiskSysPartitionCreateJoin(const VLIBC_SZ_LIST *pDisks);
// The per-disk steps of VEXASpaceDiskSysPartitionCreateJoin.
int VEXASpaceDiskSysPartitionJoin(const char *szDisk, const DISK_TOPOLOGY *pTopology, const RAID_SYSTEM *pSystem);
int VEXASpaceDiskSysPartitionCreateOnly(const char *szDisk, const DISK_TOPOLOGY *pTopology, const RAID_SYSTEM *pSystem);

// Prepares the new disks of the request: the plan, the system partitions
// and the data partitions, with the partition paths made (ppPaths, an
// existing list) and the plan (ppPlan) handed out where asked: 0 or -1.
int VEXASpaceDiskInit(const SPACE_DISK_INIT_REQUEST *pRequest, VLIBC_SZ_LIST **ppPaths, SPACE_PARTITION_LIST **ppPlan);
// VEXASpaceDiskInit for a volume, LUN, pool or unused-disk space, the SSD
// preparation for an SSD cache; other types: nothing. 0 or -1.
int VEXASpaceDisksInit(const SPACE_INFO *pSpace, const VLIBC_SZ_LIST *pDisks, const SPACE_DISK_INIT_REQUEST *pValues,
                       VLIBC_SZ_LIST **ppPaths);

// What VEXASpaceDiskReservedSizeGet adds up.
typedef struct _tag_SPACE_RESERVED_REQUEST {
    int flags;                 // SPACE_RESERVED_*
    uint64_t value;            // a disk size in sectors, for SPACE_RESERVED_ALIGN
    const int *pLayoutVersion; // NULL: the system's layout
} SPACE_RESERVED_REQUEST;

// The requested reserved sectors; 0 on failure.
uint64_t VEXASpaceDiskReservedSizeGet(const SPACE_RESERVED_REQUEST *pRequest);
}
