// Volume paths: the kind and number of a volume path, the volume root of a
// path inside a volume, cutting a path to its first components, and the
// records of mounted volumes with their device, mount state and room.
#pragma once

#include <stdint.h>

// Volume path kinds, a bit each.
enum {
    VOL_PATH_KIND_VOLUME = 1,   // "/volume" and a number: a volume of a storage space
    VOL_PATH_KIND_X = 2,        // "/volumeX" and a number
    VOL_PATH_KIND_USB = 4,      // "/volumeUSB" and a number: a USB disk
    VOL_PATH_KIND_SATA = 8,     // "/volumeSATA" and a number: an eSATA disk
    VOL_PATH_KIND_GLUSTER = 64, // "/volumeGluster" and a number: a clustered volume
};

// The number and kind of a volume path.
typedef struct _tag_VOL_PATH_NUM {
    int number;
    int kind;
} VOL_PATH_NUM;

// The volume root of a path and its kind.
typedef struct _tag_VOL_PATH_INFO {
    char root[128];
    int kind;
} VOL_PATH_INFO;

// Container type of a volume outside the storage spaces (an external disk or
// a clustered volume).
enum {
    MOUNT_VOL_CONTAINER_OUTSIDE = 8,
};

// Flags of the mounted-volume listing.
enum {
    MOUNT_VOL_WITH_GLUSTER = 1, // also the volumes that hold a brick of the clustered file system
};

extern "C" {

// One volume with its mount state; heap records zeroed at allocation,
// chained by next, released with VEXAMountVolInfoFree.
typedef struct _tag_MOUNT_VOL_INFO {
    int volumeNumber;
    int pathKind;       // VOL_PATH_KIND_*
    int containerType;  // the space's container type, or MOUNT_VOL_CONTAINER_OUTSIDE
    int fsType;         // FS_TYPE; -1 when not mounted
    char device[32];    // the mounted device
    int mounted;        // 1 mounted, 0 not
    char path[32];      // the mount point
    uint64_t available; // bytes
    uint64_t total;
    int writable; // 1: mounted read-write and, for a space's volume, the space not crashed
    struct _tag_MOUNT_VOL_INFO *next;
} MOUNT_VOL_INFO;

// 1 with the pair filled, 0 for a path of no supported kind, -1.
int VEXAVolumePathParse(const char *szPath, VOL_PATH_NUM *pVolNum);
// 0 with the root and kind, -1.
int VEXAVolumeRootPathParse(const char *szPath, VOL_PATH_INFO *pInfo);
// 0 with the path cut after its first iComponents components, -1.
int VEXAPathComponentsCut(const char *szPath, int iComponents, char *szBuf, int cbBuf);
// 1 when the volume holds a brick of the clustered file system, 0 when
// not, negative on failure.
int VEXAVolumeIsUsedByGlusterfs(const char *szVolPath);

// 0 with the record filled from the file system mounted at the path (number
// and kind as given); -1 with VLIBC_ERR_NO_SOURCE when nothing is mounted there.
int VEXAMountVolInfoFromFS(const char *szMountPath, const VOL_PATH_NUM *pVolNum, MOUNT_VOL_INFO *pInfo);
// The volumes of the storage spaces with their mount state, sorted by
// volume number; with blFirstOnly only the first. NULL on failure.
MOUNT_VOL_INFO *VEXAMountVolInfoEnum(int blFirstOnly, int flags);
// 0 with the record of the volume that holds the absolute path (its next
// not meaningful), -1.
int VEXAMountVolInfoGet(const char *szPath, MOUNT_VOL_INFO *pInfo);
// The list sorted by volume number, ascending; equal numbers keep their order.
MOUNT_VOL_INFO *VEXAMountVolInfoSort(MOUNT_VOL_INFO *pList);
// Releases every record of the list (NULL allowed).
void VEXAMountVolInfoFree(MOUNT_VOL_INFO *pList);
}
