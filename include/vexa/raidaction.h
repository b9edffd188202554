// RAID actions of a flexible multi-array space (a VG over md arrays built
// from equal logical partitions of its disks): when disks are added, each
// data-partition number of the new disks either joins the array already
// built on that number or forms a new array. The plan of those changes as
// a list of actions.
#pragma once

#include "vexa/raid.h"
#include "vexa/space.h"
#include "vexa/task.h"
#include "vlibc/list.h"

// Action codes.
enum : int {
    SPACE_RAID_ACTION_CREATE = 1,     // a new array from the partitions, added to the VG
    SPACE_RAID_ACTION_REPAIR = 4,     // a partition added to a degraded array
    SPACE_RAID_ACTION_ADD = 5,        // partitions added and the raid-disk count grown by them
    SPACE_RAID_ACTION_MIRROR = 7,     // a one-disk RAID 1 made a two-disk mirror
    SPACE_RAID_ACTION_RAID1_TO_5 = 8, // a RAID 1 turned into a RAID 5 with one more partition
};

// What the callback of a RAID 1 to RAID 5 migration is told.
enum : int {
    SPACE_MIGRATE_NOTIFY_STOP = 5,           // the array path, before the array is stopped
    SPACE_MIGRATE_NOTIFY_SERVICE_PAUSE = 8,  // services on the volume are interrupted
    SPACE_MIGRATE_NOTIFY_SERVICE_RESUME = 9, // the end of that interruption
    SPACE_MIGRATE_NOTIFY_START = 10,         // with the space's reference
    SPACE_MIGRATE_NOTIFY_END = 11,           // with the space's reference
};

// The steps of an apply told to the task runner.
enum : int {
    SPACE_APPLY_STEP_REBUILD = 4, // the arrays repaired, mirrored or migrated are syncing
    SPACE_APPLY_STEP_EXPAND = 5,  // the arrays grown or created are syncing
};

extern "C" {

// One planned change. Allocated zeroed with an empty partition list by
// VEXASpaceRaidActionAlloc; a list is freed with VEXASpaceRaidActionFree.
typedef struct _tag_SPACE_RAID_ACTION {
    char path[64];         // the array, or for a new array the md path to create
    int level;             // RAID_LEVEL_* bit
    int action;            // SPACE_RAID_ACTION_*
    VLIBC_SZ_LIST *pParts; // partition paths
    int count1;            // copied from the plan entry
    int count2;
    struct _tag_SPACE_RAID_ACTION *pNext;
} SPACE_RAID_ACTION;

// One data-partition number of the new disks (caller-owned).
typedef struct _tag_SPACE_RAID_PLAN {
    int partNo;
    int count1;
    int count2;
    VLIBC_SZ_LIST *pDisks; // the new disks that received the partition
    struct _tag_SPACE_RAID_PLAN *pNext;
} SPACE_RAID_PLAN;

SPACE_RAID_ACTION *VEXASpaceRaidActionAlloc(void);
// Inserts the action directly after the head (the first one pushed stays
// first).
void VEXASpaceRaidActionPush(SPACE_RAID_ACTION **ppList, SPACE_RAID_ACTION *pAction);
void VEXASpaceRaidActionFree(SPACE_RAID_ACTION *pList);

// The actions of a task on a space for the plan, in a new list at
// *ppActions: 0, or -1. The plan's disk lists are used up.
int VEXASpaceRaidActionDecide(int task, const SPACE_INFO *pSpace, SPACE_RAID_PLAN *pPlan,
                              SPACE_RAID_ACTION **ppActions);
// A RAID 1 array with new partitions: a mirror or a migration to RAID 5.
int VEXASpaceRaidActionDecideOne(const RAID_INFO *pRaid, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions);
// Every partition left in the entry added to the array.
int VEXASpaceRaidActionDecideAdd(const RAID_INFO *pRaid, SPACE_RAID_PLAN *pEntry, SPACE_RAID_ACTION **ppActions);

// The actions planned for the request's space carried out: repairs,
// mirrors and migrations first, then after their sync the arrays grown and
// the new arrays, then the map rebuilt and their sync waited for: 0, or -1
// at the first failure (what was done stays done).
int VEXASpaceRaidActionApply(SPACE_TASK_REQUEST *pRequest, SPACE_RAID_PLAN *pPlan);

// What a RAID 1 to RAID 5 migration works on. Caller-owned.
typedef struct _tag_SPACE_MIGRATE_REQUEST {
    SPACE_INFO *pSpace;
    const RAID_INFO *pRaid;     // the RAID 1 as read before
    const RAID_DISK *pDisks;    // its members
    const char *szNewPartition; // the array's second device
    SPACE_TASK_CALLBACK pfnProgress;
} SPACE_MIGRATE_REQUEST;

// A RAID 1 made anew as a two-device RAID 1 over its kept member (its data
// left where it is) and the new partition, then switched to RAID 5: 0, or
// -1.
int VEXASpaceMigrateRaid1To5(const SPACE_MIGRATE_REQUEST *pRequest);
// The request's callback with the code, a list of the text (empty without
// one) and the space's reference.
void VEXASpaceMigrateDiskNotify(const SPACE_MIGRATE_REQUEST *pRequest, int code, const char *szText);
// The partitions added to the array and the blocks of the space and of the
// joining disks rewritten: 0, or -1.
int VEXASpaceRaidAddDisk(const SPACE_TASK_REQUEST *pRequest, const char *szRaid, const VLIBC_SZ_LIST *pParts);
// A new array of the level from the partitions, made a PV of the space's
// VG, written into the blocks and, for a space that is no pool, its LV
// grown over it: 0, or -1.
int VEXASpaceExpandByCreateRaid(SPACE_INFO *pSpace, const char *szMdPath, int level, const VLIBC_SZ_LIST *pParts);
}
