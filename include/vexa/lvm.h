// LVM: the volume groups of the storage pools and their logical volumes
// (the pool's volumes and iSCSI LUNs). The records the space map carries
// (LVM_VG_INFO, LVM_LV_INFO), what the lvm2 tools report (LVM_VG_SB,
// LVM_PV_SB), and the changes made through the lvm2 tools and "dmsetup":
// physical volumes made and removed, a group extended, activated, removed
// and torn down with its device-mapper nodes. The system's groups are named
// "vg" and a number, so their paths are "/dev/vg%d".
#pragma once

#include <stdint.h>

#include "vlibc/list.h"

// The kind of a logical volume.
enum : int {
    LVM_LV_KIND_VOLUME = 1,
    LVM_LV_KIND_LUN = 2,
};

// The status of a volume group as the space map records it.
enum : int {
    LVM_VG_STATUS_CRASHED = 0,
    LVM_VG_STATUS_NORMAL = 1,
};

// The size of a new physical volume's metadata area, in KiB.
enum : int { LVM_PV_METADATA_KIB = 512 };

extern "C" {

// One logical volume.
typedef struct _tag_LVM_LV_INFO {
    char name[128];
    char path[257]; // VG path "/" LV name
    char uuid[256];
    char dmPath[269];     // "/dev/mapper/" VG name "-" LV name, each '-' doubled
    char reference[1024]; // the volume path or the LUN name
    int kind;             // LVM_LV_KIND_*
    uint64_t size;        // bytes
    struct _tag_LVM_LV_INFO *pNext;
} LVM_LV_INFO;

// A volume group as the space map records it. One record is shared by every
// space of a pool: the use count is the number of extra holders (0 and 1
// both mean one), so each holder frees once.
typedef struct _tag_LVM_VG_INFO {
    int useCount;
    char name[64];
    char path[128];
    char uuid[256];
    int designedPvCount;
    uint64_t totalSize; // bytes
    uint64_t freeSize;
    uint64_t extentSize;
    int status; // LVM_VG_STATUS_*
    VLIBC_SZ_LIST *pPvList;
    LVM_LV_INFO *pLvList;
} LVM_VG_INFO;

// A volume group as "vgs" reports it.
typedef struct _tag_LVM_VG_SB {
    char name[64];
    char path[128]; // "/dev/" and the name
    char uuid[256];
    uint64_t size; // bytes
    uint64_t freeSize;
    uint64_t extentSize;
    VLIBC_SZ_LIST *pPvList;
    LVM_LV_INFO *pLvList;
} LVM_VG_SB;

typedef struct _tag_LVM_VG_SB_LIST {
    LVM_VG_SB *pVg;
    struct _tag_LVM_VG_SB_LIST *pNext;
} LVM_VG_SB_LIST;

// What VEXALvmVgSbListSearch looks for; either field may be empty.
typedef struct _tag_LVM_VG_SB_FILTER {
    const char *szUuid;
    const char *szPvName;
} LVM_VG_SB_FILTER;

// A physical volume as "pvs" reports it.
typedef struct _tag_LVM_PV_SB {
    char name[128];
    char vgPath[128]; // "/dev/" and the VG name, only for names that begin with "vg"
    char vgUuid[256];
    int pvCount; // physical volumes of the group
} LVM_PV_SB;

typedef struct _tag_LVM_PV_SB_LIST {
    LVM_PV_SB *pPv;
    struct _tag_LVM_PV_SB_LIST *pNext;
} LVM_PV_SB_LIST;

// A parsed VG path "/dev/vg%d" or LV path "/dev/vg%d/<name>".
typedef struct _tag_LVM_PATH_INFO {
    int vgNumber;
    char vgPath[128]; // "/dev/vg%d"
    char vgName[64];  // "vg%d"
    char lvName[257]; // empty for a VG path
} LVM_PATH_INFO;

// Records.
LVM_VG_INFO *VEXALvmVgInfoAlloc(void);
void VEXALvmVgInfoFree(LVM_VG_INFO *pVg);
LVM_LV_INFO *VEXALvmLvInfoAlloc(void);
// Appends at the tail and clears pLv's next.
void VEXALvmLvInfoListAppend(LVM_LV_INFO **ppHead, LVM_LV_INFO *pLv);
// A copy of every record in order, or NULL.
LVM_LV_INFO *VEXALvmLvInfoListDup(const LVM_LV_INFO *pList);
void VEXALvmLvInfoListFree(LVM_LV_INFO *pList);
LVM_VG_SB *VEXALvmVgSbAlloc(void);
void VEXALvmVgSbFree(LVM_VG_SB *pVg);
void VEXALvmVgSbListFree(LVM_VG_SB_LIST *pList);
// Puts a node at the front: 0, or -1.
int VEXALvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pPv);
void VEXALvmPvSbListFree(LVM_PV_SB_LIST *pList);

// Queries.
int VEXALvmIsSupported(void);
// Number of groups in a new list (the reverse of the order of "vgs"); 0 when
// LVM is not supported or there is none; -1.
int VEXALvmVgSbEnum(LVM_VG_SB_LIST **ppList);
// One "vgs" line into the record, then its PV and LV lists: 0, or -1.
int VEXALvmVgSbLineParse(const char *szLine, int cbLine, LVM_VG_SB *pVg);
int VEXALvmVgSbEnumLv(const char *szVgPath, LVM_LV_INFO **ppLvList);
int VEXALvmVgSbEnumPv(const char *szVgPath, VLIBC_SZ_LIST **ppPvList);
// 1 found, 0 not (*ppVg cleared), -1 without a filter or an output.
int VEXALvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_FILTER *pFilter, LVM_VG_SB **ppVg);
// Number of physical volumes in a new list (the reverse of the order of
// "pvs"); -1.
int VEXALvmPvSbEnum(LVM_PV_SB_LIST **ppList);
int VEXALvmPvParseLine(const char *szLine, LVM_PV_SB *pPv);
int VEXALvmLvUuidGet(const char *szDevice, char *szBuf, int cbBuf);
// "/dev/<VG>/<LV>" of the first LV on the physical volume: 0, or -1.
int VEXALvmGetLvpath(const char *szPvDevice, char *szBuf, int cbBuf);
int VEXALvmPathParse(const char *szPath, LVM_PATH_INFO *pPathInfo);

// Changes: 0, or -1.
int VEXALvmVgActivate(const char *szVg);
int VEXALvmVgDeactivate(const char *szVg);
int VEXALvmPvCreate(const char *szDevice);
int VEXALvmPvRemove(const char *szDevice);
int VEXALvmVgExpand(const char *szVgPath, const char *szPvDevice);
// Grows the LV by sizeMiB, or over all free space of the group for 0.
int VEXALvmLvExpand(const char *szVgPath, const char *szLvName, uint64_t sizeMiB);
int VEXALvmLvRemove(const char *szVgPath, const char *szLvName);
int VEXALvmVgRemove(const char *szVgPath);
int VEXALvmPvscan(void);
int VEXALvmRemoveDev(const char *szVgPath);
// The group, every PV of the list and the device nodes: 0 (-1 only without
// a path).
int VEXALvmRemove(const char *szVgPath, const VLIBC_SZ_LIST *pPvList);
int VEXALvmRmLvpath(const char *szPvDevice);
int VEXALvmInternalVgRemoveAll(void);
}
