// The RedBoot flash engine: the boot loader, kernel, ramdisk, vendor data,
// the boot loader's configuration and its flash directory are partitions of
// one flash chip. The engine plans which partitions receive new images and
// which must grow (taking erase blocks from a neighbour), saves every
// partition in the update directory, rewrites the partitions that change
// with their directory entries, and writes the saved copies back on
// rollback. The msys flash layout's variant of the engine is kept beside it.
#pragma once

#include <stdint.h>

#include "updt/boot_image.h"

enum : int {
    UPDT_REDBOOT_PART_TEMPLATE_ROWS = 6,
    UPDT_FIS_ENTRY_SIZE = 256,
    UPDT_FIS_NAME_SIZE = 16,
    UPDT_MSYS_PARTS = 8,
    UPDT_MSYS_ERASE_BLOCK = 16384,
    UPDT_MSYS_FLASH_BLOCKS = 967,
};

// The folder of the update directory that holds one dump per partition,
// named "mtd_" and the partition's name.
#define UPDT_PARTITION_DUMP_DIR "b@ckup"
#define UPDT_PARTITION_DUMP_PREFIX "mtd_"

// One entry of the flash directory, as the boot loader lays out its image
// descriptors. The numbers are stored in the byte order of the CPU that runs
// the boot loader, which is the order of this program's CPU: little-endian
// on every appliance of this kind (checked below), so an entry is used as it
// lies on the flash.
typedef struct _tag_UPDT_FIS_ENTRY {
    char szName[UPDT_FIS_NAME_SIZE]; // NUL-padded; 16 characters fill it
    uint32_t ulFlashBase;
    uint32_t ulMemBase;
    uint32_t ulSize;
    uint32_t ulEntryPoint;
    uint32_t ulDataLength;
    uint8_t abKept[UPDT_FIS_ENTRY_SIZE - 36]; // checksums and the rest, as the boot loader keeps them
} UPDT_FIS_ENTRY;

static_assert(sizeof(UPDT_FIS_ENTRY) == UPDT_FIS_ENTRY_SIZE, "a directory entry is 256 bytes");
static_assert(__builtin_offsetof(UPDT_FIS_ENTRY, ulFlashBase) == 16, "flash base at 16");
static_assert(__builtin_offsetof(UPDT_FIS_ENTRY, ulSize) == 24, "size at 24");
static_assert(__builtin_offsetof(UPDT_FIS_ENTRY, ulDataLength) == 32, "data length at 32");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the flash directory is read in the CPU's byte order");

// A flash partition's name and its MTD device.
typedef struct _tag_UPDT_REDBOOT_DEV {
    const char *szName;
    const char *szDevice;
} UPDT_REDBOOT_DEV;

extern "C" {

// The partition-to-device template, ending with a row without name (the
// running update works on a copy of it).
extern const UPDT_REDBOOT_DEV gRedBootDevTable[UPDT_REDBOOT_PART_TEMPLATE_ROWS + 1];
// The device that holds the flash directory ("/dev/mtd5" once set up).
extern char gszDevMtdPartition[32];
// The erase size of the flash directory's device (16384 on msys).
extern uint32_t gEraseBlockSize;

// Plans every row of the boot-image table against the flash directory:
// which images are written, how many erase blocks each partition has left.
// 0; -1.
int UPDTInitPatchInfo(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Grows every row with a negative balance by erase blocks of the non-fixed
// partition with the largest balance, then moves and resizes the non-fixed
// partitions in order. 0; -1 when no partition can give a block.
int ErrUPDTAdjustPartitionSize(UPDT_PART_ENTRY *pTable, int cRows);
// Dumps every partition of the directory into "b@ckup" of the update
// directory, made anew. 0; -1.
int UPDTBackupOldPartition(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Resizes when needed, then rewrites every row with flag 1 (geometry,
// unlock, erase, write, verify; up to three attempts) and its directory
// entry. 0; -1.
int UPDTDoPatch(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Puts back geometry, content and directory entry of every row with flag 1
// from the directory as it was and the dumps. 0; -1.
int UPDTRollBack(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Writes (or compares) the first ullLength bytes of the image to (with) the
// device in chunks: 0; -1, also for an image shorter than ullLength.
int UPDTCopyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk);
int UPDTVerifyFile(const char *szImage, const char *szDevice, uint64_t ullLength, uint32_t cbChunk);
// The index of the first directory entry of that name (case ignored); -1.
int GetIdxByName(const char *szName, const UPDT_FIS_ENTRY *pEntries, int cEntries);
// The partition's device in the device table (case ignored); NULL.
const char *SzUPDTGetDeviceByName(const char *szName);
// 1 for the partitions that are never moved or resized ("vendor",
// "RedBoot Config", "FIS Directory"; case ignored), else 0.
int UPDTIsFixedRedBootPartition(const char *szName);

// --- The msys flash layout ------------------------------------------------
// Eight partitions "/dev/mtd0".."/dev/mtd7" in erase blocks of 16384 bytes,
// 967 blocks in all, whose table the flash driver keeps on "/dev/mtd0".

// Reads the driver's table into eight directory entries with running flash
// bases: 8; -1.
int UPDTMSysGetPartitionInfo(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Plans the table as UPDTInitPatchInfo does, for the msys geometry. 0; -1.
int UPDTMSysInitPatchInfo(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Formats the flash for 967 blocks and partitions it with the eight block
// counts. 0; -1.
int UPDTMSysFormat(const uint32_t aulBlocks[UPDT_MSYS_PARTS]);
// Re-partitions when a balance is negative, then writes each partition that
// changes (every one after a re-partition), from its image or its dump.
// 0; -1.
int UPDTMSysDoPatch(UPDT_FIS_ENTRY *pEntries, int cEntries);
// Re-partitions to the directory's layout when asked, then writes every
// dump back. 0; -1.
int UPDTMSysRollBack(UPDT_FIS_ENTRY *pEntries, int cEntries, int blRepartition);
}
