// Partition layouts of the internal disks and the appliance's partitioning
// tool "/sbin/sfdisk". Sizes and positions are 512-byte sectors.
#pragma once

#include <stdint.h>

#include "vlibc/list.h"

// One partition of a layout row. The row's partitions are compared byte for
// byte with what the tool reports, so the record has no padding.
#pragma pack(push, 1)
typedef struct _tag_PARTITION_CONFIG {
    uint64_t start;
    uint64_t size; // all bits set: the rest of the disk
    int32_t type;
} PARTITION_CONFIG;
#pragma pack(pop)

// One set of system-partition sizes, numbered by its layout version.
typedef struct _tag_PARTITION_LAYOUT {
    int32_t version;
    int32_t raid;   // 1 when the system partitions are RAID members
    uint64_t size1; // size of partition 1
    uint64_t size2; // size of partition 2
    uint64_t gap;   // gap before the data partition
    PARTITION_CONFIG part[3];
    int32_t buildinStorage; // the platform default "support_buildin_storage"
} PARTITION_LAYOUT;

// One partition to write.
typedef struct _tag_PARTITION_SPEC {
    int32_t number;
    int32_t type;
    uint64_t gap;  // after the previous partition
    uint64_t size; // 0: the rest of the disk
} PARTITION_SPEC;

enum : int {
    PARTITION_LAYOUT_COUNT = 11,
    PARTITION_LAYOUT_VERSION_DEFAULT = 7,
};

// Flags of VEXAPartitionCreate.
enum : int {
    PARTITION_CREATE_SYSTEM = 0x1, // partitions 1 and 2
    PARTITION_CREATE_DATA = 0x2,   // partition 3
};

// Operations of VEXAPartitionExec.
enum : int {
    PARTITION_EXEC_WRITE = 1,
    PARTITION_EXEC_RESET = 2,
};

// Modes of VEXAPartitionClean.
enum : int {
    PARTITION_CLEAN_SYSTEM = 1, // partitions 1 and 2
    PARTITION_CLEAN_DATA = 2,   // partitions 3 to 128
    PARTITION_CLEAN_ALL = 3,
};

// Partition-table types of VEXAPartitionTableTypeGet.
enum : int {
    PARTITION_TABLE_NONE = 1,
    PARTITION_TABLE_MSDOS = 2,
    PARTITION_TABLE_GPT = 3,
};

extern "C" {

// The layout table, searched from its first row.
extern const PARTITION_LAYOUT gPartitionLayoutTable[PARTITION_LAYOUT_COUNT];

// The size of partition iPartNum (>= 1) of a disk given by name or "/dev/"
// path, with its start and type stored when their addresses are given; -1
// when the tool reports no such partition.
long long RCPartitionConfigs(int iPartNum, const char *szDisk, uint64_t *pullStart, int *piType);

// 1 with the version of the first row that partitions 1 and 2 of the disk
// match for this RAID flag and platform; 0 when none matches.
int VEXAPartitionCheckLayout(const char *szDisk, int blRaid, int *piVersion);
// The first row of the version (0 means 7) and RAID flag on this platform;
// -1 when there is none.
int VEXAPartitionLayoutIndexGet(int iVersion, int blRaid);
// 0 with the layout version of the system's disks (7 when none is
// recognised); -1 when md0's members cannot be listed.
int VEXAPartitionLayoutGet(int *piVersion);
// 0 with the layout version common to every listed disk; -1.
int VEXAPartitionLayoutGetByDisk(const VLIBC_SZ_LIST *pDiskList, int *piVersion);

// Writes the system partitions 1 and 2 (PARTITION_CREATE_SYSTEM) and/or the
// data partition 3 (PARTITION_CREATE_DATA) of the layout version (NULL: the
// system's): 0, or -1.
int VEXAPartitionCreate(const char *szDisk, int flags, const int *piVersion);
// Writes logical partition iPartNum (>= 5) of ullSize sectors (0: the rest)
// and type iType; for partition 5 the data partitions are cleared first
// and, on an MS-DOS disk, the extended partition 3 is written: 0, or -1.
int VEXAPartitionLogicalCreate(const char *szDisk, const int *piVersion, int iPartNum, uint64_t ullSize, int iType);

// Writes (1) or resets (2) one partition: 0, or -1.
int VEXAPartitionExec(int iOperation, const char *szDisk, const PARTITION_SPEC *pSpec);
// Deletes partitions 1 and 2 (1), 3 to 128 (2) or all (3), then writes an
// MS-DOS signature: 0, or -1 when the tool failed.
int VEXAPartitionClean(const char *szDisk, int iMode);
// Writes an MS-DOS signature: 0, or -1.
int VEXAPartitionTableAdd(const char *szDisk);
// Zeroes the md superblock of a partition of the disk: 0, or -1.
int VEXAPartitionSuperblockZero(const char *szDisk, int iPartNum);
// 0 with the partition-table type of the device; -1.
int VEXAPartitionTableTypeGet(const char *szDevPath, int *piType);
}
