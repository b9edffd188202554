// md RAID: the state of the arrays the kernel runs (one array with its
// members, all arrays, synchronisation progress, the superblock of a member
// device through mdadm, and the membership tests the storage-space code
// asks), and the changes made through "/sbin/mdadm": create, assemble, grow,
// add and remove members, stop and wipe arrays, bad-sector remapping, the
// wait for a rebuild, the system arrays of a disk and the data-scrubbing
// marker of a volume.
#pragma once

#include <stdint.h>

#include <linux/raid/md_u.h>

#include "vlibc/list.h"

// Error codes of the RAID functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_RAID_NO_ARRAY = 0x0600,       // the array device does not exist (ENODEV on an md call)
    VEXA_ERR_RAID_NO_MEMBERS = 0x6100,     // an array without members
    VEXA_ERR_RAID_KERNEL_CALL = 0x8000,    // an md call or a sysfs walk failed
    VEXA_ERR_RAID_SYSTEM_MISSING = 0x8100, // a system array is missing
    VEXA_ERR_RAID_BAD_MEMBER_DIR = 0x9A00, // a sysfs member entry without "dev-"
    VEXA_ERR_RAID_BAD_PATH = 0xBE00,       // not an md device path ("/dev/md%d")
};

// RAID level bits, shared by the whole storage code.
enum : int {
    RAID_LEVEL_RAID0 = 1,
    RAID_LEVEL_RAID1 = 2,
    RAID_LEVEL_RAID5 = 4,
    RAID_LEVEL_RAID6 = 8,
    RAID_LEVEL_RAID10 = 16,
    RAID_LEVEL_LINEAR = 32,
};

// Array status.
enum : int {
    RAID_STATUS_NORMAL = 1,
    RAID_STATUS_DEGRADED = 2,
    RAID_STATUS_CRASHED = 4,
};

// Member status bits.
enum : int {
    RAID_DISK_IN_SYNC = 1,
    RAID_DISK_FAULTY = 2,
    RAID_DISK_ERROR = 4,
    RAID_DISK_REBUILDING = 8,  // a spare that holds a slot
    RAID_DISK_HOT_SPARE = 16,  // a spare without a slot
    RAID_DISK_NOT_MEMBER = 32, // what the system-array status gives for a disk outside the array
};

// Synchronisation states.
enum : int {
    RAID_SYNC_IDLE = 0,
    RAID_SYNC_RUNNING = 1,  // running, with progress
    RAID_SYNC_STARTING = 2, // running, nothing done yet
};

// Codes of VEXARaidSyncActionGet.
enum : int {
    RAID_SYNC_ACTION_IDLE = 0,
    RAID_SYNC_ACTION_FROZEN = 1,
    RAID_SYNC_ACTION_RESHAPE = 2,
    RAID_SYNC_ACTION_RESYNC = 3,
    RAID_SYNC_ACTION_CHECK = 4,
    RAID_SYNC_ACTION_REPAIR = 5,
    RAID_SYNC_ACTION_RECOVER = 6,
};

// Path match modes of RAID_LIST_FILTER.
enum : int {
    RAID_FILTER_ARRAY_PATH = 1,
    RAID_FILTER_MEMBER_DISK = 2,
};

// Classes of VEXARaidSystemDiskStatusGet.
enum : int {
    RAID_SYSTEM_DISK_SOUND = 1,
    RAID_SYSTEM_DISK_DAMAGED = 2,
    RAID_SYSTEM_DISK_NOT_MEMBER = 32,
};

extern "C" {

// Synchronisation state of one array; done and total are the kernel's
// counters in one unit, both 0 when the state is RAID_SYNC_IDLE.
typedef struct _tag_RAID_SYNC_STATUS {
    int state;
    uint64_t done;
    uint64_t total;
} RAID_SYNC_STATUS;

// One member of an array; allocated zeroed by VEXARaidDiskListAlloc.
typedef struct _tag_RAID_DISK {
    char path[128]; // "/dev/" and the member name
    int status;     // one RAID_DISK_* bit
    int slot;       // the member's role number; -1 when sysfs says "none"
    struct _tag_RAID_DISK *pNext;
} RAID_DISK;

// One array; allocated zeroed by VEXARaidInfoAlloc, released with its
// members by VEXARaidInfoFree.
typedef struct _tag_RAID_INFO {
    int minor; // N of /dev/mdN
    char path[128];
    char uuid[64]; // left empty by VEXARaidInfoGet
    int level;     // RAID_LEVEL_* bit, 0 for an unsupported level
    int metaMajor; // superblock format: 0.90 gives 0 and 90, 1.2 gives 1 and 2
    int metaMinor;
    int status; // RAID_STATUS_*
    RAID_SYNC_STATUS sync;
    uint64_t arraySize;     // bytes
    uint64_t componentSize; // bytes of each member used; 0 for raid0 and linear
    int raidDisks;
    int activeDisks;
    int spareDisks;
    RAID_DISK *pDisks;
} RAID_INFO;

// One node of a list of arrays. Only the head's use count matters: it is the
// number of holders of a shared list (0 and 1 both mean one), so each holder
// frees once and the last free releases the nodes; the spaces of one pool
// count their shared list the same way.
typedef struct _tag_RAID_LIST {
    RAID_INFO *pInfo;
    struct _tag_RAID_LIST *pNext;
    int useCount;
} RAID_LIST;

// What "mdadm -E" tells of one member device; the caller clears it.
typedef struct _tag_RAID_SUPERBLOCK {
    int metaMajor;
    int metaMinor;
    char uuid[64];
    char mdPath[64]; // "/dev/mdN"
    int level;       // RAID_LEVEL_* bit
    int raidDevices;
    int role; // the member's active device number, -1 for a spare
    int events;
    // Sectors before the array's data on the member (1.x formats); 0 when
    // the output names none.
    uint64_t dataOffset = 0;
} RAID_SUPERBLOCK;

// What VEXARaidListSearch looks for; every field may be empty.
typedef struct _tag_RAID_LIST_FILTER {
    const char *szPath;
    const int *pSyncState; // 0 idle, 1 syncing
    const int *pPartition;
    int pathMode; // RAID_FILTER_*
} RAID_LIST_FILTER;

// The system arrays: root "/dev/md0" and swap "/dev/md1".
typedef struct _tag_RAID_SYSTEM {
    RAID_INFO *pRoot;
    RAID_INFO *pSwap;
} RAID_SYSTEM;

// The input of VEXARaidCreate.
typedef struct _tag_RAID_CREATE_SPEC {
    const char *szPath;      // "/dev/md%d"
    const int *pMetaVersion; // {major, minor}, or NULL for "1.2"
    int level;               // RAID_LEVEL_* bit
    int spareCount;          // 0 or more
    int designedCount;       // above 0
    uint64_t size;           // bytes; 0 for no explicit size
    const VLIBC_SZ_LIST *pDevices;
    int resync; // 0 asks for "--assume-clean"
    // Sectors before the data on each member, for an array made anew over
    // data that must stay where it is; 0 lets mdadm choose.
    uint64_t dataOffset = 0;
} RAID_CREATE_SPEC;

// The input of VEXARaidAssemble.
typedef struct _tag_RAID_ASSEMBLE_SPEC {
    const char *szPath;
    const char *szUuid; // or NULL
    int force;
    const VLIBC_SZ_LIST *pDevices; // at least one
} RAID_ASSEMBLE_SPEC;

// Records and lists.
RAID_INFO *VEXARaidInfoAlloc(void);
void VEXARaidInfoFree(RAID_INFO *pInfo);
RAID_DISK *VEXARaidDiskListAlloc(void);
// Puts the member at the front of the list.
void VEXARaidDiskListPush(RAID_DISK **ppHead, RAID_DISK *pDisk);
void VEXARaidDiskListFree(RAID_DISK *pHead);
// A new node after the head (the head stays the first array pushed): 0; -1.
int VEXARaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo);
// Drops one owner of a shared list, or frees the nodes with their arrays.
void VEXARaidListFree(RAID_LIST *pList);
int VEXARaidListCount(const RAID_LIST *pList);
// Members whose status has a bit of the mask.
int VEXARaidDiskCount(const RAID_DISK *pMembers, int mask);
// A deep copy (its member list in reverse order), or NULL.
RAID_INFO *VEXARaidInfoDup(const RAID_INFO *pInfo);

// Reading arrays.
// 1 with a new record, 0 when the kernel knows no such array, -1.
int VEXARaidInfoGet(const char *szPath, RAID_INFO **ppInfo);
// The number of arrays read into a new list; -1.
int VEXARaidInfoEnum(RAID_LIST **ppList);
int VEXARaidPathEnum(VLIBC_SZ_LIST **ppSzList);
int VEXARaidIsDetected(const char *szPath);
int VEXARaidCheckActive(const char *szPath);
int VEXARaidSystemGet(RAID_SYSTEM *pSystem);
void VEXARaidSystemFree(RAID_SYSTEM *pSystem);
int VEXARaidSyncActionGet(int minor, int *pCode);
int VEXARaidRebuildProgressCalculate(const VLIBC_SZ_LIST *pSzPaths, uint64_t *pDone, uint64_t *pTotal);
uint64_t VEXARaidReservedSizeGet(const RAID_INFO *pInfo);

// Kernel calls on an open array: 0, or -1 (VEXA_ERR_RAID_NO_ARRAY when the
// kernel runs no such array).
int VEXARaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo);
int VEXARaidIoctlSize(int fd, uint64_t *pSize);
int VEXARaidIoctlStatus(int fd, int *pStatus);
int VEXARaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pSync);
// Component size in 512-byte sectors from sysfs; 0 when it cannot be read.
uint64_t VEXARaidComponentSizeGet(int fd);
int VEXARaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK *pMembers, int *pStatus);
int VEXARaidParityDiskCount(int levelBit, int raidDisks);

// Members.
int VEXARaidDiskListGet(const char *szPath, RAID_DISK **ppMembers);
int VEXARaidDiskCreate(const char *szDir, RAID_DISK **ppDisk);
int VEXARaidDiskStatusGet(const char *szDir, int *pStatus);
// The first line of a sysfs file into buf (32 bytes): 0; -1.
int VEXARaidSysfsLineRead(const char *szFile, char *buf);
int VEXARaidDiskListSearch(RAID_DISK *pMembers, const char *szDisk, RAID_DISK **ppMember);
int VEXARaidListSearch(RAID_LIST *pList, const RAID_LIST_FILTER *pFilter, RAID_INFO **ppInfo);

// Superblocks and membership.
int VEXARaidSuperblockGet(const char *szDevice, RAID_SUPERBLOCK *pSuperblock);
int VEXARaidUuidGet(const char *szPath, char *buf, int cbBuf);
int VEXARaidSuperblockMdMatch(const char *szDevice, int *pN);
int VEXARaidDiskIsUsedByRaid(const char *szDisk, int *pN);
int VEXARaidIsDiskBelongTo(RAID_INFO *pInfo, int partition, const char *szDisk);

// Operations through mdadm. A positive result of VEXARaidDevCountChange
// and VEXARaidRemoveDisk is the wait status of the mdadm that failed: a
// failure too.
int VEXARaidCreate(const RAID_CREATE_SPEC *pSpec);
int VEXARaidVolumeMarkerSizeGet(uint64_t *pSizeKiB);
int VEXARaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec);
int VEXARaidAssembleByInfo(const RAID_INFO *pInfo);
int VEXARaidAdd(const char *szRaid, const char *szDevice);
int VEXARaidDevCountChange(const char *szRaid, int addCount);
int VEXARaidRemoveDisk(const char *szRaid, const char *szDevice, int fault);
int VEXARaidStop(const char *szRaid);
int VEXARaidRemove(const RAID_INFO *pInfo);
int VEXARaidSuperblockZero(const char *szDevice);
int VEXARaidCleanSuperblock(const char *szUuid, const RAID_INFO *pInfo);
int VEXARaidBadSectorRemap(const char *szRaid, int on);
int VEXARaidRebuildWait(const char *szRaid, int statusMask);
int VEXARaidSystemAdd(const char *szDisk);
int VEXARaidSystemDiskStatusDetailGet(const RAID_SYSTEM *pSystem, const char *szDisk, int *pRootStatus,
                                      int *pSwapStatus);
int VEXARaidSystemDiskStatusGet(const RAID_SYSTEM *pSystem, const char *szDisk, int *pClass);
int VEXARaidGenDataScrubbingFilePath(const char *szPath, char *buf, int cbBuf);
int VEXARaidRemoveDataScrubbing(const char *szPath);
}

static_assert(sizeof(mdu_array_info_t) == 72, "GET_ARRAY_INFO fills 72 bytes");
