// Storage spaces: the space record and its list, the space map
// "/tmp/space/space_mapping.xml" and its reader, the building files of
// spaces under construction and the space meta file with each space's
// description and reuse id.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "vexa/lvm.h"
#include "vexa/raid.h"
#include "vexa/sblock.h"
#include "vlibc/list.h"

// Space types, one bit each.
enum : int {
    SPACE_TYPE_VOLUME = 1,
    SPACE_TYPE_LUN = 2,
    SPACE_TYPE_POOL = 4,
    SPACE_TYPE_SSD_CACHE = 8,
    SPACE_TYPE_UNUSED = 16,
};

// Device types of a space.
enum : int {
    SPACE_DEVICE_MULTI_ARRAY = 1, // a VG over arrays of logical partitions
    SPACE_DEVICE_ARRAY = 2,       // one array, or a VG over plain data partitions
    SPACE_DEVICE_DISK = 3,        // a bare disk
    SPACE_DEVICE_HIGH_ARRAYS = 4, // all arrays numbered 101 and above
    SPACE_DEVICE_MIXED_ARRAYS = 5,
    SPACE_DEVICE_PARTITION3_VG = 6,
};

// Status flags of a space.
enum : int {
    SPACE_STATUS_CRASHED = 1,     // an array of the space is crashed
    SPACE_STATUS_DEGRADED = 2,    // an array is degraded
    SPACE_STATUS_VG_ABNORMAL = 4, // the VG status is not normal
    SPACE_STATUS_CREATING = 8,    // the space is being created
};

// Container types: where the member disks of a space sit.
enum : int {
    SPACE_CONTAINER_CROSS_EBOX = 1, // internal bays and an expansion unit, or several units
    SPACE_CONTAINER_INTERNAL = 2,   // internal bays only
    SPACE_CONTAINER_EBOX = 4,       // one expansion unit only
};

// Build states.
enum : int {
    SPACE_BUILD_READY = 1,
    SPACE_BUILD_WORKING = 2,
    SPACE_BUILD_BUILDING = 3,
};

inline constexpr const char *kSpaceDir = "/tmp/space";
inline constexpr const char *kSpaceMapPath = "/tmp/space/space_mapping.xml";
inline constexpr const char *kSpaceMetaPath = "/tmp/space/space_meta.status";

extern "C" {

// One storage space. Records of one pool share its VG information and its
// RAID list through their use counts.
typedef struct _tag_SPACE_INFO {
    char path[128];
    char reference[257];
    char devicePath[128];
    char snapOriginDevice[128];
    char topLayerDevice[128];
    int deviceType; // SPACE_DEVICE_*
    int statusFlags;
    int buildState; // SPACE_BUILD_*
    int task;       // -1 for none
    int step;
    uint64_t progressDone;
    uint64_t progressTotal;
    int builderPid;
    int containerType;
    int spaceType; // SPACE_TYPE_* bit
    int redundancy;
    uint64_t size; // bytes
    LVM_VG_INFO *pVgInfo;
    RAID_LIST *pRaidList;
    struct _tag_SPACE_INFO *pNext;
} SPACE_INFO;

// What VEXASpaceInfoEnum selects by; an empty field does not restrict.
typedef struct _tag_SPACE_FILTER {
    const char *szReference;
    const char *szPath;
    const char *szMemberDisk; // a disk or partition path
    const char *szVgPath;
    const char *szVgUuid;
    const char *szArrayPath;
    const char *szDevicePath;
    const int *pBuildState;
    const int *pSpaceTypeMask;
} SPACE_FILTER;

// The answer of VEXASpaceDiskListContainerType.
typedef struct _tag_SPACE_CONTAINER_INFO {
    int containerType; // SPACE_CONTAINER_*
    int internalCount;
    int eboxCount;
} SPACE_CONTAINER_INFO;

// One space under construction, as its builder's file describes it.
typedef struct _tag_SPACE_BUILDING {
    int pid;
    int fileNumber; // n of "space_building_<pid>_<n>"
    int spaceType;
    int deviceType;
    int buildTask;
    int step;
    char path[257];
    VLIBC_SZ_LIST *pBuildingDevices;
    VLIBC_SZ_LIST *pDisks;
    char poolPath[128];
    int raidLevel;
    int isAddSpare; // non-zero: the last disk is a hot spare
    char reuseSpaceId[128];
    struct _tag_SPACE_BUILDING *pNext;
    char targetSpacePath[257];
} SPACE_BUILDING;

// One section of the space meta file.
typedef struct _tag_SPACE_META {
    char section[128];
    char reuseSpaceId[128];
    char desc[512];
    struct _tag_SPACE_META *pNext;
} SPACE_META;

// What the meta functions select by; an empty field does not restrict.
typedef struct _tag_SPACE_META_FILTER {
    const char *szSection;
    const char *szReuseSpaceId;
    const char *szDesc;
} SPACE_META_FILTER;

// Space records.
SPACE_INFO *VEXASpaceInfoAlloc(void);
// Appends at the tail: 0, or -1.
int VEXASpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// Releases one use of each record's VG information and RAID list, then the
// records.
void VEXASpaceInfoListFree(SPACE_INFO *pList);
// The UUID that names the space (a new text for free()), or NULL.
char *VEXASpaceUuidGet(const SPACE_INFO *pSpace);
// Unlinks the record from the list and returns it with its next emptied;
// NULL when it is not in the list.
SPACE_INFO *VEXASpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pSpace);
// 1 when the space is missing or not usable (crashed, its VG not normal, or
// still being created), else 0.
int VEXASpaceIsCrashed(const SPACE_INFO *pSpace);

// The live list of spaces, from the space map, the building files and the
// kernel: the number of spaces in a new list at *ppList (empty on entry),
// or -1. The filter may be NULL.
int VEXASpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList);
// VEXASpaceInfoEnum by a space type mask alone.
int VEXASpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList);
// 1 with the first space whose path equals szPath, 0 when none, -1; the
// output is empty on entry.
int VEXASpaceInfoGet(const char *szPath, SPACE_INFO **ppSpace);
// 1 with the first record of the list that matches, else 0 (*ppFound
// emptied); -1 without a filter. ppFound may be NULL.
int VEXASpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound);
// 1 when the space passes every set field of the filter, else 0.
int VEXASpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace);
// The size of a block device in bytes: 0, or -1.
int VEXASpaceDeviceSizeGet(const char *szDevice, uint64_t *pullSize);
// Where the disks of the list sit: 0 with the answer, or -1.
int VEXASpaceDiskListContainerType(const VLIBC_SZ_LIST *pDiskList, SPACE_CONTAINER_INFO *pAnswer);

// The space map: the number of spaces read into *ppList (empty on entry),
// 0 for a missing file, or -1.
int VEXASpaceMapFileParse(const char *szFile, SPACE_INFO **ppList);

// Building files: 0 with the records of the live builders, or -1.
int VEXASpaceBuildFileGet(SPACE_BUILDING **ppList);
SPACE_BUILDING *VEXASpaceBuildFileObjectAlloc(void);
void VEXASpaceBuildFileObjectFree(SPACE_BUILDING *pList);
void VEXASpaceBuildFileObjectPush(SPACE_BUILDING **ppList, SPACE_BUILDING *pBuilding);

// The space meta file.
int VEXASpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList);
int VEXASpaceMetaGet(const char *szSection, SPACE_META **ppList);
int VEXASpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound);
SPACE_META *VEXASpaceMetaAlloc(void);
void VEXASpaceMetaFree(SPACE_META *pList);
int VEXASpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta);
// Appends a record with the section name and the block's description and
// reuse id: 0, or -1.
int VEXASpaceMetaAdd(const char *szSection, const VEXA_BLOCK *pBlock, SPACE_META **ppList);
// Writes the whole file from the list: 0, or -1.
int VEXASpaceMetaDump2file(const SPACE_META *pList);

// Kinds of free names.
enum : int {
    SPACE_UNUSED_VOLUME_PATH = 1,  // "/volume%d"
    SPACE_UNUSED_MD_PATH = 2,      // "/dev/md%d" from 2
    SPACE_UNUSED_VG_PATH = 3,      // "/dev/vg%d" from 1
    SPACE_UNUSED_HIGH_VG_PATH = 4, // "/dev/vg%d" from 1000
    SPACE_UNUSED_REUSE_ID = 5,     // "reuse_%d"
    SPACE_UNUSED_SSD_CACHE_ID = 6, // "ssd_%d"
};

// Free names: iCount names of the kind appended to the existing list in
// increasing number order: 0, or -1.
int VEXASpacePathUnusedGet(int kind, int iCount, VLIBC_SZ_LIST **ppList);
// iCount free "/dev/vg%d" from the first number on: 0, or -1.
int VEXASpaceVgPathUnusedGet(int first, int iCount, VLIBC_SZ_LIST **ppList);
// The first reuse id that no section of the meta file holds.
int VEXASpaceReuseIdUnusedGet(char *szBuf, int cbBuf);
}

// The space map writer: the map rebuilt from the disks, and its dated
// history copies in "/etc/space".
inline constexpr const char *kSpaceMapTmpPath = "/tmp/space/space_mapping.xml.tmp";
inline constexpr const char *kSpaceHistoryDir = "/etc/space";
inline constexpr const char *kSpaceHistoryPrefix = "space_history";

enum : int {
    SPACE_XML_MODE_MAP = 1,     // the space map
    SPACE_XML_MODE_HISTORY = 2, // a history copy: each array also lists its member disks
    SPACE_HISTORY_KEEP = 20,    // history copies kept
};

extern "C" {

// Where and how the document is written.
typedef struct _tag_SPACE_XML_CONTEXT {
    FILE *pStream;
    int mode; // SPACE_XML_MODE_*
} SPACE_XML_CONTEXT;

// Rebuilds the space map, the space meta file and a history copy from the
// arrays, the VGs, the per-disk blocks and the pool meta stores: the number
// of spaces written, or -1 (the old map then stays).
int VEXASpaceMapFileDump(void);
// 1 with the space of the current enumeration that holds the array (taken
// out of its list, its reference in the map's form), 0 none, -1.
int VEXASpaceMapListBuild(const RAID_INFO *pRaid, const SPACE_INFO *pResult, SPACE_INFO **ppFound);
// 1 when the list holds a record with the space's path, else 0.
int VEXASpaceInListIs(const SPACE_INFO *pList, const SPACE_INFO *pSpace);
// The whole document, one element, one LV list: 0, or -1. A value XML 1.0
// cannot carry (a control character but tab, line feed and carriage
// return, a byte that is no UTF-8) is refused with VLIBC_ERR_BAD_FORMAT;
// the whole document then leaves nothing in the stream.
int VEXASpaceXmlWrite(const SPACE_XML_CONTEXT *pContext, const SPACE_INFO *pList);
int VEXASpaceXmlRaidWrite(const SPACE_XML_CONTEXT *pContext, int iLevel, const RAID_INFO *pRaid);
int VEXASpaceXmlVolumeWrite(FILE *pStream, int iLevel, const char *szPath, const char *szDevPath);
int VEXASpaceXmlIscsitrgWrite(FILE *pStream, int iLevel, const char *szPath, const char *szDevPath);
int VEXASpaceXmlLvWalk(FILE *pStream, int kind, int (*pfnWriter)(FILE *, int, const char *, const char *),
                       const LVM_LV_INFO *pLvList);
void VEXASpaceXmlIndent(FILE *pStream, int iLevel);
// Writes the dated history copy of the list and keeps the newest 20: 0, or
// -1.
int VEXASpaceHistoryDump(const SPACE_INFO *pList);
// Makes "/tmp/space" (mode 0755) when missing: 0, or -1.
int VEXASpaceTmpFolderCreate(void);
}
