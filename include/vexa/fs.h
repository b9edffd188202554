// File systems and mounts: what holds a path, where it is mounted, how much
// room it has, how it is mounted and which type it is.
#pragma once

#include <stdint.h>

#include "vlibc/list.h"

// Error codes of the file-system functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_FS_BAD_PROGRESS = 0x8100, // a tool's progress file does not parse
};

// File-system types, by the position of their names in the type table.
enum {
    FS_TYPE_UNKNOWN = -1,
    FS_TYPE_VFAT = 0,
    FS_TYPE_EXT3 = 1,
    FS_TYPE_EXT4 = 2,
    FS_TYPE_BTRFS = 3,
    FS_TYPE_ZFS = 4,
    FS_TYPE_NTFS = 5,
    FS_TYPE_CIFS = 6,
    FS_TYPE_HFSPLUS = 7,
    FS_TYPE_ISO9660 = 8,
    FS_TYPE_UDF = 9,
    FS_TYPE_GLUSTERFS = 10,
    FS_TYPE_UBIFS = 11,
    FS_TYPE_NOT_MOUNTED = 13, // no mount-table entry for the path
    FS_TYPE_OTHER = 14,       // mounted with a type outside the table
};
typedef int FS_TYPE;

// How a file system is mounted (`FS_INFO.access`, and the access mask of
// the mount-point enumeration, where 0 takes both).
enum {
    FS_ACCESS_RW = 1,
    FS_ACCESS_RO = 2,
};

// One mounted file system; made by FSInfoGet, released with FSInfoFree.
typedef struct _tag_FS_INFO {
    char path[256];               // the mount point as asked for
    char device[256];             // the mounted device
    unsigned long long available; // bytes available to unprivileged users
    unsigned long long total;     // bytes in all
    int access;                   // FS_ACCESS_RW or FS_ACCESS_RO
    FS_TYPE type;
} FS_INFO;

// Which mount points VEXAFSPathEnum lists.
typedef struct _tag_FS_PATH_FILTER {
    const char *szPrefix; // the mount point begins with it; NULL for any
    int access;           // FS_ACCESS_RW and/or FS_ACCESS_RO bits; 0 for both
} FS_PATH_FILTER;

extern "C" {

// The number of listed mount points found; *prgpFSInfo gets one slot per
// list item (NULL for those not found), which the caller frees with each
// record. -1 on failure.
int FSInfoGetAll(const VLIBC_SZ_LIST *pList, FS_INFO ***prgpFSInfo);
// 1 with a new record, 0 when the path is no mount point (NULL stored), -1.
int FSInfoGet(const char *szPath, FS_INFO **ppFSInfo);
void FSInfoFree(FS_INFO *pFSInfo);

// Pushes the mount points that pass the filter (NULL: all), in mount-table
// order; 0, or -1.
int VEXAFSPathEnum(const FS_PATH_FILTER *pFilter, VLIBC_SZ_LIST **ppList);

// Bytes available on the file system that holds the path; 0 on failure.
unsigned long long VEXAGetFSAvailSize(const char *szPath);

// The type of the file system that holds the path (the working directory
// when the path is NULL or missing and blUseCwd is set); -1.
FS_TYPE VEXAGetFSType(int iUnused, const char *szPath, int blUseCwd);
FS_TYPE VEXAFSTypeFromMagic(long lMagic);

// The type of the mount-table entry for exactly this path, 13 for none, 14
// for a type outside the table; -1.
int VEXAFSIsInMountTable(const char *szPath);
// 1 mount point, 0 not, -1.
int VEXAFSDirIsMntPoint(const char *szDir);
int VEXAFSMntPathGet(const char *szPath, char *szMntPath, int cbMntPath);
int VEXAFSVolPathToDevPath(const char *szPath, char *szDevPath, int cbDevPath);

// The type found in the on-disk magic numbers of a device or of the device
// of a volume; -1 (VLIBC_ERR_NOT_SUPPORTED when none is recognised).
FS_TYPE VEXAFSTypeGetFromDisk(const char *szPath);
uint32_t VEXAFSLeValueGet(const unsigned char *pbValue, int cbValue);

// Progress of a running resize (percent) and of a file-system creation.
int VEXAFSExpandProgress(const char *szDevPath, float *pflPercent);
int VEXAFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone, unsigned long long *pullTotal);
int VEXAFSProgressNameGet(const char *szDevPath, char *szName, int cbName);
}
