// The per-disk block of a storage space: a small record at byte 20480 of
// every member disk that names the space the disk belongs to (type,
// reference, reuse id and description, SSD-cache settings, the VG and the
// UUIDs of the space's md arrays). It outlives the arrays and moves with the
// disks, so the space map can be rebuilt from the disks alone. On disk it is
// big-endian, in one of five versions that differ in the fields present.
#pragma once

#include <stdint.h>

#include "vexa/raid.h"
#include "vlibc/list.h"

// Error codes of the per-disk block beyond core's (vlibc/error_state.h).
enum : int {
    // Writing the block would reach into partition 1 of the disk (or the
    // disk has no partition 1 to tell where its data begins).
    VEXA_ERR_SPACE_BLOCK_OVERLAP = 0x2900,
};

enum : int {
    VEXA_BLOCK_OFFSET = 20480,      // byte of the whole disk where the block begins
    VEXA_BLOCK_VERSION_MAX = 5,     // the newest layout; the one that is written
    VEXA_BLOCK_CACHE_MODE_NONE = 3, // no SSD-cache settings
    VEXA_BLOCK_UUID_SIZE = 64,      // one array UUID field on disk
};

// Kinds of VEXASpaceBlockInit.
enum : int {
    SPACE_BLOCK_FROM_SPACE = 0,  // a space's block, with a new array when one is named
    SPACE_BLOCK_FROM_VALUES = 1, // a new space's block from the request's values
    SPACE_BLOCK_ARRAYS = 2,      // the arrays replaced by the request's list
    SPACE_BLOCK_FROM_DEVICE = 3, // a volume's block named after its device path
    SPACE_BLOCK_DEFAULT = 4,     // "/volume1"
};

extern "C" {

// The space record of the space functions (vexa/space.h).
typedef struct _tag_SPACE_INFO SPACE_INFO;

// A block in memory. Allocated by VEXASpaceBlockAlloc, released with its
// list by VEXASpaceBlockFree.
typedef struct _tag_VEXA_BLOCK {
    char magic[64]; // "VEXAMARK_SUPER_BLOCK"; empty in a fresh block
    int version;
    int spaceType; // space type bit
    char reference[256];
    char reuseSpaceId[128];
    char description[512];
    int crossEbox; // 1: the disks span internal bays and an expansion unit, or several units
    int cacheMode; // VEXA_BLOCK_CACHE_MODE_NONE when not set
    char cacheUuid[256];
    int lvm; // 1: the space has a VG
    char vgPath[128];
    char vgUuid[256];
    int designedPvCount;
    VLIBC_SZ_LIST *pArrayUuids; // texts of at most 63 characters
} VEXA_BLOCK;

// What VEXASpaceBlockInit fills a block from; caller-owned, zeroed first.
typedef struct _tag_SPACE_BLOCK_REQUEST {
    int kind; // SPACE_BLOCK_*
    SPACE_INFO *pSpace;
    const char *szNewArrayPath;
    int spaceType;
    char reference[256];
    char reuseSpaceId[128];
    char description[512];
    int reserved1;
    int cacheMode;
    char cacheUuid[256];
    int lvm;
    char vgPath[128];
    char vgUuid[256];
    int designedPvCount;
    VLIBC_SZ_LIST *pArrayList;     // array UUIDs
    VLIBC_SZ_LIST *pArrayPathList; // array paths
    VLIBC_SZ_LIST *pDiskList;
    void *pReserved2;
    const char *szDevicePath;
} SPACE_BLOCK_REQUEST;

// What VEXASpaceBlockUpdate writes after an array of the space changed.
typedef struct _tag_SPACE_BLOCK_UPDATE {
    SPACE_INFO *pSpace;
    int reserved;
    const char *szNewArrayPath; // or NULL
    const char *szOldUuid;      // or NULL
    const char *szNewUuid;
    const VLIBC_SZ_LIST *pNewDisks; // the disks that join the space
} SPACE_BLOCK_UPDATE;

// A zeroed block with cache mode 3 and an empty array list, or NULL.
VEXA_BLOCK *VEXASpaceBlockAlloc(void);
void VEXASpaceBlockFree(VEXA_BLOCK *pBlock);
// Empties every field; version 5, cache mode 3, the list emptied.
void VEXASpaceBlockReset(VEXA_BLOCK *pBlock);

// 1 with the block of the disk that holds the disk or partition path, 0 when
// the disk carries none, -1.
int VEXASpaceDiskBlockGet(const char *szDiskPath, VEXA_BLOCK *pBlock);
// 1 from the first member of the array that has a block, 0 none, -1.
int VEXASpaceRaidBlockGet(const RAID_INFO *pRaid, VEXA_BLOCK *pBlock);
// Writes the block to the disk of every path of the list: 0 or -1.
int VEXASpaceDiskBlockSet(const VLIBC_SZ_LIST *pDiskList, const VEXA_BLOCK *pBlock);
// Erases the block of every disk of the list: 0 or -1.
int VEXASpaceDiskBlockRemove(const VLIBC_SZ_LIST *pDiskList);

// The block of a space: 1, 0 none, -1.
int VEXASpaceBlockGet(const SPACE_INFO *pSpace, VEXA_BLOCK *pBlock);
// Writes the block to every member disk of the space: 0 or -1.
int VEXASpaceBlockSet(const SPACE_INFO *pSpace, const VEXA_BLOCK *pBlock);
// Erases the blocks of the space's disks: 0 or -1.
int VEXASpaceBlockRemove(const SPACE_INFO *pSpace);
// The member disks of the space, each once and in byte order, appended to
// the existing list: their number, or -1.
int VEXASpaceDiskEnum(const SPACE_INFO *pSpace, VLIBC_SZ_LIST **ppList);
// Fills the block as the request's kind says: 0 or -1.
int VEXASpaceBlockInit(const SPACE_BLOCK_REQUEST *pRequest, VEXA_BLOCK *pBlock);
// Writes the blocks after an array of the space changed: 0 or -1.
int VEXASpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate);
// Writes the blocks after the space gained an array on new disks: 0 or -1.
int VEXASpaceExpandBlockSet(const SPACE_INFO *pSpace, const char *szNewArrayPath, const VLIBC_SZ_LIST *pNewDisks);
// 1 when the disks span internal bays and an expansion unit, or several
// units; else 0.
int VEXASpaceIsCrossEbox(const VLIBC_SZ_LIST *pDiskList);

// Fields at the descriptor's position; each moves exactly its size: 0 or -1.
int VEXASpaceBlockStrRead(int fd, char *szBuf, int cbBuf);
// A big-endian integer, or for version 1 the old byte-order rule (a value
// whose first byte is non-zero is little-endian); *pValue is 0 on failure.
int VEXASpaceBlockIntRead(int fd, int iVersion, int *pValue);
// The text followed by zero bytes up to cbField.
int VEXASpaceBlockStrWrite(int fd, const char *szText, int cbField);
int VEXASpaceBlockIntWrite(int fd, int iValue);
}
