// Disks: where a disk or partition path sits in the appliance, device and
// partition names, a disk's size and model, the internal disks that carry
// swap, single sectors, and the disk copies that a dd process performs.
#pragma once

#include <stdint.h>

// Error codes of the disk functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_DISK_IO = 0x6C00, // a sector could not be sought or read whole
};

// Bay type bits of a disk's port.
enum {
    DISK_BAY_INTERNAL = 1,
    DISK_BAY_EUNIT = 2,
    DISK_BAY_USB = 4,
    DISK_BAY_ESATA = 8,
    DISK_BAY_CACHE = 32,
};

// A disk or partition path parsed into its place in the appliance.
typedef struct _tag_DISK_TOPOLOGY {
    int diskNumber;      // 1-based: the letter after "sd" (a = 1), or the position in an expansion unit
    int bayType;         // DISK_BAY_*
    int unitIndex;       // expansion-unit disks: the first letter's index (a = 1); else 0
    int partitionNumber; // 0 for a whole disk
} DISK_TOPOLOGY;

// One disk; made by VEXADiskInfoGet, released with VEXADiskInfoFree.
typedef struct _tag_DISK_INFO {
    DISK_TOPOLOGY topology;
    char path[128]; // "/dev/" and the disk name, without partition number
    char model[128];
    uint64_t sizeBytes; // whole 512-byte sectors
    int temperature;    // degrees Celsius, or -1
} DISK_INFO;

// Swap-list operations of VEXADiskAssignToSwap.
enum {
    DISK_SWAP_ADD = 0,
    DISK_SWAP_REMOVE = 1,
};

extern "C" {

int VEXADiskPathParse(const char *szPath, DISK_TOPOLOGY *pTopology);
int VEXADiskTypeBitGet(int portType, int *pBit);
int VEXADiskContainerGet(const char *szPath, int *pBit);

// The partition number (0 for none) with the name before it in szName; -1.
int VEXADiskPartitionNumGet(const char *szPath, char *szName, int cbName);
int VEXADiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);
int VEXADiskDevicePartitionNameGet(const char *szDisk, int iPartition, char *szName, int cbName);
int VEXADiskDevicePartitionPathGet(const char *szDisk, int iPartition, char *szPath, int cbPath);

int VEXADiskSysDevicePathGet(char *szPath, int cbPath);
int VEXADiskFirstDataDevicePathGet(char *szPath, int cbPath);

// 1 with a new record, 0 when the device does not exist, -1.
int VEXADiskInfoGet(const char *szPath, DISK_INFO **ppInfo);
void VEXADiskInfoFree(DISK_INFO *pInfo);
int VEXADiskIsExist(const char *szDevPath);
// 1 with the size in 512-byte sectors, 0 when the device does not exist, -1.
int VEXADiskSizeGet(const char *szDevPath, uint64_t *pullSectors);
int VEXADiskLnxModelGet(const char *szDevPath, char *szModel, int cbModel);
int VEXADiskIsRunning(const char *szDevPath);
int VEXADiskTemperatureGet(const char *szDevPath);
int VEXADiskTransportTypeGet(const char *szDevPath);
int VEXADiskIsMvSocDriver(const char *szDevPath);

int VEXADiskAssignToSwap(const char *szDiskPath, int iOperation);
// 1 listed, 0 not listed or not internal, 2 no list, -1.
int VEXADiskIsAssignedToSwap(const char *szDiskPath);

// 0 with the disk's container (its expansion unit's number, else the unit
// index of the topology) and its index in it (position in the unit from 1,
// else the disk number); -1.
int VEXADiskCnrIdxShiftGet(const DISK_TOPOLOGY *pTopology, const char *szDiskPath, int *piContainer, int *piIndex);

int VEXAReadOneSectorFromDev(const char *szDev, uint64_t ullSector, unsigned char *pbSector);

int VEXADiskDdStatusFileFind(const char *szDiskPath, char *szFile, int cbFile, int *pPid);
int VEXADiskDdStatusGet(const char *szDiskPath, uint64_t *pullCopiedMB, uint64_t *pullTotalMB);
int VEXADiskDdKill(const char *szDiskPath);
}
