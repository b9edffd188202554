// The MTD flash partitions as the updater uses them: information, erase,
// lock, the flash directory, and the flash driver's geometry and directory
// calls.
#pragma once

#include <stdint.h>

#include "platform/mtd.h"

extern "C" {

enum : int {
    VEXA_MTD_INFO_SIZE = VPLAT_MTD_INFO_SIZE,
    VEXA_MTD_FIS_ENTRY_SIZE = VPLAT_MTD_FIS_ENTRY_SIZE,
};

// MEMGETINFO into pBuf (at least 32 bytes): 0, or -1.
int VEXAMTDGetDeviceInfo(const char *szDevPath, void *pBuf, int cbBuf);
// Erases the whole partition: 0, or -1.
int VEXAMTDErasePartition(const char *szDevPath);
// Locks (1) or unlocks (0) the whole partition: 0, or -1.
int VEXAMTDILock(const char *szDevPath, int fLock);
int VEXAMTDUnlock(const char *szDevPath);
// Reads the flash directory at the start of the partition: the number of
// entries before the first erased one, with *pcbNeeded their bytes; copies
// them into pBuf when given. -1 on failure.
int VEXAMTDGetPartitionInfo(const char *szDevPath, void *pBuf, int cbBuf, int *pcbNeeded);
// The flash driver's calls: a partition's offset and size, one directory
// entry. 0, or -1.
int VEXAMTDModifyPartitionSize(const char *szDevPath, uint32_t ulOffset, uint32_t ulSize);
int VEXAMTDModifyFISEntry(const char *szDevPath, const VPLAT_MTD_FIS_ENTRY *pEntry);
}
