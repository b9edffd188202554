// What the per-disk block functions share: the field layout of each on-disk
// version, the walk that reads or writes those fields, and the checks that
// keep a block write out of the disk's partitions.
#pragma once

#include <stdint.h>

#include <span>

#include "vexa/sblock.h"
#include "vlibc/owner.h"

namespace storage::internal {

inline constexpr const char *kBlockMagic = "VEXAMARK_SUPER_BLOCK";
inline constexpr int kBlockMagicSize = 64;
// Magic and version: the head every version shares.
inline constexpr int kBlockHeadSize = kBlockMagicSize + 4;

// The fields after the head, in the order a version lays them out.
enum class BlockField {
    SpaceType,
    Reference,
    ReuseSpaceId,
    Description,
    CrossEbox,
    CacheMode,
    CacheUuid,
    Lvm,
    VgPath,
    VgUuid,
    DesignedPvCount,
    Arrays, // a count, then one 64-byte UUID per array
};

// The fields of a version in disk order; empty for a version without a
// layout (0, or above 5).
std::span<const BlockField> BlockLayout(int iVersion);

// Bytes the block of this version takes on disk with this many arrays.
uint64_t BlockRegionSize(int iVersion, int cArrays);

// Reads the fields of the block's version (already in pBlock->version) from
// the descriptor, placed just after the head. UUIDs that would reach beyond
// ullLimit (a byte of the disk) are refused as a corrupt count: 0 or -1.
int BlockFieldsRead(int fd, VEXA_BLOCK *pBlock, uint64_t ullLimit);
// Writes the fields of the block's version after the head: 0 or -1.
int BlockFieldsWrite(int fd, const VEXA_BLOCK *pBlock);

// The first byte of partition 1 of the disk, from its MS-DOS or GPT table:
// 1 with *pullStart, 0 when the disk has no partition 1, -1 when it cannot be
// read.
int DiskPartition1StartGet(const char *szDisk, uint64_t *pullStart);
// The size of the open disk (or of a plain file standing for it): 0 or -1.
int DiskSizeOfFd(int fd, uint64_t *pullSize);

// 1 when the path is a whole-disk member of an md array numbered 101 or
// more (such arrays carry no per-disk block), else 0.
int DiskIsWholeDiskArrayMember(const char *szDiskPath);

// The member disks of the space (VEXASpaceDiskEnum) in *pDisks, a new
// list: false, logged, when they cannot be listed.
bool SpaceDisksList(const SPACE_INFO *pSpace, vlibc::OwnedList *pDisks);

} // namespace storage::internal
