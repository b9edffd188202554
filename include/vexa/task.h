// Space task checks: before a task changes a storage space (repair a
// degraded array, add disks, change or migrate an array, add a spare), the
// space manager asks whether the space and each of its arrays can take it,
// how many disks it needs and whether the offered disks are free and large
// enough. Also the progress notifications that the programs driving space
// tasks receive.
#pragma once

#include <stdint.h>

#include "vexa/raid.h"
#include "vexa/space.h"
#include "vlibc/list.h"

// Error codes of the task checks beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_TASK_DISK_IN_USE = 0xDA00, // an offered disk already belongs to a space
};

// Space tasks (shared with the building files).
enum : int {
    SPACE_TASK_BUILD = 3,
    SPACE_TASK_REPAIR = 4,
    SPACE_TASK_EXPAND = 5,          // add disks to arrays
    SPACE_TASK_CHANGE = 6,          // change an array (RAID 1, 5, 6)
    SPACE_TASK_ADD_MIRROR = 7,      // a one-disk RAID 1 gets a mirror
    SPACE_TASK_RAID1_TO_THREE = 8,  // a RAID 1 grows up to three disks
    SPACE_TASK_ADD_SPARE = 9,       // a RAID 5 gets a hot spare
    SPACE_TASK_RAID1_TO_FOUR = 10,  // a RAID 1 of two or more grows up to four
    SPACE_TASK_RAID1_OR_SPARE = 11, // a RAID 1 up to four, or a spare to a RAID 5 without one
    SPACE_TASK_PARITY_OP = 21,      // an operation on a normal RAID 5 or RAID 6
};

enum : int {
    SPACE_CAN_DO_NO_LIMIT = -1,    // no upper disk count
    SPACE_CAN_DO_ANY_COUNT = 9999, // as many disks as are offered
};

extern "C" {

// What a space or an array can take: disk counts and the size each disk
// must reach (bytes; 0 when not set). Caller-owned.
typedef struct _tag_SPACE_CAN_DO {
    int maxDisks; // SPACE_CAN_DO_NO_LIMIT for none
    int minDisks;
    uint64_t componentSize;
} SPACE_CAN_DO;

// Which array a repair entry is for.
typedef struct _tag_SPACE_ARRAY_SELECTOR {
    int blNew; // 1: a new array is built from the disks
    const char *szArrayPath;
} SPACE_ARRAY_SELECTOR;

// One entry of a repair: its disks and the array they go to.
typedef struct _tag_SPACE_REPAIR_ENTRY {
    VLIBC_SZ_LIST *pDisks;
    const SPACE_ARRAY_SELECTOR *pArray;
    struct _tag_SPACE_REPAIR_ENTRY *pNext;
} SPACE_REPAIR_ENTRY;

// What the progress callback of a task receives: a step or notice code
// with a value, or with a one-disk list, and for some codes the space's
// reference.
typedef struct _tag_SPACE_TASK_NOTIFY {
    int code;
    int value;
    const VLIBC_SZ_LIST *pDisks; // or NULL
    const char *szSpace;         // or NULL
} SPACE_TASK_NOTIFY;

typedef void (*SPACE_TASK_CALLBACK)(const SPACE_TASK_NOTIFY *pNotify);

// The plan of data partitions per partition number (vexa/raidaction.h).
typedef struct _tag_SPACE_RAID_PLAN SPACE_RAID_PLAN;

// One task on a space. Caller-owned.
typedef struct _tag_SPACE_TASK_REQUEST {
    SPACE_INFO *pSpace;
    VLIBC_SZ_LIST *pDisks; // the offered disks
    SPACE_RAID_PLAN *pPlan;
    SPACE_REPAIR_ENTRY *pRepairList;
    SPACE_TASK_CALLBACK pfnProgress; // or NULL
} SPACE_TASK_REQUEST;

// What VEXASpaceMinimalDiskSizeGet measures.
typedef struct _tag_SPACE_MIN_SIZE_REQUEST {
    const char *szArrayPath; // only this array, or NULL for all
    const SPACE_INFO *pSpace;
    int layoutVersion; // the system-partition layout version
} SPACE_MIN_SIZE_REQUEST;

// 1 when the array can take the task (the answer filled), else 0.
int VEXASpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_CAN_DO *pAnswer);
// 1 when the space can take the task, 0 when not, -1 without a space.
int VEXASpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_CAN_DO *pAnswer);
// The disk-count limits of a RAID level bit.
void VEXASpaceRaidDiskLimitGet(int level, SPACE_CAN_DO *pAnswer);
// 0 when the disks large enough for the answer's component size are as
// many as its limits allow; -1.
int VEXASpaceDiskCheckLimit(const VLIBC_SZ_LIST *pDisks, const SPACE_CAN_DO *pAnswer);
// 1 when a disk is a member of a volume, LUN or pool, 0 when none is, -1.
int VEXASpaceDiskIsInUse(const VLIBC_SZ_LIST *pDisks);
// 0 when every disk is large enough for the task on the space, 1 when one
// is too small, -1.
int VEXASpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace, const VLIBC_SZ_LIST *pDisks);
// 0 with the smallest disk size in bytes the space accepts; -1.
int VEXASpaceMinimalDiskSizeGet(const SPACE_MIN_SIZE_REQUEST *pRequest, uint64_t *pullSize);

// The task-level checks: 1 the task may run, 0 not.
int VEXASpaceRepairCheck(int task, const SPACE_TASK_REQUEST *pRequest);
int VEXASpaceExpandCheck(int task, const SPACE_TASK_REQUEST *pRequest);
int VEXASpaceActionCheck(int task, const SPACE_TASK_REQUEST *pRequest);

// The request's progress callback, when set, with {step, value} or with
// {value, a one-disk list}.
void VEXASpaceTaskProgressNotify(const SPACE_TASK_REQUEST *pRequest, int step, int value);
void VEXASpaceTaskDiskNotify(const SPACE_TASK_REQUEST *pRequest, int value, const char *szDisk);
}
